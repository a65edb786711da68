/*
 * Forwards messages between groups, private conversations and saved messages, then checks both
 * what the devices store and what reached the development server. Groups and some media are put
 * straight into the server's store, and source messages are often built by hand, so a test
 * controls exactly what the forwarding code finds. The form depends on the target: plain for
 * groups and saved messages, encrypted for private conversations. Media is therefore uploaded
 * again or reused according to where it comes from and where it goes.
 */
#include "chat/ChatCore.h"
#include "chat/Forwarder.h"
#include "protocol/RequestType.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using devserver::ServerConversation;

namespace {

// Builds a message that exists in no store, so forwarding has just these fields to work from.
LocalMessage forwardedMessage(qint64 id, const QString &sender, int contentType, std::optional<QString> text,
                     std::optional<QString> mediaRef)
{
    LocalMessage::Fields fields;
    fields.messageId = id;
    fields.senderUin = sender;
    fields.contentType = contentType;
    fields.textContent = std::move(text);
    fields.mediaRef = std::move(mediaRef);
    return LocalMessage(std::move(fields));
}

} // namespace

// Messages forwarded into other conversations: what is sent, in which form, with which media.
class TestForwarding : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    QTemporaryDir _files;

    devserver::DevServer &_server() { return _world->network.server(); }

    // Creates the group directly in the server's store, so no device has asked for it. The roster
    // sync afterwards is how the members' devices learn of it and its title.
    qint64 _group(const QList<ChatTestDevice *> &members, const QString &title)
    {
        QList<qint64> uins;
        for (ChatTestDevice *member : members) {
            uins.append(member->uin().toLongLong());
        }
        const qint64 id =
            _server().store().conversations().createGroup(ServerConversation::group, title, 999'999, uins).id;
        for (ChatTestDevice *member : members) {
            TestAsync::run(member->chat().syncConversationRoster());
        }
        return id;
    }

    static QList<LocalMessage> _messages(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getMessages(conversationId, 100));
    }

    // Gives the server's view of a message, to compare with the device's. The message must already
    // be stored there, because the lookup is dereferenced directly.
    const IncomingMessage &_onServer(qint64 conversationId, qint64 messageId)
    {
        return _server().store().messages().find(conversationId, messageId)->message;
    }

    QString _image(const QString &name)
    {
        QImage image(QSize(64, 48), QImage::Format_RGB32);
        image.fill(Qt::yellow);
        const QString path = _files.filePath(name);
        image.save(path, "PNG");
        return path;
    }

private Q_SLOTS:
    // Runs again for each data row too, so frame counts and message sequences start anew with
    // every row.
    void init() { _world = std::make_unique<ChatTestWorld>(); }
    void cleanup() { _world.reset(); }

    void namesAndTypesOfAReupload_data()
    {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        // The rows show the order of choice. A stored entry's name comes first, trimmed, and its
        // ending gives image/png even though type 1 alone would give image/jpeg. The text serves
        // as a name for type 3 but not for type 1, where "caption" is passed over for "image".
        // With neither, the name and type follow from the content type.
        QTest::newRow("entry name") << 1 << "" << " shot.png " << "shot.png" << "image/png";
        QTest::newRow("a file's text") << 3 << " report.pdf " << "" << "report.pdf" << "application/pdf";
        QTest::newRow("an image") << 1 << "caption" << "" << "image" << "image/jpeg";
        QTest::newRow("a voice note") << 4 << "" << "" << "voice-note.m4a" << "audio/mp4";
        QTest::newRow("anything else") << 2 << "" << "" << "attachment" << "application/octet-stream";
    }

    void namesAndTypesOfAReupload()
    {
        QFETCH(int, contentType);
        QFETCH(QString, text);
        QFETCH(QString, entryName);
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        const LocalMessage source = forwardedMessage(1, "5", contentType, text, QStringLiteral("m"));
        std::optional<LocalMediaEntry> entry;
        // An empty column stands for having no entry at all, not for an entry with an empty name.
        if (!entryName.isEmpty()) {
            LocalMediaEntry::Fields fields;
            fields.mediaRef = QStringLiteral("m");
            fields.fileName = entryName;
            entry = LocalMediaEntry(fields);
        }
        QCOMPARE(Forwarder::suggestForwardedFileName(source, entry), name);
        QCOMPARE(Forwarder::resolveForwardedMimeType(source, entry, name), mimeType);
    }

    void aBlankMessageWithoutMediaIsRefusedBeforeAnyRequest()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A")));
        const qint64 group = _group({device.get()}, QStringLiteral("Team"));
        // Comparing with the count taken just before keeps the check independent of what the setup
        // sent.
        const int before = _server().frameCount(RequestType::sendMessage);
        // The text is two spaces and there is no media, so nothing is left to forward. PendingTask
        // holds on to the failure so that its text can be read afterwards.
        auto forward = PendingTask<>(device->chat().forwardMessage(group, forwardedMessage(1, device->uin(), 0, "  ", {}), group));
        QTRY_VERIFY(forward.isDone());
        QVERIFY(forward.errorText().contains(QStringLiteral("Message has no forwardable payload.")));
        QCOMPARE(_server().frameCount(RequestType::sendMessage), before);
    }

    // Into a group or saved messages a text goes plain with the forward fields; a repeat after a
    // dropped connection carries the same client message id and is stored once.
    void aPlainTextForwardIsStoredOnce_data()
    {
        QTest::addColumn<bool>("savedMessages");
        QTest::newRow("group") << false;
        QTest::newRow("saved messages") << true;
    }

    void aPlainTextForwardIsStoredOnce()
    {
        QFETCH(bool, savedMessages);
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A")));
        const qint64 source = _group({device.get()}, QStringLiteral("Source"));
        const qint64 target = savedMessages ? TestAsync::run(device->chat().startSavedMessages()).conversationId
                                            : _group({device.get()}, QStringLiteral("Target"));
        bool dropped = false;
        // The order matters: the server first handles the frame as usual, so the message is
        // stored, and then drops the connection, so the sender has to try again. Dropping first
        // would make the repeat the first copy to be stored, and the test would no longer show
        // that a duplicate is recognised.
        _server().script(RequestType::sendMessage, [&](devserver::ServerConnection &connection, const ProtocolFrame &frame) {
            dropped = true;
            _server().serveUnscripted(connection, frame);
            connection.drop();
        });
        TestAsync::run(device->chat().forwardMessage(source, forwardedMessage(77, QStringLiteral("12345"), 0, " hello ", {}), target));
        QVERIFY(dropped);
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 2);
        // Two frames arrived, yet the empty target's sequence went up by one. Had the repeat been
        // stored as a new message, this would be 2.
        QCOMPARE(int(_server().store().messages().lastSeq(target)), 1);
        const QList<LocalMessage> stored = _messages(*device, target);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().textContent(), std::optional<QString>(QStringLiteral("hello")));
        QCOMPARE(stored.first().forwardFromMessageId(), std::optional<qint64>(77));
        QCOMPARE(stored.first().forwardAuthorUin(), std::optional<QString>(QStringLiteral("12345")));
        const IncomingMessage &sent = _onServer(target, stored.first().messageId());
        QCOMPARE(sent.contentType, 0);
        // No ciphertext on the server means the text travelled plain; its surrounding spaces were
        // trimmed on the way.
        QVERIFY(!sent.ciphertext);
        QCOMPARE(sent.forwardFromMessageId, std::optional<qint64>(77));
        QCOMPARE(sent.forwardAuthorUin, std::optional<qint64>(12345));
        QCOMPARE(sent.forwardSourceConversationId, std::optional<qint64>(source));
        QCOMPARE(sent.forwardSourceConversationTitle, std::optional<QString>(QStringLiteral("Source")));
    }

    // An image received encrypted goes into a group re-uploaded plain, into another private
    // conversation under its own reference and key; an image from a group goes into a private
    // conversation encrypted under a new key.
    void mediaFollowsTheTargetsEncryption()
    {
        auto a = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A")));
        auto b = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("B")));
        auto c = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("C")));
        const qint64 pmAb = TestAsync::run(b->chat().startPm(a->uin().toLongLong())).conversationId;
        const qint64 pmAc = TestAsync::run(a->chat().startPm(c->uin().toLongLong())).conversationId;
        const qint64 group = _group({a.get(), c.get()}, QStringLiteral("Team"));
        const QString file = _image(QStringLiteral("cat.png"));
        TestAsync::run(b->chat().sendImage(std::nullopt, pmAb, file));
        QTRY_VERIFY(!_messages(*a, pmAb).isEmpty());
        const LocalMessage received = _messages(*a, pmAb).first();
        const QString encryptedRef = *received.mediaRef();

        TestAsync::run(a->chat().forwardMessage(pmAb, received, group));
        const LocalMessage intoGroup = _messages(*a, group).first();
        // A group cannot use the encrypted upload, so the picture gets a new reference. The server
        // holding bytes equal to the original file, with the type image/png, proves that this
        // second upload is plain.
        QVERIFY(*intoGroup.mediaRef() != encryptedRef);
        QCOMPARE(intoGroup.contentType(), 1);
        QCOMPARE(_server().media().media(*intoGroup.mediaRef())->mimeType, QByteArray("image/png"));
        QVERIFY(_server().media().mediaBytes(*intoGroup.mediaRef()) == TestFiles::read(file));
        // The author remains B, who sent the picture first, although A forwarded it.
        QCOMPARE(_onServer(group, intoGroup.messageId()).forwardAuthorUin, std::optional<qint64>(b->uin().toLongLong()));

        // Taken before the forward and compared once C has the message but before C loads the
        // picture, since loading may itself make a request. An unchanged count shows that the
        // existing upload was reused.
        const int uploads = _server().media().requestCount();
        TestAsync::run(a->chat().forwardMessage(pmAb, received, pmAc));
        QCOMPARE(_messages(*a, pmAc).first().mediaRef(), std::optional(encryptedRef));
        QTRY_VERIFY(!_messages(*c, pmAc).isEmpty());
        QCOMPARE(_server().media().requestCount(), uploads);
        // C was not in the conversation the picture came from, so matching bytes show that the
        // forwarded message brought the key along.
        QVERIFY(TestFiles::read(TestAsync::run(c->chat().loadImageFile(encryptedRef))) == TestFiles::read(file));

        QTRY_VERIFY(!_messages(*c, group).isEmpty());
        const LocalMessage fromGroup = _messages(*c, group).first();
        // A and C already share the conversation A opened, and this yields the same one: the
        // picture forwarded here is later counted in pmAc on A's device.
        const qint64 pmCa = TestAsync::run(c->chat().startPm(a->uin().toLongLong())).conversationId;
        TestAsync::run(c->chat().forwardMessage(group, fromGroup, pmCa));
        // Takes the last message because the first in this conversation is the picture A forwarded
        // earlier.
        const QString reencrypted = *_messages(*c, pmCa).last().mediaRef();
        QVERIFY(reencrypted != *fromGroup.mediaRef());
        // An encrypted upload is stored under a neutral type, in contrast to the image/png of the
        // group's copy.
        QCOMPARE(_server().media().media(reencrypted)->mimeType, QByteArray("application/octet-stream"));
        // The two are A's own forward and the one now arriving from C. Waiting for the second
        // ensures that A has its key before loading it.
        QTRY_COMPARE(_messages(*a, pmAc).size(), 2);
        QVERIFY(TestFiles::read(TestAsync::run(a->chat().loadImageFile(reencrypted))) == TestFiles::read(file));
    }

    // A voice note whose entry is not stored is fetched as "voice-note.m4a" and re-encrypted.
    void aVoiceNoteWithoutAnEntryIsReencrypted()
    {
        auto a = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("A")));
        auto b = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("B")));
        // The bytes are not real audio. They need not be, as the test compares them unchanged from
        // end to end.
        const QByteArray voice(5000, 'o');
        // Placed on the server without any device taking part, so A has no entry for it and must
        // fetch it before encrypting.
        const QString plainRef = _server().media().addMedia(voice, "audio/mp4");
        const qint64 pm = TestAsync::run(a->chat().startPm(b->uin().toLongLong())).conversationId;
        TestAsync::run(a->chat().forwardMessage(1, forwardedMessage(9, QStringLiteral("777"), 4, {}, plainRef), pm));
        const LocalMessage sent = _messages(*a, pm).first();
        QVERIFY(*sent.mediaRef() != plainRef);
        QCOMPARE(sent.contentType(), 4);
        QCOMPARE(_server().media().media(*sent.mediaRef())->mimeType, QByteArray("application/octet-stream"));
        // Unlike the plain forward into a group, the server's copy here names no source
        // conversation.
        QVERIFY(!_onServer(pm, sent.messageId()).forwardSourceConversationId);
        QTRY_VERIFY(!_messages(*b, pm).isEmpty());
        // B loads the new reference and gets the original 5000 bytes back, so the fetch, the
        // encryption and the key sent along all fit together.
        QVERIFY(TestFiles::read(TestAsync::run(b->chat().loadMediaFile(*sent.mediaRef(), QStringLiteral("voice-note.m4a"))))
                == voice);
    }
};

TALVO_TEST_GUILESS_MAIN(TestForwarding)
#include "tst_forwarding.moc"
