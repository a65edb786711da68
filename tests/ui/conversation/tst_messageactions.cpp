/*
 * Checks which actions a message offers and what they do, along with saving a file and handling a
 * message that waits for delivery. The table tests call plain rules on messages made by hand and
 * need no device. Tests that act on delivered or waiting messages first call _openGroup(), which
 * starts a device, opens a group page and connects a composer, a menu and an in-memory clipboard
 * to it. Their effects are then read back from those objects, from the chat service, from the
 * server's frame counter or from emitted signals.
 */
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/RequestType.h"
#include "GroupPageFixture.h"
#include "support/InMemoryClipboard.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/conversation/AttachmentSaver.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/MessageActionMenu.h"
#include "ui/conversation/OutboxMessageView.h"
#include "ui/conversation/PendingOutboxDialogViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using devserver::ServerConversation;

namespace {

// The user in the table tests. Tests with a device take the UIN from the device instead.
const QString actionsSelf = QStringLiteral("100");

// Only type 0, the private conversation, gets a peer.
LocalConversation conversation(int type, bool e2e = false)
{
    return LocalConversation({.conversationId = 1, .type = type, .peerUin = type == 0 ? std::optional<QString>(QStringLiteral("200")) : std::nullopt,
                              .e2eEnabled = e2e});
}

// Takes both steps of the menu: flagsFor() decides what is allowed, and buildMessageActions()
// turns that into items in display order. The language is fixed to English so that the labels can
// be compared as text.
QStringList labels(const LocalMessage &message, const MessageActionContext &context)
{
    QStringList out;
    for (const ActionItem &item : buildMessageActions(MessageActionMenu::flagsFor(message, context), MessageTextLanguage::english)) {
        out.append(item.label());
    }
    return out;
}

} // namespace

// The message action menu: which actions each message offers, and what they do against the
// development server; and the dialog of a message still waiting for delivery.
class TestMessageActions : public QObject
{
    Q_OBJECT

    GroupPageFixture _fixture;
    // Composer, menu and clipboard are created by _openGroup(), so the first two are null in tests
    // that do not call it.
    std::unique_ptr<ComposerState> _composer;
    std::unique_ptr<MessageActionMenu> _menu;
    // Shared with the menu, so a test can read what Copy wrote without touching the system
    // clipboard.
    std::shared_ptr<InMemoryClipboard> _clipboard;
    // Taken from the fixture once the page is open, so it may be used only after _openGroup().
    qint64 _conversation = 0;

    devserver::DevServer &_server() { return _fixture.world->network.server(); }

    void _openGroup()
    {
        _fixture.startDevice();
        QVERIFY(_fixture.openPage(_fixture.createGroup(QStringLiteral("Team"))));
        _conversation = _fixture.conversation;
        _composer = std::make_unique<ComposerState>();
        _composer->setDialog(_fixture.page.get());
        _menu = std::make_unique<MessageActionMenu>();
        // The properties are set by name. A misspelled name would not fail to compile; Qt would
        // create a dynamic property, and the menu would be left without its page or composer.
        _menu->setProperty("dialog", QVariant::fromValue(_fixture.page.get()));
        _menu->setProperty("composer", QVariant::fromValue(_composer.get()));
        _clipboard = std::make_shared<InMemoryClipboard>();
        _menu->setClipboard(_clipboard);
    }

    // An own text message delivered through the server.
    LocalMessage _sent(const QString &text)
    {
        // The end of sendMessage() is not taken as delivery. The stored messages are polled until
        // the last one has exactly this text, blanks included, and only then is it read again and
        // returned with its id.
        TestAsync::run(_fixture.device->chat().sendMessage(_conversation, text));
        const auto delivered = [&] {
            const auto stored = TestAsync::run(_fixture.device->chat().getMessages(_conversation, 100));
            return !stored.isEmpty() && stored.last().textContent() == std::optional(text);
        };
        // On failure QTRY_VERIFY leaves the function with a bare return, which does not compile in
        // a function that returns a message. The lambda returning void gives it a place to return
        // from.
        [&] { QTRY_VERIFY(delivered()); }();
        return TestAsync::run(_fixture.device->chat().getMessages(_conversation, 100)).last();
    }

    // Waits until the action is done, so a test can check its effect on the next line. After
    // choose() the tests have to poll instead.
    void _run(const LocalMessage &message, MessageActionResult result) { TestAsync::run(_menu->run(message, std::move(result))); }

private Q_SLOTS:
    void cleanup()
    {
        // Qt Test calls this after each test function and each table row, also after a failure.
        // The menu and the composer were given pointers to the page, which belongs to the fixture,
        // so they are destroyed before it.
        _menu.reset();
        _composer.reset();
        _fixture.reset();
    }

    // The lists are compared whole, so both the choice of actions and their order are fixed. In
    // the group rows an incoming text offers Note and an own text offers Edit in its place.
    void actionLists_data()
    {
        QTest::addColumn<LocalMessage>("message");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("e2e");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QStringList>("expected");
        const LocalMessage incomingText({.messageId = 1, .senderUin = QStringLiteral("201"), .textContent = QStringLiteral(" hi ")});
        const LocalMessage ownText({.messageId = 2, .senderUin = actionsSelf, .textContent = QStringLiteral("mine")});
        const LocalMessage voice({.messageId = 3, .senderUin = QStringLiteral("201"), .contentType = 4, .mediaRef = QStringLiteral("m1")});
        const LocalMessage forwardedBlank({.messageId = 4, .senderUin = QStringLiteral("201"), .forwardAuthorUin = QStringLiteral("300")});
        QTest::newRow("group incoming text") << incomingText << 1 << false << false
                                             << QStringList{"Reply", "Copy Text", "Select", "Forward", "Note", "Task", "Take in work", "Pin Message", "Delete"};
        // The same own message offers Edit in the group and channel rows, which are not encrypted,
        // but not here.
        QTest::newRow("encrypted own text") << ownText << 0 << true << false
                                            << QStringList{"Reply", "Copy Text", "Select", "Forward", "Task", "Pin Message", "Delete"};
        QTest::newRow("group own text") << ownText << 1 << false << false
                                        << QStringList{"Reply", "Edit", "Copy Text", "Select", "Forward", "Task", "Take in work", "Pin Message", "Delete"};
        // A channel, type 2, lacks Note, Task and "Take in work", which the group offers for this
        // same message.
        QTest::newRow("channel incoming") << incomingText << 2 << false << false
                                          << QStringList{"Reply", "Copy Text", "Select", "Forward", "Pin Message", "Delete"};
        QTest::newRow("channel own") << ownText << 2 << false << false
                                     << QStringList{"Reply", "Edit", "Copy Text", "Select", "Forward", "Pin Message", "Delete"};
        // Without text there is nothing to copy. The voice note offers Save and Transcribe
        // instead.
        QTest::newRow("voice note") << voice << 0 << false << false
                                    << QStringList{"Reply", "Select", "Save", "Forward", "Note", "Task", "Transcribe", "Pin Message", "Delete"};
        // Inside a task conversation, type 3, Note stays, but Task and "Take in work" are missing,
        // so no task is started from within a task.
        QTest::newRow("task conversation") << incomingText << 3 << false << false
                                           << QStringList{"Reply", "Copy Text", "Select", "Forward", "Note", "Pin Message", "Delete"};
        // This message has no text, so Copy Text and "Take in work" are missing while Task stays.
        // Being pinned changes only the label of the pin action.
        QTest::newRow("pinned") << forwardedBlank << 1 << false << true
                                << QStringList{"Reply", "Select", "Forward", "Note", "Task", "Unpin Message", "Delete"};
    }

    void actionLists()
    {
        QFETCH(LocalMessage, message);
        QFETCH(int, type);
        QFETCH(bool, e2e);
        QFETCH(bool, pinned);
        // QTEST compares with the named column of the table, which is why "expected" is not
        // fetched above.
        QTEST(labels(message, {.selfUin = actionsSelf, .conversation = conversation(type, e2e), .pinned = pinned}), "expected");
    }

    // The user's own message may be deleted for everyone. Someone else's needs role 1 or 2 in a
    // group or channel, and an unknown role counts as no permission.
    void deleteForEveryone_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("role"); // -1: unknown
        QTest::addColumn<bool>("allowed");
        QTest::newRow("own, private") << actionsSelf << 0 << -1 << true;
        QTest::newRow("other, private") << "200" << 0 << -1 << false;
        QTest::newRow("other, group member") << "200" << 1 << 0 << false;
        QTest::newRow("other, group admin") << "200" << 1 << 1 << true;
        QTest::newRow("other, channel owner") << "200" << 2 << 2 << true;
        QTest::newRow("other, group, role unknown") << "200" << 1 << -1 << false;
    }

    void deleteForEveryone()
    {
        QFETCH(QString, sender);
        QFETCH(int, type);
        QFETCH(int, role);
        const LocalMessage message({.messageId = 1, .senderUin = sender});
        // The column is a plain int, so -1 stands for a missing role and is turned back into an
        // empty optional here.
        QTEST(MessageActionMenu::canDeleteForEveryone(message, actionsSelf, conversation(type),
                                                      role < 0 ? std::nullopt : std::optional(role)),
              "allowed");
    }

    void replyEditAndCopy()
    {
        _openGroup();
        // The blanks are stored with the message, since _sent() compares the exact text. That
        // "Ship it" comes out below is therefore the work of Edit and Copy.
        const LocalMessage message = _sent(QStringLiteral("  Ship it  "));
        _run(message, MessageActionResult::ofAction(MessageAction::Reply));
        QCOMPARE(_composer->replyTarget()->messageId(), message.messageId());
        _run(message, MessageActionResult::ofAction(MessageAction::Edit));
        // A reply and an edit exclude each other: starting the edit has to drop the reply target
        // set just before.
        QVERIFY(!_composer->replyTarget());
        QCOMPARE(_composer->text(), QStringLiteral("Ship it"));
        // The spy starts only now, so the first notice it records is the one from Copy.
        QSignalSpy notices(_menu.get(), &MessageActionMenu::notice);
        _run(message, MessageActionResult::ofAction(MessageAction::Copy));
        QCOMPARE(_clipboard->text(), QStringLiteral("Ship it"));
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Copied"));
    }

    // An action chosen by its value runs as from the overlay, and only when the overlay offers it.
    void chosenActionsRunOnlyWhenOffered()
    {
        _openGroup();
        const LocalMessage message = _sent(QStringLiteral("Ship it"));
        // choose() gets only an id, so the page has to know the message first. Otherwise the Save
        // below could be ignored merely because the message was not found.
        QTRY_VERIFY(_fixture.page->window().resolve(message.messageId()));
        QSignalSpy saves(_menu.get(), &MessageActionMenu::saveRequested);
        QSignalSpy notices(_menu.get(), &MessageActionMenu::notice);
        // Two different reasons for doing nothing: a text message offers no Save, and the id
        // raised by 1000 belongs to no message here.
        _menu->choose(message.messageId(), MessageAction::Save);
        _menu->choose(message.messageId() + 1000, MessageAction::Reply);
        // That nothing happens cannot be polled for, so the test allows 50 ms for a late signal
        // before it checks.
        QTest::qWait(50);
        QCOMPARE(saves.size() + notices.size(), 0);
        QVERIFY(!_composer->replyTarget());

        _menu->choose(message.messageId(), MessageAction::Reply);
        QTRY_COMPARE(_composer->replyTarget()->messageId(), message.messageId());
        _menu->choose(message.messageId(), MessageAction::Edit);
        QTRY_VERIFY(_composer->editing());
        QCOMPARE(_composer->text(), QStringLiteral("Ship it"));
    }

    void pinReactAndTakeInWork()
    {
        _openGroup();
        // 81 characters are one more than a task title keeps. The title below is the first 80
        // followed by "...".
        const LocalMessage message = _sent(QString(81, u'x'));
        QSignalSpy notices(_menu.get(), &MessageActionMenu::notice);
        _run(message, MessageActionResult::ofAction(MessageAction::Pin));
        QVERIFY(_fixture.device->chat().isMessagePinned(_conversation, message.messageId()));
        // Pin is a switch: the same action on a pinned message unpins it.
        _run(message, MessageActionResult::ofAction(MessageAction::Pin));
        QVERIFY(!_fixture.device->chat().isMessagePinned(_conversation, message.messageId()));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(0).first().toString(), QStringLiteral("Message pinned."));
        QCOMPARE(notices.at(1).first().toString(), QStringLiteral("Message unpinned."));

        _run(message, MessageActionResult::ofReaction(QStringLiteral("👍")));
        // This checks that exactly one reaction request reached the server, not how the reaction
        // is shown.
        QCOMPARE(_server().frameCount(RequestType::updateReaction), 1);

        _run(message, MessageActionResult::ofAction(MessageAction::TakeTask));
        const auto tasks = TestAsync::run(_fixture.device->chat().getTaskConversations(_conversation));
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().title(), std::optional(QString(80, u'x') + "..."));
        QCOMPARE(tasks.first().taskAssigneeUin(), std::optional(_fixture.device->uin()));
        // The task is created and assigned to the user in one action, so its status is 2 straight
        // away.
        QCOMPARE(tasks.first().taskStatus(), std::optional(2));
        // The count is still two: the reaction and taking the task gave no notice.
        QCOMPARE(notices.size(), 2);
    }

    void deleteAsksThenDeletes()
    {
        _openGroup();
        const LocalMessage message = _sent(QStringLiteral("oops"));
        QSignalSpy asked(_menu.get(), &MessageActionMenu::deleteRequested);
        // The action itself deletes nothing. It only emits the question, and the deletion waits
        // for deleteMessage() below.
        _run(message, MessageActionResult::ofAction(MessageAction::Delete));
        QCOMPARE(asked.size(), 1);
        // The signal's arguments are read by position, so these indexes have to follow any change
        // in its parameter list.
        QCOMPARE(asked.first().at(2).toString(), QStringLiteral("Delete this message?"));
        QCOMPARE(asked.first().at(6).toBool(), true);
        _menu->deleteMessage(message.messageId(), 1);
        QTRY_VERIFY(TestAsync::run(_fixture.device->chat().getMessages(_conversation, 100)).isEmpty());
        QCOMPARE(_server().frameCount(RequestType::deleteMessages), 1);
    }

    // A saved copy is the whole file where the user chose, and the notice names its folder; a place
    // that cannot be written is told instead.
    void aSavedCopyTellsItsFolder()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("report.pdf"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 report");
        // Closing writes out what is still buffered. The saver opens the file by its path and
        // would otherwise find it empty or cut short.
        file.close();
        // The folder is created here because the saver does not do it: the later target inside
        // "missing" fails for want of its folder.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Saved")));
        AttachmentSaver saver;
        QSignalSpy notices(&saver, &AttachmentSaver::notice);
        const QString target = dir.filePath(QStringLiteral("Saved/copy.pdf"));
        QVERIFY(saver.saveTo(source, QUrl::fromLocalFile(target)));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("%PDF-1.4 report"));
        QCOMPARE(notices.size(), 1);
        // The notice shows the folder without the file name and with the platform's own
        // separators, for example backslashes on Windows.
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Saved in ") + QDir::toNativeSeparators(dir.filePath(QStringLiteral("Saved"))));

        QVERIFY(!saver.saveTo(source, QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing/copy.pdf")))));
        QCOMPARE(notices.size(), 2);
        // The wording of the failure is left open; it only must not read like a success.
        QVERIFY(!notices.last().first().toString().startsWith(QStringLiteral("Saved in")));
    }

    // Dismissing keeps the waiting message; "Delete" discards it.
    void aPendingMessageIsKeptUntilDeleted()
    {
        _openGroup();
        _fixture.world->network.cutOff(*_fixture.device);
        // The connection has to be seen as lost before the message is sent. Otherwise it could
        // still be delivered and would not stay in the outbox.
        QTRY_COMPARE(_fixture.device->chat().connectionState(), ChatConnectionState::reconnecting);
        TestAsync::run(_fixture.device->chat().sendMessage(_conversation, QStringLiteral("later")));
        QTRY_COMPARE(_fixture.page->window().outbox().size(), 1);
        // A waiting message is addressed by a view id derived from its client message id, and the
        // dialog is opened with that id.
        const qint64 viewId = OutboxMessageView::idFor(_fixture.page->window().outbox().first().clientMessageId());

        PendingOutboxDialogViewModel dialog;
        dialog.setProperty("dialog", QVariant::fromValue(_fixture.page.get()));
        // An id that matches no waiting message opens nothing, and the call reports it by
        // returning false.
        QVERIFY(!dialog.open(12345));
        QVERIFY(dialog.open(viewId));
        QCOMPARE(dialog.deleteText(), QStringLiteral("Delete"));
        dialog.dismiss();
        QVERIFY(!dialog.shown());
        QCOMPARE(TestAsync::run(_fixture.device->chat().getPendingOutboxMessages(_conversation)).size(), 1);
        QVERIFY(dialog.open(viewId));
        dialog.discard();
        // discard() is not awaited, so its effect is polled in both places: first in the stored
        // outbox, then in the page, which has to drop the row as well.
        QTRY_VERIFY(TestAsync::run(_fixture.device->chat().getPendingOutboxMessages(_conversation)).isEmpty());
        QTRY_COMPARE(_fixture.page->window().outbox().size(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
