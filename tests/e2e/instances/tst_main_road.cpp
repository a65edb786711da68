/*
 * Drives two program processes, A and B, through one long conversation and checks the effect of
 * each step in their models, and at some points in the server's own records. Commands go to an
 * InstanceHost, and waits on properties or history rows give back the ids that later steps need:
 * the private chat, single messages, then the group. The steps therefore depend on their order,
 * and a failed one ends the road. After the live part both programs quit and start again, and
 * their reloaded histories are compared with each other. All of it runs against one DevServer that
 * stays up across the restart.
 */
#include "InstanceHost.h"
#include "RoadSteps.h"

#include "protocol/RequestType.h"
#include "server/DevServer.h"
#include "server/ServerConnection.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using devserver::DevServer;
using RoadSteps::stepTimeoutMs;

namespace {

// Values of the overlay's actions (MessageAction).
constexpr int replyAction = 0;
constexpr int editAction = 1;

// B's answer, with an emoji as people write them.
const QString answer = QStringLiteral("Hello A 👋");

// The row field the waits match on, not a value: in the steps below it holds sentMark or
// readMarkValue.
const QString readMark = QStringLiteral("bubble.deliveryMark");
// Delivered messages may be read at once: only the one to an absent reader stays at "sent".
const QString pending = QStringLiteral("bubble.isPending");
constexpr int sentMark = 3;
constexpr int readMarkValue = 4;

} // namespace

// Two program instances, each in its own process with its own profile, against one development
// server: the main road from onboarding to a group, every step checked on both sides.
class TestMainRoad : public QObject
{
    Q_OBJECT

    DevServer _server;
    // Holds the picture and the notes that A drops, and is removed together with the test object.
    QTemporaryDir _files;
    std::unique_ptr<InstanceHost> _a;
    std::unique_ptr<InstanceHost> _b;

    // The match on conversationId picks one dialogScreen among several: A is still driven in the
    // private chat after its group chat has opened. Rows are read from the history model below
    // that page.
    static HostTarget history(const QJsonValue &conversationId)
    {
        return {QStringLiteral("dialogScreen"), QStringLiteral("viewModel.history"),
                {{QStringLiteral("conversationId"), conversationId}}};
    }
    // Same page as history(), but the path chooses the part to talk to, such as the composer, the
    // selection or the messageActionMenu.
    static HostTarget page(const QJsonValue &conversationId, const QString &path = QStringLiteral("viewModel"))
    {
        return {QStringLiteral("dialogScreen"), path, {{QStringLiteral("conversationId"), conversationId}}};
    }
    static QJsonObject text(const QString &value) { return {{QStringLiteral("bubble.text"), value}}; }
    // A row wait answers with an object that has the matched row under "row". A field that was not
    // asked for, or an answer without a row, comes out as an empty value here and not as an error.
    static QJsonObject rowOf(const HostAnswer &waited) { return waited.value.toObject().value(QStringLiteral("row")).toObject(); }
    // Reads 0 when the wait did not ask for messageId, so each caller lists that field in its
    // wait.
    static double messageIdOf(const HostAnswer &waited) { return rowOf(waited).value(QStringLiteral("messageId")).toDouble(); }

    // The account whose access token the media endpoint was shown; 0 for none.
    qint64 _holder(const QByteArray &authorization)
    {
        // The scheme word and its space are the seven characters that mid(7) skips below.
        if (!authorization.startsWith("Bearer ")) {
            return 0;
        }
        // Only the status "unknown" counts as no holder; with any other status the token still
        // tells whose it is.
        const auto check = _server.store().accounts().checkAccessToken(QString::fromUtf8(authorization.mid(7)), std::nullopt);
        return check.status == devserver::ServerAccounts::TokenStatus::unknown ? 0 : check.identity.uin;
    }

    // Read receipts the account's open connections sent.
    int _readReceiptsFrom(const QString &uin) const
    {
        int count = 0;
        for (const auto *connection : _server.connectionsOf(uin.toLongLong())) {
            count += connection->frameCount(RequestType::readReceipt);
        }
        return count;
    }

    // Chooses an action of a message's overlay and waits until the composer shows it taken.
    static bool choose(InstanceHost &host, const QJsonValue &conversationId, double messageId, int action,
                       const QString &composerShows)
    {
        // Two steps with one result: if the menu refuses the action, its answer stands in for the
        // wait's, so the reason is printed either way. The wait matters to callers that send right
        // afterwards, because the composer must already be replying or editing when the text goes
        // out. composerShows names a boolean of the composer, "bannerShown" for a reply and
        // "editing" for an edit.
        const HostAnswer chosen = host.invoke(page(conversationId, QStringLiteral("messageActionMenu")), QStringLiteral("choose"),
                                              {messageId, action});
        const HostAnswer shown = chosen.ok ? host.waitFor(page(conversationId, QStringLiteral("composer")), composerShows, true,
                                                          stepTimeoutMs)
                                           : chosen;
        if (!shown.ok) {
            qWarning().noquote() << shown.error;
        }
        return shown.ok;
    }

    // With TALVO_SCREENSHOT_DIR set, the window as it shows now, named after the instance.
    static void _keepPicture(InstanceHost &host, const QString &name)
    {
        // The name "reaction" on instance A gives main-road-reaction-A.png. A directory that
        // cannot be made only means no picture; the test goes on.
        const QString dir = qEnvironmentVariable("TALVO_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            host.grab(QDir(dir).filePath(QStringLiteral("main-road-%1-%2.png").arg(name, host.name())));
        }
    }

    QString _write(const QString &name, const QByteArray &bytes)
    {
        // Gives the full path, or an empty string if the file could not be opened or took fewer
        // bytes than given. The file closes on return, so its bytes are written out before a
        // program is told the path.
        QFile file(_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return file.fileName();
    }

private Q_SLOTS:
    void init()
    {
        // Has to come first: both programs are given the server's host and port when they start.
        QVERIFY2(_server.listen(), qPrintable(_server.errorString()));
        _a = std::make_unique<InstanceHost>(QStringLiteral("A"));
        _b = std::make_unique<InstanceHost>(QStringLiteral("B"));
        QVERIFY2(_a->start(_server.endpoint().host, _server.port()), qPrintable(_a->error()));
        QVERIFY2(_b->start(_server.endpoint().host, _server.port()), qPrintable(_b->error()));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << _a->output() << _b->output();
        }
        // The hosts go here, while the server is a member and lives on until the test object is
        // destroyed.
        _a.reset();
        _b.reset();
    }

    // HOST_OK gives the answer of its call a name, and later steps read ids from those names. The
    // private chat's id and the message ids found early are used again far below, so moving a step
    // means checking who uses its answer.
    void mainRoad()
    {
        QElapsedTimer road;
        road.start();
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;

        // Both onboard.
        const auto [uinA, uinB] = RoadSteps::onboardBoth(a, b, stepTimeoutMs);
        QVERIFY(!uinA.isEmpty());
        // Asks the server itself: the two programs must have made two accounts, not shared one.
        QCOMPARE(_server.store().accounts().uins().size(), 2);

        // A adds B by UIN in Contacts and opens the chat from B's row.
        const HostTarget contacts{QStringLiteral("contactsScreen")};
        QVERIFY(RoadSteps::addContact(a, uinB, stepTimeoutMs));
        HOST_OK(opened, a.invoke(contacts, QStringLiteral("openChat"), {uinB}));
        // Waits for a dialog whose conversationId is something other than 0, and the answer
        // carries that id. The group step makes the same call with the private chat's id in place
        // of 0.
        HOST_OK(pmAnswer, a.waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), 0, stepTimeoutMs));
        const QJsonValue pm = pmAnswer.value;

        // B is elsewhere when A writes: delivered, not read.
        HOST_OK(away, b.deactivate());
        // B's window must be inactive before this goes out. Otherwise B could read the message as
        // soon as its chat opens, and the checks for "sent" below would fail.
        QVERIFY(RoadSteps::send(a, pm, QStringLiteral("Hello B")));
        HOST_OK(aSent, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Hello B")}, {readMark, sentMark}},
                                    {QStringLiteral("messageId")}, false, stepTimeoutMs));
        const HostTarget chats{QStringLiteral("chatListScreen")};
        // Found by A's conversation id, so both programs must know the chat under the same one.
        // The title is fetched because openConversation takes it as its second argument.
        HOST_OK(bListed, b.waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                      {{QStringLiteral("conversationId"), pm}}, {QStringLiteral("title")}, false, stepTimeoutMs));
        HOST_OK(bOpened, b.invoke(chats, QStringLiteral("openConversation"), {pm, rowOf(bListed).value(QStringLiteral("title"))}));
        HOST_OK(bShows, b.waitForRow(history(pm), text(QStringLiteral("Hello B")), {QStringLiteral("messageId")}, false, stepTimeoutMs));
        // One more exchange with B after it shows the message: its window is inactive, so no receipt.
        HOST_OK(bStillAway, b.get({QStringLiteral("appShell")}, QStringLiteral("view")));
        // Counted at the server, because A's mark alone could merely be late in changing.
        QCOMPARE(_readReceiptsFrom(uinB), 0);
        // Read once instead of waited for, since the mark must still be unchanged now. The
        // comparison is with a whole object, so the rows are asked for exactly the two fields it
        // contains.
        HOST_OK(aNotRead, a.rows(history(pm), {QStringLiteral("bubble.text"), readMark}));
        QVERIFY2(aNotRead.value.toArray().contains(QJsonObject{{QStringLiteral("bubble.text"), QStringLiteral("Hello B")}, {readMark, sentMark}}),
                 QJsonDocument(aNotRead.value.toArray()).toJson());
        // Nothing but the activation happens between the two checks, so it is what must move A's
        // mark from 3 to 4.
        HOST_OK(back, b.activate());
        HOST_OK(aRead, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Hello B")}, {readMark, readMarkValue}},
                                    {}, false, stepTimeoutMs));

        // B answers.
        QVERIFY(RoadSteps::send(b, pm, answer));
        // Waits only for the message to stop pending and not for a certain mark: A has the chat
        // open and may read it at once.
        HOST_OK(bOwnAnswer, b.waitForRow(history(pm), {{QStringLiteral("bubble.text"), answer}, {pending, false}},
                                         {}, false, stepTimeoutMs));
        // The id found here is used twice later, for A's reply and for the forward into the group.
        HOST_OK(aGetsAnswer, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), answer}, {QStringLiteral("outgoing"), false}},
                                          {QStringLiteral("messageId")}, false, stepTimeoutMs));

        // B reacts to A's message; both see the chip.
        HOST_OK(reacted, b.invoke(page(pm, QStringLiteral("messageActionMenu")), QStringLiteral("react"),
                                  {messageIdOf(bShows), QStringLiteral("👍")}));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(chip, side->waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Hello B")},
                                                         {QStringLiteral("bubble.showsReactionRow"), true}},
                                           {QStringLiteral("bubble.reactionChips")}, false, stepTimeoutMs));
            const QJsonArray chips = rowOf(chip).value(QStringLiteral("bubble.reactionChips")).toArray();
            // One reaction must give one chip on each side, not a second one for B's own.
            QCOMPARE(chips.size(), 1);
            QCOMPARE(chips.at(0).toObject().value(QStringLiteral("emoji")).toString(), QStringLiteral("👍"));
            // The same chip is selected at B, who reacted, and not selected at A.
            QCOMPARE(chips.at(0).toObject().value(QStringLiteral("isSelected")).toBool(), side == &b);
        }

        for (InstanceHost *side : {&a, &b}) {
            _keepPicture(*side, QStringLiteral("reaction"));
        }

        // A replies to B's answer; B sees the reply's header.
        QVERIFY(choose(a, pm, messageIdOf(aGetsAnswer), replyAction, QStringLiteral("bannerShown")));
        // Goes out only after choose() saw the reply banner; sent earlier it could leave as a
        // plain message without a preview.
        QVERIFY(RoadSteps::send(a, pm, QStringLiteral("A reply")));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(reply, side->waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("A reply")},
                                                          {QStringLiteral("bubble.hasReplyPreview"), true}},
                                            {QStringLiteral("bubble.replyPreview.excerpt")}, false, stepTimeoutMs));
            QCOMPARE(rowOf(reply).value(QStringLiteral("bubble.replyPreview.excerpt")).toString(), answer);
        }

        // A deletes the reply for everyone: gone on both sides.
        HOST_OK(aReply, a.waitForRow(history(pm), text(QStringLiteral("A reply")), {QStringLiteral("messageId")}));
        HOST_OK(deleted, a.invoke(page(pm, QStringLiteral("messageActionMenu")), QStringLiteral("deleteMessage"), {messageIdOf(aReply), 1}));
        for (InstanceHost *side : {&a, &b}) {
            // The true turns the wait round: it passes once no row matches. The loop before this
            // step saw the reply on both sides, so its absence here means it was removed and not
            // that it never came.
            HOST_OK(gone, side->waitForRow(history(pm), text(QStringLiteral("A reply")), {}, true, stepTimeoutMs));
        }

        // An image and a file dropped on A's page: B's image loads through the media endpoint and
        // B opens the file.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(_files.filePath(QStringLiteral("picture.png"))));
        const QByteArray notes = "Notes for the road\n";
        const QString notesPath = _write(QStringLiteral("notes.txt"), notes);
        QVERIFY(!notesPath.isEmpty());
        // The outer array is the argument list and the inner one the single argument, a list of
        // two paths. The QJsonValue around it keeps them nested, because braces around a bare
        // QJsonArray may be taken as a copy of it.
        HOST_OK(dropped, a.invoke(page(pm, QStringLiteral("composer")), QStringLiteral("drop"),
                                  QJsonArray{QJsonValue(QJsonArray{_files.filePath(QStringLiteral("picture.png")), notesPath})}));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(image, side->waitForRow(history(pm), {{QStringLiteral("bubble.isImage"), true}}, {}, false, stepTimeoutMs));
            HOST_OK(file, side->waitForRow(history(pm), {{QStringLiteral("bubble.isFile"), true}}, {}, false, stepTimeoutMs));
        }
        // The reference ties three things together: the row, the preview item named
        // "imagePreview-" plus the reference, and the server's path "/media/" plus the reference.
        HOST_OK(bImage, b.waitForRow(history(pm), {{QStringLiteral("bubble.isImage"), true}}, {QStringLiteral("bubble.mediaRef")}));
        const QString imageRef = rowOf(bImage).value(QStringLiteral("bubble.mediaRef")).toString();
        HOST_OK(loaded, b.waitFor({QStringLiteral("imagePreview-") + imageRef, QString()}, QStringLiteral("status"), QStringLiteral("Loaded"),
                                  stepTimeoutMs));
        const auto &requests = _server.media().requests();
        // A preview that says "Loaded" does not tell where its bytes came from. The request must
        // therefore be a GET for this very reference with an access token of B's account; one made
        // by A would not count.
        QVERIFY2(std::any_of(requests.cbegin(), requests.cend(),
                             [this, &imageRef, &uinB](const auto &request) {
                                 return request.method == "GET" && request.path == QStringLiteral("/media/") + imageRef &&
                                        _holder(request.headers.value("authorization")) == uinB.toLongLong();
                             }),
                 qPrintable(imageRef));
        HOST_OK(bFile, b.waitForRow(history(pm), {{QStringLiteral("bubble.isFile"), true}}, {QStringLiteral("messageId")}));
        HOST_OK(opening, b.invoke(page(pm), QStringLiteral("openAttachment"), {messageIdOf(bFile)}));
        QJsonArray openedFiles;
        // The condition asks B again on each try and keeps the latest list in openedFiles, so the
        // lines below read the answer that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!(openedFiles = b.opened().value.toArray()).isEmpty(), stepTimeoutMs);
        const QJsonArray arguments = openedFiles.at(0).toObject().value(QStringLiteral("arguments")).toArray();
        QVERIFY(!arguments.isEmpty());
        // The path is taken from the last argument of the recorded opening, and the file there
        // must hold the same bytes that A dropped.
        QFile openedFile(arguments.last().toString());
        QVERIFY2(openedFile.open(QIODevice::ReadOnly), qPrintable(openedFile.fileName()));
        QCOMPARE(openedFile.readAll(), notes);
        // Opening an attachment at B must not open anything at A.
        QCOMPARE(a.opened().value.toArray().size(), 0);

        // A creates a group with B from the chat list; it opens at once.
        HOST_OK(created, a.invoke(chats, QStringLiteral("createGroup"), {QStringLiteral("Road crew"), QJsonArray{uinB}}));
        // A's private chat is still there, so the wait looks for a dialog with an id other than
        // pm, which is the new group.
        HOST_OK(groupAnswer, a.waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), pm, stepTimeoutMs));
        const QJsonValue group = groupAnswer.value;
        // B is given no command between the creation and this wait, so the group has to arrive by
        // itself, with the same id and title.
        HOST_OK(bGroupListed, b.waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                           {{QStringLiteral("conversationId"), group}, {QStringLiteral("title"), QStringLiteral("Road crew")}},
                                           {}, false, stepTimeoutMs));
        HOST_OK(bGroupOpened, b.invoke(chats, QStringLiteral("openConversation"), {group, QStringLiteral("Road crew")}));

        // A forwards B's private message into the group.
        HOST_OK(selected, a.invoke(page(pm, QStringLiteral("selection")), QStringLiteral("start"), {messageIdOf(aGetsAnswer)}));
        HOST_OK(forwarding, a.invoke(page(pm, QStringLiteral("selection")), QStringLiteral("forwardSelected")));
        const HostTarget picker{QStringLiteral("forwardPicker"), QStringLiteral("model")};
        // The picker must have rows before one can be chosen, so the choice waits for them.
        HOST_OK(pickerShown, a.waitFor(picker, QStringLiteral("hasRows"), true, stepTimeoutMs));
        HOST_OK(chosen, a.invoke(picker, QStringLiteral("choose"), {group}));
        HOST_OK(confirmed, a.invoke(picker, QStringLiteral("confirm")));
        for (InstanceHost *side : {&a, &b}) {
            // The forward header sets the copy apart from a message with the same text that was
            // simply written in the group.
            HOST_OK(forwarded, side->waitForRow(history(group), {{QStringLiteral("bubble.text"), answer},
                                                                 {QStringLiteral("bubble.hasForwardHeader"), true}},
                                                {}, false, stepTimeoutMs));
        }

        // A writes in the group and edits it there.
        QVERIFY(RoadSteps::send(a, group, QStringLiteral("Meet at nine")));
        // The edit gets its message id from a row that is no longer pending.
        HOST_OK(draft, a.waitForRow(history(group), {{QStringLiteral("bubble.text"), QStringLiteral("Meet at nine")}, {pending, false}},
                                    {QStringLiteral("messageId")}, false, stepTimeoutMs));
        // B must show the first wording before the edit. Otherwise the edited text could reach B
        // as its first sight of the message, and replacing a shown row would go untested.
        HOST_OK(bDraft, b.waitForRow(history(group), text(QStringLiteral("Meet at nine")), {}, false, stepTimeoutMs));
        QVERIFY(choose(a, group, messageIdOf(draft), editAction, QStringLiteral("editing")));
        // The composer is in editing mode now, so this send changes the existing message instead
        // of adding one.
        QVERIFY(RoadSteps::send(a, group, QStringLiteral("Meet at ten")));
        for (InstanceHost *side : {&a, &b}) {
            HOST_OK(edited, side->waitForRow(history(group), {{QStringLiteral("bubble.text"), QStringLiteral("Meet at ten")},
                                                              {QStringLiteral("bubble.isEdited"), true}},
                                             {}, false, stepTimeoutMs));
            // Without this check an edit that added a second row and left the old one would pass.
            HOST_OK(old, side->waitForRow(history(group), text(QStringLiteral("Meet at nine")), {}, true, stepTimeoutMs));
        }

        // Neither program logged a QML warning on the way.
        QCOMPARE(a.quit(), 0);
        QCOMPARE(b.quit(), 0);

        // Both start again on their profiles, come back to the front and open the private chat
        // again: each reads the history back from the server, and both hold the same messages.
        for (InstanceHost *side : {&a, &b}) {
            // The same host objects start again against the same server. Home is awaited with no
            // createAccount this time, so the account has to come back from the profile.
            QVERIFY2(side->start(_server.endpoint().host, _server.port()), qPrintable(side->error()));
            HOST_OK(home, side->waitFor({QStringLiteral("appShell")}, QStringLiteral("view"), QStringLiteral("Home"), stepTimeoutMs));
            HOST_OK(listed, side->waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                             {{QStringLiteral("conversationId"), pm}}, {QStringLiteral("title")}, false, stepTimeoutMs));
            // Deactivated first, so that the activate after it is a real change and not a repeat
            // of the state the window already has.
            HOST_OK(away, side->deactivate());
            HOST_OK(front, side->activate());
            HOST_OK(reopened, side->invoke(chats, QStringLiteral("openConversation"), {pm, rowOf(listed).value(QStringLiteral("title"))}));
            HOST_OK(shows, side->waitForRow(history(pm), text(answer), {}, false, stepTimeoutMs));
        }
        // Only fields that must agree on both sides. One such as "outgoing" would differ, since a
        // message that is outgoing at A is incoming at B.
        const QStringList stored{QStringLiteral("messageId"), QStringLiteral("bubble.text"), QStringLiteral("bubble.isImage"),
                                 QStringLiteral("bubble.isFile")};
        HOST_OK(aHistory, a.rows(history(pm), stored));
        const QByteArray shown = QJsonDocument(aHistory.value.toArray()).toJson(QJsonDocument::Compact);
        // The quotes make two of the texts match as whole JSON strings. The deleted reply must
        // stay away after the reload too, not just in the session that deleted it.
        QVERIFY2(shown.contains("\"Hello B\"") && shown.contains(answer.toUtf8()) && !shown.contains("\"A reply\""), shown.constData());
        // A's rows are read once and stay the reference, while B is asked again until its rows are
        // equal, order included.
        QTRY_COMPARE_WITH_TIMEOUT(b.rows(history(pm), stored).value, aHistory.value, stepTimeoutMs);

        // Neither read a message it had stored a second time, so neither logged a failed decryption.
        QCOMPARE(a.quit(), 0);
        // Both have ended before their output is searched, so messages logged while closing are
        // covered as well.
        QCOMPARE(b.quit(), 0);
        for (InstanceHost *side : {&a, &b}) {
            for (const QString &failure : {QStringLiteral("decrypt failed"), QStringLiteral("Message authentication failed"),
                                           QStringLiteral("without ciphertext")}) {
                // The failure text names the instance and the phrase found, as the two loops would
                // otherwise leave both open.
                QVERIFY2(!side->output().contains(failure), qPrintable(side->name() + QStringLiteral(": ") + failure));
            }
        }
        qInfo("main road: %lld ms", road.elapsed());
    }
};

TALVO_TEST_MAIN(TestMainRoad)
#include "tst_main_road.moc"
