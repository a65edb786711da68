#include "../message/FakeMessageMediaSource.h"
#include "HistoryGapFixture.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "platform/LocalFileOpener.h"
#include "db/LocalStoredMessageInsert.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TaskRequests.h"
#include "server/RequestReader.h"
#include "server/ServerConnection.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/OutboxMessageView.h"
#include "ui/conversation/PendingOutboxDialogViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The page's view-model over a real chat service and the development server: what it reads, what
// it asks the server, and how it behaves offline.
class TestDialogScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<ChatSessionHandle> _handle;
    std::unique_ptr<ChatTestPeer> _owner;
    qint64 _conversation = 0;

    devserver::DevServer &_server() { return _world->network.server(); }

    // The user's own notes from seq `from` to `count`, stored as arrivals are, oldest first: nothing
    // between them counts as missed.
    void _store(int count, int from = 1)
    {
        QList<LocalStoredMessageInsert> page;
        const qint64 base = _world->fake.clock.nowMs() - 3'600'000;
        for (int seq = from; seq <= count; ++seq) {
            page.append(LocalStoredMessageInsert({.message = LocalMessage({.messageId = 10'000 + seq,
                                                                           .conversationId = _conversation,
                                                                           .seq = seq,
                                                                           .senderUin = _device->uin(),
                                                                           .textContent = QStringLiteral("note %1").arg(seq),
                                                                           .createdAtMs = base + seq * 1000})}));
        }
        TestAsync::run(_device->store().storeArrivedMessages(page, _device->uin()));
    }

    std::unique_ptr<DialogScreenViewModel> _open()
    {
        auto page = std::make_unique<DialogScreenViewModel>();
        page->setProperty("chat", QVariant::fromValue(_handle.get()));
        page->setProperty("conversationId", _conversation);
        page->setProperty("title", QStringLiteral("Notes"));
        page->setProperty("selfUin", _device->uin());
        page->start();
        return page;
    }

    void _goOffline()
    {
        QVERIFY(!_server().connectionsOf(_device->uin().toLongLong()).isEmpty());
        _world->network.cutOff(*_device);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
    }

    // Back online: the next scheduled reconnect goes through (one refused just before may have
    // armed a later one), and its sync runs.
    void _goOnline()
    {
        _world->network.refuseConnections(false);
        QVERIFY(QTest::qWaitFor([this] {
            _world->fake.clock.advance(1s);
            return _device->chat().connectionState() == ChatConnectionState::connected;
        }));
        QVERIFY(_device->waitForSync());
    }

    int _messageCount(const DialogScreenViewModel &page) { return int(page.window().messages().size()); }

    // A device whose chat service never fills gaps by itself: what a page shows of a gap is the
    // page's own doing.
    void _startWithoutBackgroundFill()
    {
        _handle.reset();
        _device = _world->network.chatDevice(_world->network.createAccount(QStringLiteral("Reader")),
                                             ChatTestDevice::Options{.gapFillPagesPerRound = 0});
        _device->initialize();
        QVERIFY(_device->waitForSync());
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
    }

    // A group whose owner wrote `count` messages (seqs 1 to count), held here as by a device that
    // was away: the first `kept` and the newest, with the gap between them recorded.
    void _groupWithGap(int count, int kept)
    {
        _owner = _world->network.peer(_world->network.createAccount(QStringLiteral("Owner")));
        _conversation = _owner->createGroup(QStringLiteral("Team"), {_device->uin().toLongLong()});
        for (int i = 1; i <= count; ++i) {
            _owner->sendPlainText(_conversation, QStringLiteral("m%1").arg(i));
        }
        QVERIFY(HistoryGapFixture::openGap(*_device, _conversation, count, kept));
    }

    // The history oldest first: each message row as its seq, the loading row as "gap".
    static QStringList _shape(DialogScreenViewModel &page)
    {
        QStringList words;
        const auto &rows = page.history()->rows();
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            if (row->kind == int(DialogHistoryEntryKind::gapLoading)) {
                words << QStringLiteral("gap");
            } else if (const auto message = row->kind == int(DialogHistoryEntryKind::message)
                                                 ? page.window().resolve(row->messageId)
                                                 : std::nullopt) {
                words << QString::number(message->seq());
            }
        }
        return words;
    }
    static QStringList _seqs(int from, int to)
    {
        QStringList words;
        for (int seq = from; seq <= to; ++seq) {
            words << QString::number(seq);
        }
        return words;
    }

    // Another account, named, with its keys out, and the private conversation with it opened here;
    // none when it did not become a contact.
    qint64 _privateWith(std::unique_ptr<ChatTestPeer> &peer, const QString &name)
    {
        peer = _world->network.peer(_world->network.createAccount(name));
        peer->publishKeys();
        peer->updateProfile(name);
        const qint64 id = TestAsync::run(_device->chat().startPm(peer->uin().toLongLong())).conversationId;
        const QString uin = peer->uin();
        const bool contact = QTest::qWaitFor([&] { return TestAsync::run(_device->chat().getContact(uin)).has_value(); });
        return contact ? id : 0;
    }

    static const HistoryRow *_row(DialogScreenViewModel &page, const QString &key)
    {
        const int index = page.history()->indexOfKey(key);
        return index < 0 ? nullptr : &page.history()->rows().at(index);
    }

    // The marks of the page's outbox rows, oldest first: "clock" while waiting, "!" once failed.
    static QStringList _outboxMarks(DialogScreenViewModel &page)
    {
        QStringList marks;
        for (const OutboxMessage &pending : page.window().outbox()) {
            const HistoryRow *row = _row(page, QStringLiteral("msg-%1").arg(OutboxMessageView::idFor(pending.clientMessageId())));
            if (!row) {
                marks.append(QStringLiteral("none"));
                continue;
            }
            const auto &bubble = row->bubble.fields();
            marks.append(bubble.isFailed ? QStringLiteral("!") : bubble.isPending ? QStringLiteral("clock") : QStringLiteral("sent"));
        }
        return marks;
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
        _conversation = TestAsync::run(_device->chat().startSavedMessages()).conversationId;
    }

    void cleanup()
    {
        _owner.reset();
        _handle.reset();
        _device.reset();
        _world.reset();
    }

    void storedMessagesShowAtOnce()
    {
        _store(30);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 30);
        QVERIFY(page->history()->rowCount() >= 31); // the messages and their day
        QCOMPARE(page->history()->rows().first().key, QStringLiteral("msg-10030"));
        QCOMPARE(page->headerTitle(), QStringLiteral("Saved Messages"));
    }

    // Where the stored history has a gap among its newest messages, the page never shows the older
    // stored ones right after it as if nothing lay between: the loading row stands there until the
    // stretch has come from the server, and scrolling up fills the rest.
    void aGapInTheStoredHistoryNeverShowsAsAJump()
    {
        _startWithoutBackgroundFill();
        _groupWithGap(80, 3);
        QList<QStringList> shown;
        const auto page = _open();
        connect(page.get(), &DialogScreenViewModel::changed, this, [&] { shown.append(_shape(*page)); });
        QTRY_COMPARE(_messageCount(*page), 50);
        // Scrolled to the top and held there, as a person does while older messages come in.
        QTRY_VERIFY((page->reportViewport(3000, 0, 0, 10), _messageCount(*page) == 80));
        const auto first = std::find_if(shown.cbegin(), shown.cend(), [](const QStringList &words) { return !words.isEmpty(); });
        QVERIFY(first != shown.cend());
        QCOMPARE(*first, QStringList({"1", "2", "3", "gap", "80"}));
        for (const QStringList &words : std::as_const(shown)) {
            for (qsizetype i = 1; i < words.size(); ++i) {
                const QString &before = words.at(i - 1);
                const QString &word = words.at(i);
                QVERIFY2(word == QStringLiteral("gap") || before == QStringLiteral("gap")
                             || word.toLongLong() == before.toLongLong() + 1,
                         qPrintable(words.join(QLatin1Char(' '))));
            }
        }
        QCOMPARE(_shape(*page), _seqs(1, 80));
        QVERIFY(TestAsync::run(_device->store().getHistoryGaps()).isEmpty());
    }

    // Opening a conversation right after the device came back: what is stored shows at once, with
    // the loading row where the gap lies, while the server takes its time; the filled rows take the
    // row's place when it answers, and a broken connection takes the row away instead.
    void aGapAmongTheNewestShowsWhatIsStoredWhileTheServerWaits_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("the server answers") << true;
        QTest::newRow("the connection breaks") << false;
    }
    void aGapAmongTheNewestShowsWhatIsStoredWhileTheServerWaits()
    {
        QFETCH(bool, answered);
        _startWithoutBackgroundFill();
        _groupWithGap(30, 10);
        HistoryGapFixture::HeldHistory held(_server());
        const auto page = _open();
        const QStringList waiting = _seqs(1, 10) << QStringLiteral("gap") << QStringLiteral("30");
        QTRY_COMPARE(_shape(*page), waiting);
        QTRY_VERIFY(held.waiting());
        QCOMPARE(_shape(*page), waiting);
        if (answered) {
            held.answer();
            QTRY_COMPARE(_shape(*page), _seqs(1, 30));
            QVERIFY(TestAsync::run(_device->store().getHistoryGaps()).isEmpty());
        } else {
            _world->network.cutOff(*_device);
            QTRY_COMPARE(_shape(*page), _seqs(1, 10) << QStringLiteral("30"));
            QCOMPARE(TestAsync::run(_device->store().getHistoryGaps()).size(), 1);
        }
    }

    // While the server takes its time over the newest page, what the user writes shows at once.
    void aMessageWrittenWhileTheServerWaitsShowsAtOnce()
    {
        _store(30);
        HistoryGapFixture::HeldHistory held(_server());
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 30);
        QTRY_VERIFY(held.waiting());
        TestAsync::run(_device->chat().sendMessage(_conversation, QStringLiteral("on my way")));
        QTRY_COMPARE(page->window().outbox().size(), 1);
        QVERIFY(held.waiting());
    }

    // Offline the stored rows show as they are: no loading row waits there for a server out of
    // reach (the chat service fills the gap after the reconnect, and the page reloads then).
    void offlineAGapShowsNoLoadingRow()
    {
        _startWithoutBackgroundFill();
        _groupWithGap(30, 10);
        _goOffline();
        const auto page = _open();
        bool loadingShown = false;
        connect(page.get(), &DialogScreenViewModel::changed, this,
                [&] { loadingShown = loadingShown || page->history()->indexOfKey(QStringLiteral("gap")) >= 0; });
        QTRY_COMPARE(_shape(*page), _seqs(1, 10) << QStringLiteral("30"));
        QVERIFY(!loadingShown);
    }

    void olderPagesComeFromTheStoreWhenTheServerIsGone()
    {
        _store(120);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 1);
        _goOffline();
        page->reportViewport(3000, 0, 0, 10);
        QTRY_COMPARE(_messageCount(*page), 100);
        QCOMPARE(page->window().messages().first().seq(), qint64(21));
        QCOMPARE(page->window().windowSize(), 100);
    }

    void olderStoredPagesStillComeAfterTheServerHasNoMore()
    {
        _store(120);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 1);
        page->reportViewport(3000, 0, 0, 10);
        QTRY_COMPARE(_messageCount(*page), 100);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 2);
        // The server holds none of these: it has said there is no more, but the store has 20 more.
        page->reportViewport(3000, 0, 0, 10);
        QTRY_COMPARE(_messageCount(*page), 120);
        QCOMPARE(page->window().messages().first().seq(), qint64(1));
        QCOMPARE(_server().frameCount(RequestType::fetchHistory), 2);
    }

    void aReplySearchGivesUpAfter24Pages()
    {
        _store(1400);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 1);
        _goOffline();
        QSignalSpy notices(page.get(), &DialogScreenViewModel::notice);
        page->openReplyTarget(424242);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 20'000);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Original message is unavailable."));
        QCOMPARE(_messageCount(*page), 50 + 24 * 50);
    }

    // A reply search waiting for an older page that is still loading ends when the page closes,
    // rather than waiting for ever (LeakSanitizer would report its coroutine).
    void aSearchWaitingForAnOlderPageEndsWithThePage()
    {
        _store(120);
        auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 1);
        devserver::ServerConnection *held = nullptr;
        std::optional<ProtocolFrame> olderPage;
        _server().script(RequestType::fetchHistory, [&](devserver::ServerConnection &connection, const ProtocolFrame &frame) {
            held = &connection;
            olderPage = frame;
        });
        page->reportViewport(3000, 0, 0, 10); // the older page is on its way
        QTRY_VERIFY(olderPage);
        // The first search reads the store for the target; the second, finding that read under
        // way, goes straight to waiting for the older page.
        page->openReplyTarget(424242);
        page->openReplyTarget(424242);
        page.reset();
        _server().clearScripts();
        _server().serveUnscripted(*held, *olderPage);
        QTRY_COMPARE(_server().frameCount(RequestType::fetchHistory), 2);
        bool drained = false;
        QMetaObject::invokeMethod(this, [&drained] { drained = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(drained);
    }

    void aReplyTargetOnAnOlderPageIsFound()
    {
        _store(200);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QSignalSpy notices(page.get(), &DialogScreenViewModel::notice);
        QSignalSpy scrolls(page.get(), &DialogScreenViewModel::scrollToRowRequested);
        page->openReplyTarget(10'000 + 20);
        QTRY_COMPARE(page->highlightedMessageId(), std::optional<qint64>(10'020));
        QVERIFY(notices.isEmpty());
        // The highlight ends after 2 s.
        _world->fake.clock.advance(1999ms);
        QCOMPARE(page->highlightedMessageId(), std::optional<qint64>(10'020));
        _world->fake.clock.advance(1ms);
        QVERIFY(!page->highlightedMessageId());
    }

    void aSearchHitIsHighlightedOnceAndKeepsThePlace()
    {
        _store(80);
        auto page = std::make_unique<DialogScreenViewModel>();
        page->setProperty("chat", QVariant::fromValue(_handle.get()));
        page->setProperty("conversationId", _conversation);
        page->setProperty("selfUin", _device->uin());
        page->setProperty("initialMessageId", qint64(10'060));
        QSignalSpy toNewest(page.get(), &DialogScreenViewModel::scrollToNewestRequested);
        QSignalSpy toRow(page.get(), &DialogScreenViewModel::scrollToRowRequested);
        page->start();
        QTRY_COMPARE(page->highlightedMessageId(), std::optional<qint64>(10'060));
        QCOMPARE(toRow.size(), 1);
        QVERIFY(!page->stickToBottom());
        _world->fake.clock.advance(2000ms);
        QVERIFY(!page->highlightedMessageId());
        _store(85); // more arrive and the page reloads
        TestAsync::run(_device->chat().sendMessage(_conversation, QStringLiteral("later")));
        QTRY_COMPARE(page->window().outbox().size() + page->window().messages().size(), qsizetype(51));
        QTest::qWait(50);
        QCOMPARE(toNewest.size(), 0);
        QCOMPARE(toRow.size(), 1);
        QVERIFY(!page->highlightedMessageId());
    }

    void readReceiptsOnlyForWhatTheReaderSees()
    {
        _store(60);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        page->setWindowActive(false);
        // Rows run newest first: 0 is the newest message, the day separator sits at the top.
        page->reportViewport(0, 2000, 0, 8);
        QTest::qWait(50);
        QCOMPARE(_server().frameCount(RequestType::readReceipt), 0);

        page->setWindowActive(true);
        QTRY_COMPARE(_server().frameCount(RequestType::readReceipt), 1);

        // Scrolling further up reports nothing newer.
        page->reportViewport(900, 1000, 20, 30);
        QTest::qWait(50);
        QCOMPARE(_server().frameCount(RequestType::readReceipt), 1);
    }

    void readingFarUpMarksOnlyWhatIsVisible()
    {
        _store(60);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        page->setWindowActive(true);
        QTest::qWait(50);
        QCOMPARE(_server().frameCount(RequestType::readReceipt), 0); // the list has not reported a position yet
        page->reportViewport(1500, 500, 30, 40);
        QTRY_COMPARE(_server().frameCount(RequestType::readReceipt), 1);
        page->reportViewport(0, 2000, 0, 8);
        QTRY_COMPARE(_server().frameCount(RequestType::readReceipt), 2);
    }

    // Messages that came in below the reader's place move the rows the view reported: what it
    // shows is still what it showed, and nothing newer counts as read until the view says so.
    void arrivalsBelowTheViewportAreNotMarkedRead()
    {
        _store(60);
        const auto page = _open();
        QTRY_COMPARE(_messageCount(*page), 50);
        QList<qint64> receipts;
        _server().script(RequestType::readReceipt, [&](devserver::ServerConnection &, const ProtocolFrame &frame) {
            receipts.append(devserver::RequestReader(frame.payload).id(2));
        });
        page->setWindowActive(true);
        // Rows 30 to 40 of 50 messages, newest first: seq 30 is the newest one seen.
        page->reportViewport(1500, 500, 30, 40);
        QTRY_COMPARE(receipts, QList<qint64>{30});

        _store(65, 61);
        _device->chat().core().context->announceMessages(_conversation);
        QTRY_COMPARE(page->window().messages().last().seq(), qint64(65));
        // The view follows with its new rows; then the reader scrolls to the newest end.
        page->reportViewport(1800, 500, 35, 45);
        page->reportViewport(0, 2300, 0, 8);
        QTRY_COMPARE(receipts, (QList<qint64>{30, 65}));
    }

    void attachmentsOpenOnlyWhenTheyCannotRunPrograms_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a document") << "report.pdf" << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("a program behind a document's caption") << "invoice.pdf.exe" << QByteArray("MZ\x90\x00") << false;
        QTest::newRow("a desktop entry") << "notes.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << false;
        QTest::newRow("a script named as text") << "readme.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
    }
    void attachmentsOpenOnlyWhenTheyCannotRunPrograms()
    {
        QFETCH(QString, storedName);
        QFETCH(QByteArray, content);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString path = dir.filePath(storedName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const LocalMessage invoice({.messageId = 777,
                                    .conversationId = _conversation,
                                    .seq = 1,
                                    .senderUin = _device->uin(),
                                    .contentType = 3,
                                    .textContent = QStringLiteral("invoice.pdf"),
                                    .mediaRef = QStringLiteral("f1"),
                                    .createdAtMs = _world->fake.clock.nowMs()});
        TestAsync::run(_device->store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = invoice})}), _device->uin()));
        FakeMessageMediaSource media;
        media.files.insert(QStringLiteral("f1"), path);
        media.entries.insert(QStringLiteral("f1"), LocalMediaEntry({.mediaRef = QStringLiteral("f1"), .fileName = storedName}));
        QStringList launched;
        LocalFileOpener::setLauncherForTesting([&](const QString &, const QStringList &arguments) {
            launched += arguments;
            return true;
        });
        const auto page = _open();
        page->setMediaSource(&media);
        QTRY_COMPARE(_messageCount(*page), 1);
        QSignalSpy saveInstead(page.get(), &DialogScreenViewModel::saveInsteadRequested);
        page->openAttachment(777);
        if (opened) {
            QTRY_COMPARE(launched.size(), 1);
        } else {
            QTRY_COMPARE(saveInstead.size(), 1);
            QCOMPARE(saveInstead.first().at(1).toString(), storedName);
            QCOMPARE(saveInstead.first().at(2).toString(),
                     QStringLiteral("This file can run programs on this computer. Save it instead of opening it?"));
        }
        QTest::qWait(20);
        QCOMPARE(launched.isEmpty(), !opened);
        // The caption never names the file.
        QCOMPARE(media.calls.last(), QStringLiteral("media:f1:") + storedName);
        LocalFileOpener::setLauncherForTesting(nullptr);
    }

    void aBurstOfConversationNoticesCostsOneDelayedRead()
    {
        const auto page = _open();
        QTRY_COMPARE(page->headerTitle(), QStringLiteral("Saved Messages"));
        for (int i = 0; i < 150; ++i) {
            TestAsync::run(_device->store().incrementUnread(_conversation));
        }
        for (int i = 0; i < 10; ++i) {
            TestAsync::run(_device->chat().startSavedMessages()); // each announces the conversations
        }
        QTest::qWait(50);
        QCOMPARE(page->jumpBadge(), QString());
        _world->fake.clock.advance(79ms);
        QTest::qWait(20);
        QCOMPARE(page->jumpBadge(), QString());
        _world->fake.clock.advance(1ms);
        QTRY_COMPARE(page->jumpBadge(), QStringLiteral("99+"));
    }

    void aRemovedConversationClosesThePageANeverSeenOneDoesNot()
    {
        const auto page = _open();
        QTRY_COMPARE(page->headerTitle(), QStringLiteral("Saved Messages"));
        auto unknown = std::make_unique<DialogScreenViewModel>();
        unknown->setProperty("chat", QVariant::fromValue(_handle.get()));
        unknown->setProperty("conversationId", qint64(987'654));
        unknown->setProperty("title", QStringLiteral("Soon"));
        unknown->setProperty("selfUin", _device->uin());
        unknown->start();
        QSignalSpy closed(page.get(), &DialogScreenViewModel::closeRequested);
        QSignalSpy unknownClosed(unknown.get(), &DialogScreenViewModel::closeRequested);
        TestAsync::run(_device->store().deleteConversation(_conversation));
        const auto peer = _world->network.createAccount(QStringLiteral("Peer"));
        TestAsync::run(_device->chat().startPm(peer.session.uin.toLongLong())); // announces the conversations
        _world->fake.clock.advance(80ms);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(unknownClosed.size(), 0);
        QCOMPARE(unknown->headerTitle(), QStringLiteral("Soon"));
    }

    void anImageOpensItsFileInTheViewer()
    {
        const LocalMessage image({.messageId = 778,
                                  .conversationId = _conversation,
                                  .seq = 1,
                                  .senderUin = _device->uin(),
                                  .contentType = 1,
                                  .mediaRef = QStringLiteral("img"),
                                  .createdAtMs = _world->fake.clock.nowMs()});
        TestAsync::run(_device->store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = image})}), _device->uin()));
        FakeMessageMediaSource media;
        media.files.insert(QStringLiteral("img"), QStringLiteral("/cache/img.jpg"));
        media.failingFiles.insert(QStringLiteral("gone"));
        const auto page = _open();
        page->setMediaSource(&media);
        QTRY_COMPARE(_messageCount(*page), 1);
        QSignalSpy viewer(page.get(), &DialogScreenViewModel::imageViewerRequested);
        page->openImage(778);
        QTRY_COMPARE(viewer.size(), 1);
        QCOMPARE(viewer.first().first().toString(), QStringLiteral("/cache/img.jpg"));
    }

    // While the connection is down every row waits alike, also the first one, whose attempt met
    // the broken connection; a row shows failed only once it failed for good.
    void rowsWaitingForTheReconnectAllShowTheClock()
    {
        const auto page = _open();
        QTRY_COMPARE(page->headerTitle(), QStringLiteral("Saved Messages"));
        _goOffline();
        TestAsync::run(_device->chat().sendMessage(_conversation, QStringLiteral("one")));
        TestAsync::run(_device->chat().sendMessage(_conversation, QStringLiteral("two")));
        QTRY_COMPARE(page->window().outbox().size(), qsizetype(2));
        // The first row's attempt met the broken connection and left its error behind.
        QTRY_VERIFY(!page->window().outbox().first().errorText().value_or(QString()).isEmpty());
        QTRY_COMPARE(_outboxMarks(*page), (QStringList{"clock", "clock"}));
        PendingOutboxDialogViewModel dialog;
        dialog.setProperty("dialog", QVariant::fromValue(page.get()));
        QVERIFY(dialog.open(OutboxMessageView::idFor(page->window().outbox().first().clientMessageId())));
        QCOMPARE(dialog.text(), QStringLiteral("Message queued. It will retry after reconnect."));
        dialog.dismiss();

        _server().scriptError(RequestType::sendMessage, FrameType::error, 10, QStringLiteral("Try later"));
        _goOnline();
        QTRY_COMPARE(_outboxMarks(*page), (QStringList{"!", "!"}));
        QVERIFY(dialog.open(OutboxMessageView::idFor(page->window().outbox().first().clientMessageId())));
        QVERIFY(dialog.text().contains(QStringLiteral("Try later")));
        _server().clearScripts();
    }

    // Nobody shows online while the connection is down; the sync after the reconnect tells again.
    void thePeerShowsOfflineWhileTheConnectionIsDown()
    {
        std::unique_ptr<ChatTestPeer> peer;
        _conversation = _privateWith(peer, QStringLiteral("Bob"));
        QVERIFY(_conversation);
        TestAsync::run(_device->chat().syncContacts());
        const auto page = _open();
        QTRY_VERIFY(page->headerOnline());
        _goOffline();
        QTRY_VERIFY(!page->headerOnline());
        QTRY_VERIFY(!TestAsync::run(_device->chat().getContact(peer->uin()))->isOnline());
        _goOnline();
        QTRY_VERIFY(page->headerOnline());
        QVERIFY(TestAsync::run(_device->chat().getContact(peer->uin()))->isOnline());
    }

    // A task card follows the other person's change as it is pushed, and names its assignee.
    void aTaskCardFollowsTheOtherPersonsChange()
    {
        std::unique_ptr<ChatTestPeer> peer;
        _conversation = _privateWith(peer, QStringLiteral("Bob"));
        QVERIFY(_conversation);
        const auto task = TestAsync::run(_device->chat().createTask(
            {.parentConversationId = _conversation, .title = QStringLiteral("Plan"), .assigneeUin = peer->uin().toLongLong()}));
        QVERIFY(task);
        const auto page = _open();
        const QString key = QStringLiteral("task-%1").arg(task->conversationId());
        QTRY_VERIFY(_row(*page, key));
        QCOMPARE(_row(*page, key)->card.value(QStringLiteral("status")).toString(), QStringLiteral("Open"));
        QCOMPARE(_row(*page, key)->card.value(QStringLiteral("assignee")).toString(),
                 QStringLiteral("Assignee: Bob · No deadline"));

        TestAsync::run(TaskRequests::updateTaskStatus(peer->client(), task->conversationId(), 3));
        // The page rereads its conversation a moment after the push's notice.
        QVERIFY(QTest::qWaitFor([&] {
            _world->fake.clock.advance(80ms);
            return _row(*page, key)->card.value(QStringLiteral("status")).toString() == QStringLiteral("Done");
        }));
    }

    void closingEndsEverySubscription()
    {
        auto page = _open();
        QTRY_VERIFY(_server().frameCount(RequestType::fetchHistory) >= 1);
        page.reset();
        // Announcements after the close reach nobody (ASan would see a use after free).
        TestAsync::run(_device->chat().pinMessage(_conversation, 5));
        _store(3);
        QTest::qWait(50);
    }
};

TALVO_TEST_GUILESS_MAIN(TestDialogScreen)
#include "tst_dialogscreen.moc"
