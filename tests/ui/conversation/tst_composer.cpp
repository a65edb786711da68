/*
 * Makes the calls a text field, menu or drop area would make on the composer, and judges the
 * result by its state, the messages in the device's store and the number of request frames the
 * server received. Every test gets a new device, group, page and composer, built in that order and
 * released in reverse because each uses the one before. Sends finish after the call returns, so
 * their results are polled for, while a request that must not go out is checked after pending
 * events have run. Typing tests move a fake clock and never wait in real time.
 */
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "remote/DesktopClipboardService.h"
#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"
#include "settings/StoragePaths.h"
#include "GroupPageFixture.h"
#include "support/InMemoryClipboard.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/DialogScreenViewModel.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using devserver::ServerConversation;

namespace {

// Encodes a real picture, so code that decodes the clipboard's bytes accepts it. Writing to a
// buffer leaves no file suffix to choose a format from, hence the explicit "PNG".
QByteArray pngBytes()
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The composer over a real chat service and the development server: sending, replying, editing,
// task drafts, typing announcements, keys and attachments.
class TestComposer : public QObject
{
    Q_OBJECT

    GroupPageFixture _fixture;
    // Held by pointer so that a test can destroy it in mid-operation. It refers to the fixture's
    // page, so it is reset before the fixture.
    std::unique_ptr<ComposerState> _composer;
    // Shared with the composer, so a test can change the clipboard after the composer was set up.
    std::shared_ptr<InMemoryClipboard> _clipboard;
    // Lives as long as the test object, so files stay in place from one test to the next; the
    // tests use different names.
    QTemporaryDir _files;
    qint64 _conversation = 0;

    devserver::DevServer &_server() { return _fixture.world->network.server(); }

    void _openComposer()
    {
        _composer = std::make_unique<ComposerState>();
        _clipboard = std::make_shared<InMemoryClipboard>();
        // The text clipboard and the image service both read the same in-memory clipboard, so a
        // test can offer text and a picture at once.
        _composer->setClipboards(_clipboard, std::make_shared<DesktopClipboardService>(_clipboard->channel()));
        _composer->setDialog(_fixture.page.get());
    }

    // Puts the message straight into the device's store as a page of history, without the server
    // ever receiving it. That allows messages from any sender with a chosen id, which also serves
    // as the sequence number.
    LocalMessage _storeMessage(qint64 id, const QString &sender, const QString &text)
    {
        const LocalMessage message({.messageId = id, .conversationId = _conversation, .seq = id, .senderUin = sender,
                                    .textContent = text, .createdAtMs = _fixture.world->fake.clock.nowMs()});
        TestAsync::run(_fixture.device->store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = message})}), _fixture.device->uin()));
        return message;
    }

    // Blocks until the store has answered, and returns at most 100 messages, oldest first, so
    // last() is the newest.
    QList<LocalMessage> _stored() { return TestAsync::run(_fixture.device->chat().getMessages(_conversation, 100)); }

    QString _file(const QString &name, const QByteArray &bytes)
    {
        const QString path = _files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            // QVERIFY returns without a value and cannot be used in a function that returns a
            // path, so a failed write stops the whole run.
            qFatal("cannot write the test file");
        }
        return path;
    }

private Q_SLOTS:
    void init()
    {
        _fixture.startDevice();
        QVERIFY(_fixture.openPage(_fixture.createGroup(QStringLiteral("Team"))));
        _conversation = _fixture.conversation;
        _openComposer();
    }

    void cleanup()
    {
        // The composer points to the page, so it goes before the fixture that owns the page.
        _composer.reset();
        _fixture.reset();
    }

    // "handled" tells whether the composer took the key or leaves it to the caller, and "sent" how
    // many messages result. The two are separate: Enter on blanks is taken, so it adds no line,
    // yet sends nothing, while Shift+Enter is left to the caller.
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("sent");
        QTest::newRow("enter") << "hello" << int(Qt::Key_Return) << 0 << true << 1;
        QTest::newRow("keypad enter") << "hello" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
        QTest::newRow("shift enter") << "hello" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << 0;
        QTest::newRow("enter on blanks") << "   " << int(Qt::Key_Return) << 0 << true << 0;
        QTest::newRow("other key") << "hello" << int(Qt::Key_A) << 0 << false << 0;
    }

    void keys()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, sent);
        // The composer learns the field's content from this call, so it has to come before the
        // key.
        _composer->edited(text);
        // QTEST compares with the "handled" column itself, which is why that column is not fetched
        // above. The two -1 values mean that no selection is given.
        QTEST(_composer->handleKey(key, modifiers, -1, -1), "handled");
        if (sent) {
            QTRY_COMPARE(_stored().size(), sent);
            QCOMPARE(_stored().first().textContent(), std::optional<QString>(text));
            QCOMPARE(_composer->text(), QString());
        } else {
            // Lets a send that was wrongly queued run, so that the zero below means something.
            QCoreApplication::processEvents();
            QCOMPARE(_server().frameCount(RequestType::sendMessage), 0);
        }
    }

    void aReplyGoesWithItsTargetAndClears()
    {
        // Sent through the service, so the reply target is a message the server knows, with the id
        // it assigned.
        TestAsync::run(_fixture.device->chat().sendMessage(_conversation, QStringLiteral("Lunch?\nAt noon")));
        QTRY_COMPARE(_stored().size(), 1);
        const LocalMessage target = _stored().first();
        _composer->startReply(target);
        QVERIFY(_composer->bannerShown());
        QCOMPARE(_composer->bannerHeading(), QStringLiteral("Replying to"));
        QCOMPARE(_composer->bannerSender(), QStringLiteral("Me"));
        // The banner has a single line, so the line break in the target is shown as a space.
        QCOMPARE(_composer->bannerSnippet(), QStringLiteral("Lunch? At noon"));
        _composer->edited(QStringLiteral("  Yes  "));
        _composer->send();
        QTRY_COMPARE(_stored().size(), 2);
        QCOMPARE(_stored().last().textContent(), std::optional<QString>(QStringLiteral("Yes")));
        QCOMPARE(_stored().last().replyTo(), std::optional<qint64>(target.messageId()));
        // The target is cleared so that the next message does not become a reply as well.
        QVERIFY(!_composer->replyTarget());
        QTRY_VERIFY(!_composer->sending());
    }

    // A send that fails gives the text and its reply target back instead of losing them.
    void aFailedSendPutsTheTextAndReplyBack()
    {
        const LocalMessage target = _storeMessage(5001, QStringLiteral("201"), QStringLiteral("Lunch?"));
        _composer->startReply(target);
        _composer->edited(QStringLiteral("Yes"));
        QSignalSpy notices(_composer.get(), &ComposerState::notice);
        QSignalSpy replaced(_composer.get(), &ComposerState::textReplaced);
        // Shuts the chat service down under the composer, which makes the following send fail.
        TestAsync::run(_fixture.device->chat().dispose());
        _composer->send();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(_composer->text(), QStringLiteral("Yes"));
        // The signal carries the text to put back and the cursor position: 3 is the end of "Yes".
        QCOMPARE(replaced.last(), (QVariantList{QStringLiteral("Yes"), 3}));
        QVERIFY(_composer->replyTarget());
        QCOMPARE(_composer->replyTarget()->messageId(), qint64(5001));
        QVERIFY(!_composer->sending());
    }

    // Both sides are compared after trimming: " Draft " opens as "Draft", and "Draft  " trims to
    // the same. Sending then just leaves edit mode and empties the field, with no request.
    void anUnchangedEditSendsNothing()
    {
        const LocalMessage own = _storeMessage(5001, _fixture.device->uin(), QStringLiteral(" Draft "));
        _composer->startEdit(own);
        QCOMPARE(_composer->text(), QStringLiteral("Draft"));
        QCOMPARE(_composer->hint(), QStringLiteral("Edit"));
        _composer->edited(QStringLiteral("Draft  "));
        _composer->send();
        QCoreApplication::processEvents();
        QCOMPARE(_server().frameCount(RequestType::editMessage), 0);
        QVERIFY(!_composer->editing());
        QCOMPARE(_composer->text(), QString());
    }

    void aFailedEditRestoresItsText()
    {
        const LocalMessage own = _storeMessage(5001, _fixture.device->uin(), QStringLiteral("Draft"));
        // The server will answer the edit with an error. The notice checked below is the
        // application's own wording for it, not the server's "Not yours.".
        _server().scriptError(RequestType::editMessage, FrameType::error, 12, QStringLiteral("Not yours."));
        _composer->startEdit(own);
        _composer->edited(QStringLiteral("Final  "));
        QSignalSpy notices(_composer.get(), &ComposerState::notice);
        _composer->send();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Permission denied."));
        // The trimmed text is what comes back, and edit mode stays on so the user can try again.
        QCOMPARE(_composer->text(), QStringLiteral("Final"));
        QVERIFY(_composer->editing());
        QVERIFY(!_composer->sending());
    }

    // Typing is announced at once and every 3 s while edits keep coming; 5 s without an edit, a
    // lost focus or a blank field end it, and the next edit starts again.
    void typingFollowsTheEdits()
    {
        // Counts what has reached the server. Frames still cross a real connection although the
        // clock is fake, so each expected count is polled for.
        const auto starts = [this] { return _server().frameCount(RequestType::typingStart); };
        const auto stops = [this] { return _server().frameCount(RequestType::typingStop); };
        _composer->edited(QStringLiteral("h"));
        QTRY_COMPARE(starts(), 1);
        _fixture.world->fake.clock.advance(3s);
        QTRY_COMPARE(starts(), 2);
        _composer->edited(QStringLiteral("he")); // at 3 s: the pause now ends at 8 s
        // Reaches 6 s, where the repeated announcement is due. The first edit's pause would have
        // ended at 5 s, so a third start without a stop shows that the second edit extended it.
        _fixture.world->fake.clock.advance(3s);
        QTRY_COMPARE(starts(), 3);
        // Reaches 8 s, five seconds after the edit at 3 s, so the pause ends here.
        _fixture.world->fake.clock.advance(2s);
        QTRY_COMPARE(stops(), 1);
        // After the stop neither timer may go on: 30 s more must add no start and no second stop.
        _fixture.world->fake.clock.advance(30s);
        QCoreApplication::processEvents();
        QCOMPARE(starts(), 3);
        QCOMPARE(stops(), 1);

        _composer->edited(QStringLiteral("hel"));
        QTRY_COMPARE(starts(), 4);
        // This is the lost-focus path; it ends typing without the clock moving.
        _composer->typingPaused();
        QTRY_COMPARE(stops(), 2);
        _composer->edited(QStringLiteral("hell"));
        QTRY_COMPARE(starts(), 5);
        _composer->edited(QStringLiteral("  "));
        QTRY_COMPARE(stops(), 3);
        _fixture.world->fake.clock.advance(10s);
        QCoreApplication::processEvents();
        QCOMPARE(starts(), 5);
    }

    void aTaskDraftCreatesATask_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("mine");
        QTest::newRow("open to claim") << "  /task Buy milk " << "Buy milk" << false;
        QTest::newRow("for me") << "/task @me Buy milk" << "Buy milk" << true;
    }

    void aTaskDraftCreatesATask()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(bool, mine);
        _composer->edited(text);
        QVERIFY(_composer->taskDraftShown());
        // The label is the same in both cases: "@me" in the text does not change it, but decides
        // the assignee of the created task, checked at the end.
        QCOMPARE(_composer->assigneeLabel(), QStringLiteral("Open to claim"));
        _composer->send();
        QTRY_COMPARE(_server().frameCount(RequestType::createTask), 1);
        QTRY_VERIFY(!_composer->taskDraftShown());
        QCOMPARE(_composer->text(), QString());
        const auto tasks = TestAsync::run(_fixture.device->chat().getTaskConversations(_conversation));
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().title(), std::optional<QString>(title));
        QCOMPARE(tasks.first().taskAssigneeUin(), mine ? std::optional<QString>(_fixture.device->uin()) : std::nullopt);
        // The command must not also appear in the group as an ordinary message.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 0);
    }

    void aTaskWithoutTitleCreatesNothing()
    {
        _composer->edited(QStringLiteral("/task"));
        QVERIFY(_composer->taskDraftShown());
        QCOMPARE(_composer->hint(), QStringLiteral("Type the task title after /task"));
        // The key is taken even though there is no title, so Enter neither creates a task nor
        // reaches the field.
        QVERIFY(_composer->handleKey(Qt::Key_Return, 0, -1, -1));
        QCoreApplication::processEvents();
        QCOMPARE(_server().frameCount(RequestType::createTask), 0);
        _composer->closeTaskDraft();
        QVERIFY(!_composer->taskDraftShown());
        QCOMPARE(_composer->text(), QString());
    }

    // Drops a folder, a file, a path that does not exist and a second file. The two unusable
    // entries are passed over without stopping the rest, so exactly two messages are stored.
    void droppedFilesGoInOrderAndFoldersAreSkipped()
    {
        QDir(_files.path()).mkdir(QStringLiteral("folder"));
        const QString first = _file(QStringLiteral("first.txt"), "one");
        const QString second = _file(QStringLiteral("second.pdf"), "two");
        _composer->setDropHover(true);
        _composer->drop({QUrl::fromLocalFile(_files.filePath(QStringLiteral("folder"))), QUrl::fromLocalFile(first),
                         QUrl::fromLocalFile(_files.filePath(QStringLiteral("missing.txt"))), QUrl::fromLocalFile(second)});
        QVERIFY(!_composer->dropHover());
        QTRY_COMPARE_WITH_TIMEOUT(_stored().size(), 2, 20'000);
        QCOMPARE(_stored().at(0).contentType(), 3);
        QCOMPARE(_stored().at(1).contentType(), 3);
        // Sequence numbers follow the order of the drop, so the first file was sent before the
        // second.
        QVERIFY(_stored().at(0).seq() < _stored().at(1).seq());
        const auto first_ = TestAsync::run(_fixture.device->chat().getMediaEntry(_stored().at(0).mediaRef().value_or(QString())));
        QVERIFY(first_);
        QCOMPARE(first_->fileName(), std::optional<QString>(QStringLiteral("first.txt")));
        QTRY_VERIFY(!_composer->sending());
    }

    void aDroppedGifIsRefusedWithItsText()
    {
        const QString gif = _file(QStringLiteral("anim.gif"), "GIF89a");
        QSignalSpy notices(_composer.get(), &ComposerState::notice);
        _composer->drop({QUrl::fromLocalFile(gif)});
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Only JPEG, PNG, and WEBP images are supported."));
        // A dropped file belongs to the user and must survive the refusal, unlike the staged
        // copies made for pasted pictures.
        QVERIFY(QFileInfo::exists(gif));
        QTRY_VERIFY(!_composer->sending());
    }

    void ctrlVWithASelectionPastesText()
    {
        // The clipboard offers both a picture and text; the selection is what makes the text win.
        _clipboard->setImagePng(pngBytes());
        _clipboard->setText(QStringLiteral("world"));
        _composer->edited(QStringLiteral("hello there"));
        QSignalSpy replaced(_composer.get(), &ComposerState::textReplaced);
        // Positions 11 and 6 enclose "there" in "hello there", given with the larger one first.
        // Replacing it with "world" gives "hello world" and leaves the cursor at 11, after the
        // inserted text.
        QVERIFY(_composer->handleKey(Qt::Key_V, Qt::ControlModifier, 11, 6));
        QTRY_COMPARE(replaced.size(), 1);
        QCOMPARE(_composer->text(), QStringLiteral("hello world"));
        QCOMPARE(replaced.first(), (QVariantList{QStringLiteral("hello world"), 11}));
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 0);
    }

    // The pasted image takes the composer's text as its caption, and its staged copy is gone once
    // the send returned.
    void aPastedImageTakesTheTextAsCaption()
    {
        _clipboard->setImagePng(pngBytes());
        _composer->edited(QStringLiteral("  the chart  "));
        // Equal positions mean a cursor without a selection, so the picture is pasted. The Meta
        // modifier works here as Control does in the other paste tests.
        QVERIFY(_composer->handleKey(Qt::Key_V, Qt::MetaModifier, 3, 3));
        QTRY_COMPARE_WITH_TIMEOUT(_stored().size(), 1, 20'000);
        QCOMPARE(_stored().first().contentType(), 1);
        QCOMPARE(_stored().first().textContent(), std::optional<QString>(QStringLiteral("the chart")));
        QCOMPARE(_composer->text(), QString());
        QTRY_VERIFY(!_composer->sending());
        const QString staging = QDir(TestAsync::run(StoragePaths::appDataRootDirectory())).filePath(QStringLiteral("clipboard-staging"));
        // A staging directory that was never created also lists as empty, so this checks that no
        // copy is left, not that one was made.
        QCOMPARE(QDir(staging).entryList(QDir::Files), QStringList());
    }

    // The page closes while the host reads the clipboard's picture: nothing is staged, for nobody
    // would send the copy or remove it.
    void aPageClosedWhileTheClipboardIsReadStagesNothing_data()
    {
        QTest::addColumn<bool>("fromTheMenu");
        QTest::newRow("menu") << true;
        QTest::newRow("ctrl+v") << false;
    }

    void aPageClosedWhileTheClipboardIsReadStagesNothing()
    {
        QFETCH(bool, fromTheMenu);
        // Stands in for the host and destroys the composer while it is being asked for the
        // picture, then still returns valid bytes. The composer's code therefore resumes with a
        // picture in hand but its object gone.
        const auto channel = std::make_shared<HostMethodChannel>(
            DesktopHostChannels::clipboardName, [this](const QString &method, const QVariant &) -> QVariant {
                if (method != QLatin1String("getClipboardImagePng")) {
                    HostMethodChannel::notImplemented(DesktopHostChannels::clipboardName, method);
                }
                _composer.reset();
                return pngBytes();
            });
        const auto images = std::make_shared<DesktopClipboardService>(channel);
        _composer->setClipboards(_clipboard, images);
        if (fromTheMenu) {
            _composer->pasteImage();
        } else {
            _composer->handleKey(Qt::Key_V, Qt::ControlModifier, -1, -1);
        }
        // The composer can only be gone if the host was asked, so this proves that the paste got
        // as far as reading the picture.
        QVERIFY(!_composer);
        bool drained = false;
        // Queued events of a thread run in order, so once this one has run, whatever the paste had
        // queued before it has run too. The checks below then see the final state.
        QMetaObject::invokeMethod(this, [&drained] { drained = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(drained);
        const QString staging = QDir(TestAsync::run(StoragePaths::appDataRootDirectory())).filePath(QStringLiteral("clipboard-staging"));
        QCOMPARE(QDir(staging).entryList(QDir::Files), QStringList());
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 0);
    }

    void theMenuPasteWithoutAnImageSaysSo()
    {
        QSignalSpy notices(_composer.get(), &ComposerState::notice);
        // The clipboard is empty here. An explicit menu choice has to be answered with a notice
        // instead of silently doing nothing.
        _composer->pasteImage();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Couldn't load the image."));
    }
};

TALVO_TEST_GUILESS_MAIN(TestComposer)
#include "tst_composer.moc"
