/*
 * Builds messages as the server would hand them over, passes them through the resolver of a test
 * device, and checks what comes back for storage, what is logged as a decrypt failure and what
 * lands in the media table. Messages come from one builder and go through one helper that wraps
 * them in a page of one. Tests about earlier state first write to the device's store or read a
 * copy once, and then resolve the same message again. That order matters, because reading a copy
 * spends its key: a second read can succeed only from what the device has kept.
 */
#include "chat/ChatCore.h"
#include "db/LocalConversation.h"
#include "e2e/TalvoE2eServerPort.h"
#include "support/ChatTestWorld.h"
#include "support/LogCapture.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"

#include <QTest>

// Lets the enum travel in a QVariant, which the data table with an `origin` column of this type
// needs. It has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(MessageResolver::Origin)

namespace {

// Conversation rows name this fixed peer, while messages carry the uin of `_sender`; nothing here
// ties the two together.
const QString peerUin = QStringLiteral("424242");

// Turns the word used in the data tables into a conversation row. Only "group", "channel", "saved"
// and "bot" are told apart; "person" and any other word end as a plain private conversation, so a
// misspelt kind gives a person without an error. The id 500 is the one `_message` puts into its
// messages.
LocalConversation conversationOfKind(const QString &kind, const QString &ownUin)
{
    LocalConversation::Fields fields;
    fields.conversationId = 500;
    if (kind == QLatin1String("group")) {
        fields.type = LocalConversation::typeGroup;
    } else if (kind == QLatin1String("channel")) {
        fields.type = LocalConversation::typeChannel;
    } else {
        fields.type = LocalConversation::typePrivate;
        // Saved messages are a private conversation whose peer is the user, so `ownUin` has to be
        // the uin of the device under test for the resolver to see it that way.
        fields.peerUin = kind == QLatin1String("saved") ? ownUin : peerUin;
        fields.isBot = kind == QLatin1String("bot");
    }
    return LocalConversation(fields);
}

// One message resolved the way a page of history or the sync's summary resolves its messages:
// what is to be stored of it, if anything.
std::optional<LocalStoredMessageInsert> resolveOne(MessageResolver &resolver, const HistoryMessage &message,
                                                   std::optional<LocalConversation> conversation,
                                                   MessageResolver::Origin origin)
{
    // The page is asked for under the message's own conversation id, so a test that changes
    // `message.conversationId` changes the conversation it resolves into as well.
    HistoryResult page;
    page.messages = {message};
    LocalHistoryPage resolved = TestAsync::run(
        resolver.resolveHistoryPage(message.conversationId, page, std::nullopt, std::move(conversation), origin));
    // A dropped message is simply absent from the resolved page, so an empty list is the "nothing
    // to store" answer and not an error.
    if (resolved.messages.isEmpty()) {
        return std::nullopt;
    }
    return resolved.messages.first();
}

} // namespace

// How a message from the server becomes a stored one: which payloads each kind of conversation
// takes, and the media entry it records.
class TestMessageResolver : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // Both the device and the sender come out of `_world`, so they are declared after it: members
    // are destroyed in reverse order, and the world outlives them even without `cleanup`.
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatTestPeer> _sender;

    // The reference belongs to the current device and is good only until `cleanup` resets it, so
    // tests ask for it anew at each use.
    MessageResolver &_resolver() { return *_device->chat().core().resolver; }

    // Builds message 9, seq 3, of conversation 500, with the payload named by the word.
    // "encrypted" has a real copy and no text, "garbled with text" has unreadable bytes beside the
    // text, "no device" has ciphertext without the sending device, and any other word leaves plain
    // text alone. Each "encrypted" call sends a new text through the sender's session, so two
    // calls do not give the same ciphertext.
    HistoryMessage _message(const QString &payload)
    {
        HistoryMessage message;
        message.messageId = 9;
        message.seq = 3;
        message.conversationId = 500;
        message.senderUin = _sender->uin().toLongLong();
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        message.text = QStringLiteral("plain hi");
        // Edited on the server since: the edit reaches plain text only.
        message.editVersion = 2;
        // 100 seconds after `createdAt`, so a mix-up of the two times would show in a comparison.
        message.editedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'100'000);
        if (payload == QLatin1String("encrypted")) {
            // With the text gone, "secret hi" can come only from decryption; the plain rows expect
            // "plain hi" instead.
            message.text.reset();
            // The session has to exist before `sendText` encrypts on it.
            TestAsync::run(_sender->e2e().service().ensurePeerRatchetSessions(_sender->e2e().port(), _device->uin(),
                                                                              _sender->session()));
            // Sending gives one copy for each target device. Only the one made for the device
            // under test is taken; if none matched, the message would stay without ciphertext and
            // look like one that has no copy here.
            const QList<EncryptedPmTarget> copies = _sender->e2e().sendText(500, _device->uin(), "secret hi");
            for (const EncryptedPmTarget &copy : copies) {
                if (copy.targetDeviceId == _device->deviceId()) {
                    message.ciphertext = copy.ciphertext;
                    message.x3dhHeader = copy.sessionHeader;
                }
            }
            message.senderDeviceId = _sender->deviceId();
        } else if (payload == QLatin1String("garbled with text")) {
            // The text set above is left in place on purpose: it shows whether the resolver falls
            // back to the clear text when the ciphertext cannot be read.
            message.ciphertext = QByteArray(80, 'x');
            message.x3dhHeader = QByteArray(40, 'y');
            message.senderDeviceId = _sender->deviceId();
        } else if (payload == QLatin1String("no device")) {
            // The text stays here too, and `senderDeviceId` is left unset, so there is no sending
            // device to look a session up by.
            message.ciphertext = QByteArray(80, 'x');
        }
        return message;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each row of its data table.
    // Every row therefore starts with an empty history, fresh sessions and no spent keys, and rows
    // cannot affect one another.
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
        _device->publishKeys();
        _device->attachOnly();
        _sender = _world->network.peer(_world->network.createAccount(QStringLiteral("Sender")));
        // Both sides have published their keys by now, which has to come before `_message` sets up
        // a session from the sender to the device.
        _sender->publishKeys();
    }

    void cleanup()
    {
        // The users of the world go first and the world last, the reverse of the order in `init`.
        _sender.reset();
        _device.reset();
        _world.reset();
    }

    void payloadsByConversation_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("stored"); // empty: dropped
        // The empty string stands for "no row", which works because no row here expects a stored
        // message with an empty text.
        const QString dropped;
        QTest::newRow("person, encrypted") << "person"
                                           << "encrypted"
                                           << "secret hi";
        // Readable text is still refused in a private conversation with a person, while the bot,
        // saved messages, group and channel rows below take the very same payload.
        QTest::newRow("person, server-injected plain") << "person"
                                                       << "plain" << dropped;
        QTest::newRow("person, undecryptable with plain text") << "person"
                                                               << "garbled with text" << dropped;
        QTest::newRow("person, ciphertext without device") << "person"
                                                           << "no device" << dropped;
        // "unknown" hands the resolver no conversation at all. It then cannot hold the message to
        // the rule for persons, and plain text is taken.
        QTest::newRow("not stored yet, plain") << "unknown"
                                               << "plain"
                                               << "plain hi";
        QTest::newRow("not stored yet, encrypted") << "unknown"
                                                   << "encrypted"
                                                   << "secret hi";
        QTest::newRow("bot, plain") << "bot"
                                    << "plain"
                                    << "plain hi";
        QTest::newRow("saved messages, plain") << "saved"
                                               << "plain"
                                               << "plain hi";
        QTest::newRow("group, plain") << "group"
                                      << "plain"
                                      << "plain hi";
        // Groups take plain text, but ciphertext that fails to decrypt drops the message even
        // though a text stands beside it.
        QTest::newRow("group, undecryptable with plain text") << "group"
                                                              << "garbled with text" << dropped;
        QTest::newRow("channel, plain") << "channel"
                                        << "plain"
                                        << "plain hi";
    }

    void payloadsByConversation()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, payload);
        QFETCH(QString, stored);
        const HistoryMessage message = _message(payload);
        std::optional<LocalConversation> row;
        // Only "unknown" leaves `row` empty; the other words are turned into a conversation.
        if (conversation != QLatin1String("unknown")) {
            row = conversationOfKind(conversation, _device->uin());
        }
        // Started after the message was built, so that setting up the session and encrypting on
        // the sender's side do not count towards the lines checked below.
        LogCapture log;
        const auto resolved = resolveOne(_resolver(), message, row, MessageResolver::Origin::history);
        QCOMPARE(resolved.has_value(), !stored.isEmpty());
        const QStringList failures = log.linesStartingWith("talvo.e2e", "E2E decrypt failed");
        // Each dropped payload leaves exactly one failure line, including the plain text from a
        // person, where there is nothing to decrypt. A stored one leaves none.
        QCOMPARE(failures.size(), stored.isEmpty() ? 1 : 0);
        if (!failures.isEmpty()) {
            QVERIFY2(failures.first().contains(QStringLiteral(" message=9 from=history: ")),
                     qPrintable(failures.first()));
        }
        if (resolved) {
            QCOMPARE(resolved->message().textContent(), stored);
            QCOMPARE(resolved->message().messageId(), 9);
            QCOMPARE(resolved->message().seq(), 3);
            QCOMPARE(resolved->message().senderUin(), _sender->uin());
            // A decrypted text is the one the sender wrote, whatever the server counts of edits.
            const bool decrypted = payload == QLatin1String("encrypted");
            // The message arrives with edit version 2: a plain one is stored with 2 and its edit
            // time, a decrypted one with 0 and no edit time.
            QCOMPARE(resolved->message().editVersion(), decrypted ? 0 : 2);
            QCOMPARE(resolved->message().editedAt().has_value(), !decrypted);
        }
    }

    // A message stored before keeps what was stored: its copy is not decrypted again (its key is
    // spent), and the user's own message coming back without a copy is the one sent from here.
    // Plain fields elsewhere are taken as they come.
    void aStoredMessageKeepsWhatWasStored_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("sender"); // "peer" or "self"
        // The conversation of the row written before resolving: 500 is the message's own, 501 a
        // different one.
        QTest::addColumn<qint64>("storedIn");
        QTest::addColumn<QString>("stored"); // empty: dropped
        const QString dropped;
        // The garbled bytes act as a probe: had the resolver tried to decrypt them, it would have
        // logged a failure and dropped the message instead of returning "kept".
        QTest::newRow("person, a copy read before") << "person"
                                                    << "garbled with text"
                                                    << "peer" << qint64(500) << "kept";
        // The same plain payload from the peer is refused in `payloadsByConversation`; here the
        // row already stored answers for it.
        QTest::newRow("person, own message back without a copy") << "person"
                                                                 << "plain"
                                                                 << "self" << qint64(500) << "kept";
        QTest::newRow("saved messages, own message back without a copy") << "saved"
                                                                         << "plain"
                                                                         << "self" << qint64(500) << "kept";
        // The id 9 matches but the conversation does not, so the stored row does not answer. The
        // garbled copy goes to decryption, fails, and the message is dropped.
        QTest::newRow("person, stored in another conversation") << "person"
                                                                << "garbled with text"
                                                                << "peer" << qint64(501) << dropped;
        // For a group the incoming "plain hi" wins over the stored "kept".
        QTest::newRow("group, plain") << "group"
                                      << "plain"
                                      << "peer" << qint64(500) << "plain hi";
    }

    void aStoredMessageKeepsWhatWasStored()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, payload);
        QFETCH(QString, sender);
        QFETCH(qint64, storedIn);
        QFETCH(QString, stored);
        HistoryMessage message = _message(payload);
        // Has to happen before the stored row is filled in below, so that the row and the incoming
        // message name the same sender.
        if (sender == QLatin1String("self")) {
            message.senderUin = _device->uin().toLongLong();
        }
        // The stored row carries no reactions, so the single one found in the result has come from
        // the server's message even where the text is the kept one.
        message.reactions = {MessageReactionEntry{77, QStringLiteral("👍")}};
        LocalMessage::Fields fields;
        fields.messageId = message.messageId;
        fields.conversationId = storedIn;
        fields.seq = message.seq;
        fields.senderUin = QString::number(message.senderUin);
        // The incoming message sets no content type, media reference or reply target. When the
        // result shows 1, "ref-kept" and 4, these can only have come from this row.
        fields.contentType = 1;
        fields.textContent = QStringLiteral("kept");
        fields.mediaRef = QStringLiteral("ref-kept");
        fields.replyTo = 4;
        fields.createdAtMs = 1'700'000'000'000;
        // The row has to be in the store before resolving, since that is where the resolver finds
        // out that the message is already known.
        TestAsync::run(_device->store().insertMessage(LocalMessage(fields)));
        LocalMediaEntry::Fields entry;
        entry.mediaRef = QStringLiteral("ref-kept");
        entry.mimeType = QStringLiteral("image/webp");
        TestAsync::run(_device->store().upsertMediaEntry(LocalMediaEntry(entry)));

        LogCapture log;
        const auto resolved = resolveOne(_resolver(), message, conversationOfKind(conversation, _device->uin()),
                                         MessageResolver::Origin::history);
        QCOMPARE(resolved.has_value(), !stored.isEmpty());
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed").size(), stored.isEmpty() ? 1 : 0);
        if (resolved) {
            QCOMPARE(resolved->message().textContent(), stored);
            QCOMPARE(resolved->message().seq(), 3);
            // Reactions are taken from the server in each stored case, whether the text was kept
            // or replaced.
            QCOMPARE(resolved->reactions()->size(), 1);
            // A kept text keeps its own edit mark; the server's count is for plain text.
            QCOMPARE(resolved->message().editVersion(), stored == QLatin1String("kept") ? 0 : 2);
        }
        if (stored == QLatin1String("kept")) {
            QCOMPARE(resolved->message().contentType(), 1);
            QCOMPARE(resolved->message().mediaRef(), QStringLiteral("ref-kept"));
            QCOMPARE(resolved->message().replyTo(), 4);
        }
        // The media entry stays as it was stored.
        const auto kept = TestAsync::run(_device->store().getMediaEntry(QStringLiteral("ref-kept")));
        // Checked for the dropped row as well: a failed message must not touch media metadata
        // already recorded.
        QCOMPARE(kept->mimeType(), QStringLiteral("image/webp"));
    }

    void aFailureNamesTheMessageAndTheWayItCame_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("named");
        // This table carries the enum as an int, and the test casts it back.
        QTest::newRow("history") << int(MessageResolver::Origin::history) << "history";
        QTest::newRow("summary") << int(MessageResolver::Origin::summary) << "summary";
    }

    void aFailureNamesTheMessageAndTheWayItCame()
    {
        QFETCH(int, origin);
        QFETCH(QString, named);
        LogCapture log;
        // The garbled payload is a sure way to a failure, so the two rows differ in nothing but
        // the origin.
        QVERIFY(!resolveOne(_resolver(), _message(QStringLiteral("garbled with text")),
                            conversationOfKind(QStringLiteral("person"), _device->uin()),
                            MessageResolver::Origin(origin)));
        const QStringList failures = log.linesStartingWith("talvo.e2e", "E2E decrypt failed");
        QCOMPARE(failures.size(), 1);
        // For the summary row the line has to begin "E2E decrypt failed conv=500", go on with the
        // sender and device, and reach "message=9 from=summary: ". The reason after the colon is
        // left open, so its wording may change without breaking this test.
        QVERIFY2(failures.first().startsWith(
                     QStringLiteral("E2E decrypt failed conv=500 sender=%1 device=%2 message=9 from=%3: ")
                         .arg(_sender->uin(), _sender->deviceId(), named)),
                 qPrintable(failures.first()));
    }

    // A message of a private conversation's history that has no copy for this device (sent before
    // the device was linked, say) is no failure: it keeps its place, so that the conversation can
    // say why nothing shows there. A pushed one is still on its way; one in the clear is refused.
    void aMessageWithoutACopyForThisDeviceIsNoFailure_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("inTheClear");
        QTest::addColumn<MessageResolver::Origin>("origin");
        QTest::addColumn<bool>("placeHeld");
        QTest::newRow("the user's own") << true << false << MessageResolver::Origin::history << true;
        QTest::newRow("the peer's") << false << false << MessageResolver::Origin::history << true;
        QTest::newRow("the peer's, the newest") << false << false << MessageResolver::Origin::summary << true;
        // Dropped without a failure line: no place is held for a push, unlike for history and the
        // summary.
        QTest::newRow("the peer's, pushed") << false << false << MessageResolver::Origin::push << false;
        QTest::newRow("the peer's, in the clear") << false << true << MessageResolver::Origin::history << false;
    }

    // Three outcomes are told apart: a place held without a log line, a silent drop, and a refusal
    // that is logged.
    void aMessageWithoutACopyForThisDeviceIsNoFailure()
    {
        QFETCH(bool, own);
        QFETCH(bool, inTheClear);
        QFETCH(MessageResolver::Origin, origin);
        QFETCH(bool, placeHeld);
        HistoryMessage message = _message(QStringLiteral("plain"));
        if (!inTheClear) {
            // Neither text nor ciphertext remains, which is how a message without a copy for this
            // device looks to the resolver.
            message.text.reset();
        }
        if (own) {
            message.senderUin = _device->uin().toLongLong();
        }
        LogCapture log;
        const auto resolved =
            resolveOne(_resolver(), message, conversationOfKind(QStringLiteral("person"), _device->uin()), origin);
        QCOMPARE(resolved.has_value(), placeHeld);
        if (resolved) {
            // The held place is marked by its content type, not by an empty text: the text is
            // absent altogether, while `seq` still says where in the conversation it belongs.
            QCOMPARE(resolved->message().contentType(), LocalMessage::withoutCopyHere);
            QCOMPARE(resolved->message().textContent(), std::nullopt);
            QCOMPARE(resolved->message().seq(), 3);
        }
        // Depends on `inTheClear` and not on `placeHeld`: the pushed row stores nothing and still
        // must log nothing.
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed").size(), inTheClear ? 1 : 0);
    }

    // The place held for a message without a copy here is no copy: one that comes later is read
    // and takes the row over.
    void aCopyThatComesLaterTakesTheHeldPlace()
    {
        const LocalConversation person = conversationOfKind(QStringLiteral("person"), _device->uin());
        HistoryMessage message = _message(QStringLiteral("encrypted"));
        // Both versions share message id 9 and seq 3, so they compete for the same row. The text
        // is already unset in the "encrypted" payload, which leaves nothing to read once the three
        // fields below are cleared.
        HistoryMessage withoutCopy = message;
        withoutCopy.ciphertext.reset();
        withoutCopy.x3dhHeader.reset();
        withoutCopy.senderDeviceId.reset();
        const auto held = resolveOne(_resolver(), withoutCopy, person, MessageResolver::Origin::history);
        QVERIFY(held);
        // The held place has to be in the store before the copy is resolved; otherwise the second
        // call would meet no row and the test would show nothing about taking it over.
        TestAsync::run(_device->store().storeHistoryPage(TestStore::historyPage({*held}), _device->uin()));
        const auto read = resolveOne(_resolver(), message, person, MessageResolver::Origin::history);
        QVERIFY(read);
        // Goes in under the same id, so the store has to replace the held row rather than keep the
        // first one.
        TestAsync::run(_device->store().storeHistoryPage(TestStore::historyPage({*read}), _device->uin()));
        const auto stored = TestAsync::run(_device->store().getMessageById(9, _device->uin()));
        QCOMPARE(stored->textContent(), QStringLiteral("secret hi"));
        // The held row's special content type must go together with its missing text, or the
        // conversation would still treat the message as unread here.
        QCOMPARE(stored->contentType(), 0);
    }

    // A copy of the sender's message on a session this device answered: it carries no key agreement
    // to read it again from.
    HistoryMessage _answeredCopy(const QString &text, qint64 messageId)
    {
        // The session is answered in a fixed order: the device reads an opening copy, encrypts an
        // answer, the sender decrypts that answer, and only then does the sender encrypt `text`.
        // Without the round trip the sender would not know that its session was answered, and the
        // copy would still be an opening one.
        const LocalConversation person = conversationOfKind(QStringLiteral("person"), _device->uin());
        const ChatCore &core = _device->chat().core();
        // Message 9 is read here but never stored, so its plaintext stays kept on the device;
        // tests that count kept copies have to include it. `qFatal` is used because the QVERIFY
        // macros return without a value and so do not fit a function that returns a message.
        if (!resolveOne(_resolver(), _message(QStringLiteral("encrypted")), person, MessageResolver::Origin::push)) {
            qFatal("the opening copy did not read");
        }
        TalvoE2eServerPort port(core.context->client());
        const QList<EncryptedPmTarget> answer = TestAsync::run(core.context->e2e().encryptPmText(
            port, 500, _sender->uin(), QStringLiteral("answer"), std::nullopt, std::nullopt, core.context->session()));
        const EncryptedPmTarget &toSender = copyFor(answer, _sender->deviceId());
        // The decrypted answer itself is of no interest. The call is made for its effect on the
        // sender's session, which moves on by reading it.
        TestAsync::run(_sender->e2e().service().decryptPmMessage(toSender.ciphertext, _sender->e2e().port(), 500,
                                                                 std::nullopt, _device->deviceId(), _device->uin(),
                                                                 _sender->session(), toSender.sessionHeader));
        // Starts from "plain", so that no further opening text is encrypted; the text is cleared
        // below and the answered copy put in its place.
        HistoryMessage message = _message(QStringLiteral("plain"));
        message.messageId = messageId;
        // The id serves as seq too: for 10 both are 10, which keeps the message apart from the
        // opening one with id 9 and seq 3.
        message.seq = messageId;
        message.text.reset();
        // Taken by value, as the list it is picked from is a temporary that ends with this
        // statement.
        const EncryptedPmTarget copy = copyFor(_sender->e2e().sendText(500, _device->uin(), text), _device->deviceId());
        message.ciphertext = copy.ciphertext;
        message.x3dhHeader = copy.sessionHeader;
        message.senderDeviceId = _sender->deviceId();
        return message;
    }

    // The program ended after a copy was read (its key spent) and before its message was stored:
    // the next program reads it again from history. Once stored, nothing of it is kept.
    void aCopyReadButNotStoredReadsAgainAfterARestart()
    {
        const LocalConversation person = conversationOfKind(QStringLiteral("person"), _device->uin());
        const ChatCore &core = _device->chat().core();
        const HistoryMessage message = _answeredCopy(QStringLiteral("second secret"), 10);

        LogCapture log;
        // The first read spends the key, and the result is deliberately not stored, as if the
        // program had ended right here.
        QVERIFY(resolveOne(_resolver(), message, person, MessageResolver::Origin::push));
        // A new program: nothing of the first read is left in memory.
        const auto restarted = std::make_shared<MessageResolver>(core.context, core.queue);
        const auto readAgain = resolveOne(*restarted, message, person, MessageResolver::Origin::history);
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed"), QStringList());
        QVERIFY(readAgain);
        QCOMPARE(readAgain->message().textContent(), QStringLiteral("second secret"));

        // Opens the database file directly on each call, so it counts what has really been
        // written. Only rows that still hold a plaintext are counted; a row whose text was cleared
        // does not matter here.
        const auto keptCopies = [this] {
            RawSqlite raw(LocalDatabase::databasePath(_device->dataRoot()));
            return raw.value(QStringLiteral("SELECT COUNT(*) FROM e2e_read_copies WHERE plaintext IS NOT NULL"))
                .toInt();
        };
        // Two copies were read without being stored: the opening message 9 from `_answeredCopy`
        // and message 10. Storing message 10 clears its own plaintext and leaves that of message
        // 9, hence 1 afterwards.
        QCOMPARE(keptCopies(), 2);
        TestAsync::run(_device->store().storeHistoryPage(TestStore::historyPage({*readAgain}), _device->uin()));
        QCOMPARE(keptCopies(), 1);
    }

    // The plaintext kept of a copy read but not stored answers only for that message: the same
    // ciphertext brought as another message, or into another conversation, must pass the ratchet,
    // whose key it spent.
    void aKeptCopyAnswersOnlyForItsOwnMessage_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<qint64>("conversationId");
        QTest::addColumn<bool>("reads");
        // 10 and 500 are what the copy was first read as. The two rows below change one of them at
        // a time, so that each has to matter by itself.
        QTest::newRow("its own message") << qint64(10) << qint64(500) << true;
        QTest::newRow("as another message") << qint64(11) << qint64(500) << false;
        QTest::newRow("into another conversation") << qint64(10) << qint64(501) << false;
    }

    void aKeptCopyAnswersOnlyForItsOwnMessage()
    {
        QFETCH(qint64, messageId);
        QFETCH(qint64, conversationId);
        QFETCH(bool, reads);
        const LocalConversation person = conversationOfKind(QStringLiteral("person"), _device->uin());
        const HistoryMessage message = _answeredCopy(QStringLiteral("second secret"), 10);
        // Spends the key and leaves the plaintext kept for message 10 of conversation 500, as
        // nothing is stored afterwards.
        QVERIFY(resolveOne(_resolver(), message, person, MessageResolver::Origin::push));
        HistoryMessage replayed = message;
        replayed.messageId = messageId;
        replayed.conversationId = conversationId;
        // The conversation row is moved along with the message, so that the two agree and the only
        // mismatch left is with the kept plaintext.
        LocalConversation::Fields where = person.fields();
        where.conversationId = conversationId;
        LogCapture log;
        const auto resolved =
            resolveOne(_resolver(), replayed, LocalConversation(where), MessageResolver::Origin::history);
        QCOMPARE(resolved.has_value(), reads);
        // Where the kept plaintext does not answer, the ciphertext goes to the ratchet, whose key
        // is gone, and that gives the one failure line.
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed").size(), reads ? 0 : 1);
    }

    // A history page asked for before a message was deleted can bring its copy after the
    // deletion: it resolves to nothing, and is no decrypt failure.
    void aCopyOfAMessageDeletedHereResolvesToNothing()
    {
        const LocalConversation person = conversationOfKind(QStringLiteral("person"), _device->uin());
        const HistoryMessage message = _answeredCopy(QStringLiteral("soon gone"), 10);
        const auto read = resolveOne(_resolver(), message, person, MessageResolver::Origin::push);
        QVERIFY(read);
        // Stored first and deleted afterwards, so that the store has a deletion to know of. A
        // message that was read but never stored would be read again from its kept plaintext
        // instead.
        TestAsync::run(_device->store().storeArrivedMessages({*read}, _device->uin()));
        TestAsync::run(_device->store().deleteMessages(500, {message.messageId}));

        LogCapture log;
        QVERIFY(!resolveOne(_resolver(), message, person, MessageResolver::Origin::history));
        QCOMPARE(log.linesStartingWith("talvo.e2e", "E2E decrypt failed"), QStringList());
        // The skip has a line of its own in the same log category, so a late copy can be told from
        // a real decrypt failure.
        QCOMPARE(log.linesStartingWith("talvo.e2e", "deletedMessageSkipped").size(), 1);
    }

    void theStoredMessageCarriesTheMessagesOwnFields()
    {
        HistoryMessage message = _message(QStringLiteral("plain"));
        message.forwardAuthorUin = 77;
        message.forwardFromMessageId = 5;
        message.linkPreviewUrl = QStringLiteral("https://example.org");
        message.linkPreviewImageRef = QStringLiteral("img-1");
        message.editVersion = 2;
        message.reactions = {MessageReactionEntry{77, QStringLiteral("👍")}};
        // A group is used because a person's conversation would refuse the plain payload before
        // its fields could be looked at.
        const auto resolved =
            resolveOne(_resolver(), message, conversationOfKind(QStringLiteral("group"), _device->uin()),
                       MessageResolver::Origin::history);
        QVERIFY(resolved);
        const LocalMessage &stored = resolved->message();
        // Uins arrive as numbers and are stored as text, here 77 as "77"; the reactor's uin below
        // goes the same way.
        QCOMPARE(stored.forwardAuthorUin(), QStringLiteral("77"));
        QCOMPARE(stored.forwardFromMessageId(), 5);
        QCOMPARE(stored.linkPreviewUrl(), QStringLiteral("https://example.org"));
        QCOMPARE(stored.linkPreviewImageRef(), QStringLiteral("img-1"));
        QCOMPARE(stored.editVersion(), 2);
        QCOMPARE(stored.createdAtMs(), 1'700'000'000'000);
        QVERIFY(!stored.delivered());
        QCOMPARE(resolved->reactions()->size(), 1);
        QCOMPARE(resolved->reactions()->first().reactorUin(), QStringLiteral("77"));
        // The entry is given only a uin and an emoji, no time of its own, so the reaction takes
        // the message's creation time and not the later edit time.
        QCOMPARE(resolved->reactions()->first().atMs(), 1'700'000'000'000);
    }

    void mediaEntries_data()
    {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mimeType");
        // Its type unknown until the download brings it, so is its extension.
        QTest::newRow("voice note without a name") << 4 << ""
                                                   << "voice-note"
                                                   << "";
        // The name is the text with its surrounding spaces cut off, and the type follows from the
        // extension: "  report.pdf " gives "report.pdf" and "application/pdf".
        QTest::newRow("file named by its text") << 3 << "  report.pdf "
                                                << "report.pdf"
                                                << "application/pdf";
        // The name is kept even when its extension gives no type; the type is then left empty
        // rather than filled with a general one.
        QTest::newRow("unknown extension") << 3 << "notes.zz9"
                                           << "notes.zz9"
                                           << "";
        // An entry is recorded even when neither a name nor a type is known.
        QTest::newRow("image without text") << 1 << ""
                                            << ""
                                            << "";
    }

    void mediaEntries()
    {
        QFETCH(int, contentType);
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, mimeType);
        HistoryMessage message = _message(QStringLiteral("plain"));
        message.contentType = contentType;
        message.text = text;
        message.mediaRef = QStringLiteral("ref-7");
        // Resolving is enough to record the entry: the test stores nothing itself before reading
        // it back.
        QVERIFY(resolveOne(_resolver(), message, conversationOfKind(QStringLiteral("group"), _device->uin()),
                           MessageResolver::Origin::history));
        const auto entry = TestAsync::run(_device->store().getMediaEntry(QStringLiteral("ref-7")));
        QVERIFY(entry);
        // An absent value and an empty one both pass as empty here, so the table does not tell the
        // two apart.
        QCOMPARE(entry->fileName().value_or(QString()), fileName);
        QCOMPARE(entry->mimeType().value_or(QString()), mimeType);
        // The plain message brings no media key, and the entry says so; the tests below pass a
        // key.
        QVERIFY(!entry->isE2eEncrypted());
    }

    // A recorded note is a WAV file, and its stored name says so.
    void aVoiceNoteOfAKnownTypeIsNamedByIt()
    {
        // Goes straight to `seedMediaMetadata`, since the type and the key are parts of a resolved
        // payload that the plain messages built above do not carry.
        ResolvedMessagePayload payload;
        payload.contentType = 4;
        payload.mediaRef = QStringLiteral("ref-9");
        payload.mimeType = QStringLiteral("audio/x-wav");
        payload.mediaKey = QByteArray(32, 'k');
        TestAsync::run(_resolver().seedMediaMetadata(payload));
        const auto entry = TestAsync::run(_device->store().getMediaEntry(QStringLiteral("ref-9")));
        QVERIFY(entry);
        // The extension comes from the type: "audio/x-wav" turns "voice-note" into
        // "voice-note.wav", while the row without a type in `mediaEntries_data` stays at
        // "voice-note".
        QCOMPARE(entry->fileName(), QStringLiteral("voice-note.wav"));
        QCOMPARE(entry->mimeType(), QStringLiteral("audio/x-wav"));
    }

    void aMediaEntryKeepsWhatThePayloadLacks()
    {
        // The entry known beforehand has a type, a size and a path but no key; the payload below
        // brings a key and none of the others. Seeding has to merge the two: replacing the entry
        // would lose the path of the file already on disk.
        LocalMediaEntry::Fields known;
        known.mediaRef = QStringLiteral("ref-8");
        known.mimeType = QStringLiteral("video/mp4");
        known.fileSize = 1234;
        known.localPath = QStringLiteral("/cache/clip.mp4");
        TestAsync::run(_device->store().upsertMediaEntry(LocalMediaEntry(known)));
        ResolvedMessagePayload payload;
        payload.contentType = 2;
        payload.mediaRef = QStringLiteral("ref-8");
        payload.mediaKey = QByteArray(32, 'k');
        TestAsync::run(_resolver().seedMediaMetadata(payload));
        const auto entry = TestAsync::run(_device->store().getMediaEntry(QStringLiteral("ref-8")));
        QCOMPARE(entry->mimeType(), QStringLiteral("video/mp4"));
        QCOMPARE(entry->fileSize(), 1234);
        QCOMPARE(entry->localPath(), QStringLiteral("/cache/clip.mp4"));
        // Shows that the new key did reach the entry, so the values kept above are not merely the
        // sign of an update that was skipped.
        QVERIFY(entry->isE2eEncrypted());
    }
};

// The moc include below has to follow the class, because a Q_OBJECT class defined in a .cpp file
// needs its generated code compiled in the same unit.
TALVO_TEST_GUILESS_MAIN(TestMessageResolver)
#include "tst_messageresolver.moc"
