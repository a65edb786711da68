/*
 * Opens the real conversation page in a QML engine and drives it with keys, clicks and view model
 * calls, checking both the models and the items on screen. Before each test init() builds a new
 * world, device, chat handle, engine and window and seeds one group in the store; a test adds its
 * own data and then calls _openPage(), which returns the page's view model. Stored rows and the
 * side source's events reach the screen through that model, where items are found by object name.
 * Language, theme and side source are process-wide: they are set before the page opens, and
 * cleanup() puts them back.
 */
#include "../message/FakeMessageMediaSource.h"
#include "HistoryGapFixture.h"
#include "NavigatorWindow.h"
#include "ScreenshotRows.h"
#include "chat/ChatService.h"
#include "db/LocalStoredMessageInsert.h"
#include "platform/LocalFileOpener.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/ServerConnection.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "support/TestStore.h"
#include "support/TestWav.h"
#include "ui/conversation/AudioRecorder.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/MessageActionMenu.h"
#include "ui/conversation/MessageSelection.h"
#include "ui/conversation/OutboxMessageView.h"
#include "ui/conversation/PendingOutboxDialogViewModel.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/message/MessageActions.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"
#include "ui/theme/ThemePalette.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointer>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QImage>
#include <QSignalSpy>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Nothing else refers to these statically linked modules, so without the imports the linker can
// drop them and the page's QML types would not be registered.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_MessagePlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ConversationPlugin)

namespace {

// This conversation exists in the device's store; _seedGroup() does not create it on the server. A
// test that needs its messages to come back from the server uses _serverGroup() instead.
constexpr qint64 group = 777;
// No stored message has this id: the seeded ones run from 5001 to 5006. Pinned last, it makes the
// newest pin one that the store cannot resolve.
constexpr qint64 missingPin = 99'999;

// Calls, a live room with its events, and member names, as the chat service will offer them.
class FixedSideSource final : public ConversationSideSource
{
public:
    // baseMs is the time origin of _seedGroup(), thirty minutes before the test clock's now. The
    // events below are offsets from it, so that they fall between the seeded messages.
    explicit FixedSideSource(QString self, qint64 baseMs) : _self(std::move(self)), _base(baseMs) {}

    // The call lies at base + 4 min, after message 3 (base + 2) and before message 4 (base + 5),
    // so its card belongs between two message rows. The limit is ignored: one entry comes back
    // whatever is asked.
    QCoro::Task<QList<LocalCallHistoryEntry>> callHistory(int) override
    {
        co_return QList<LocalCallHistoryEntry>{
            LocalCallHistoryEntry({.callId = QStringLiteral("c1"), .conversationId = group, .peerUin = QStringLiteral("201"),
                                   .peerTitle = QStringLiteral("Anna"), .mediaType = 2, .state = 5,
                                   .updatedAtMs = _base + 4 * 60'000})};
    }
    // The conversation id is ignored, so this source reports the room for a private conversation
    // as well. The offline and the gap test therefore clear the factory before they open their
    // page.
    std::optional<HistoryVoiceRoom> liveVoiceRoom(qint64) const override
    {
        return HistoryVoiceRoom{.roomId = QStringLiteral("room-1"), .starterUin = QStringLiteral("201"), .participantCount = 2,
                                .participantUins = {QStringLiteral("201"), QStringLiteral("202")}};
    }
    // Both events carry the live room's id and fall between message 4 (base + 5 min) and message 5
    // (base + 8 min). The test finds the room's card as "room-room-1", a prefix followed by this
    // id.
    QList<HistoryVoiceEvent> voiceHistory(qint64) const override
    {
        return {{.roomId = QStringLiteral("room-1"), .kind = 1, .actorUin = QStringLiteral("201"), .atMs = _base + 6 * 60'000},
                {.roomId = QStringLiteral("room-1"), .kind = 2, .actorUin = QStringLiteral("202"),
                 .participantUin = QStringLiteral("202"), .atMs = _base + 7 * 60'000}};
    }
    // Names of the group's people come from this list: _seedGroup() stores no contacts for 201 and
    // 202, yet pins and forward headers are expected to say "Anna" and "Boris".
    QCoro::Task<QList<ConversationMember>> members(qint64, int) override
    {
        ++memberReads;
        co_return QList<ConversationMember>{{_self, QStringLiteral("Me"), 1},
                                            {QStringLiteral("201"), QStringLiteral("Anna"), 0},
                                            {QStringLiteral("202"), QStringLiteral("Boris"), 0}};
    }
    std::optional<QString> avatarPathForUin(const QString &) const override { return std::nullopt; }

    // Read by tests through _side, which is the same object the factory hands to each page, so
    // reads by several pages in one test add up here.
    int memberReads = 0;

private:
    QString _self;
    qint64 _base;
};

// A computer without an input device.
class NoMicrophone final : public AudioRecorder
{
public:
    // This answer is all the composer has to work with: start() does nothing and stop() yields an
    // empty path, so no recording can come out of this recorder.
    QCoro::Task<MicrophoneAccess> ensurePermission() override { co_return MicrophoneAccess::noDevice; }
    void start(const QString &) override {}
    QCoro::Task<QString> stop() override { co_return QString(); }
    void release() override {}
};

} // namespace

// The page as a user sees it: header, banners, history rows with cards, the jump button.
class TestDialogPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    // Holds a pointer into _device without owning it, so it has to be destroyed before _device.
    std::unique_ptr<ChatSessionHandle> _handle;
    // Kept here besides the copy in the factory's lambda, so that a test can read memberReads
    // while pages use the source.
    std::shared_ptr<FixedSideSource> _side;
    // Has to outlive the QML objects it created; cleanup() therefore resets the page and the
    // window first.
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Owned here although its visual parent is the window's content item, because setParentItem()
    // does not pass ownership. Replacing it destroys the previous page, so a model pointer taken
    // from that page must not be used afterwards.
    std::unique_ptr<QQuickItem> _page;

    // The id follows from the sequence number: seq 4 gives message 5004 and seq -40 gives 4960.
    // Tests build row names such as "msg-5004" and reply targets from this rule, so the offset
    // cannot be changed here alone.
    LocalMessage _message(qint64 seq, const QString &sender, const QString &text, qint64 atMs,
                          std::optional<qint64> replyTo = std::nullopt)
    {
        return LocalMessage({.messageId = 5000 + seq, .conversationId = group, .seq = seq, .senderUin = sender,
                             .textContent = text, .replyTo = replyTo, .createdAtMs = atMs});
    }

    void _seedGroup()
    {
        MessageStore &store = _device->store();
        TestAsync::run(store.upsertConversation(group, QStringLiteral("Design team"), 1, {.groupRole = 0}));
        TestAsync::run(store.updateConversationSecurity(group, true, true, QStringLiteral("12345")));
        // 150 increments take the unread count past 99, which is what makes the jump button's
        // badge read "99+" instead of a plain number.
        for (int i = 0; i < 150; ++i) {
            TestAsync::run(store.incrementUnread(group));
        }
        // The test clock moves when a test advances it, so a time worked out here can be computed
        // again later to the millisecond. Row names that contain a time depend on that.
        const qint64 now = _world->fake.clock.nowMs();
        const qint64 base = now - 30 * 60'000;
        // 26 hours is more than a full day before even the next message, at 30 minutes ago, so
        // this message falls on an earlier date than the others at whatever hour the clock stands.
        const qint64 yesterday = now - 26 * 3'600'000;
        // Sequence numbers 1 to 6 without a hole, stored as one page; a hole would show as a gap
        // row, which is why tests that add a newer message here continue with 7. Message 3 replies
        // to 5002. Message 6 is a voice note without text, whose words come from the transcript
        // stored next.
        QList<LocalStoredMessageInsert> page{
            LocalStoredMessageInsert({.message = _message(1, QStringLiteral("201"), QStringLiteral("Yesterday's sketches are in the folder."), yesterday)}),
            LocalStoredMessageInsert({.message = _message(2, QStringLiteral("202"), QStringLiteral("Can we review them today?"), base)}),
            LocalStoredMessageInsert({.message = _message(3, _device->uin(), QStringLiteral("Yes, after lunch."), base + 2 * 60'000, 5002)}),
            LocalStoredMessageInsert({.message = _message(4, QStringLiteral("201"), QStringLiteral("Let's talk in the voice room."), base + 5 * 60'000)}),
            LocalStoredMessageInsert({.message = _message(5, QStringLiteral("202"), QStringLiteral("Joining now"), base + 8 * 60'000)}),
            LocalStoredMessageInsert({.message = LocalMessage({.messageId = 5006, .conversationId = group, .seq = 6,
                                                               .senderUin = QStringLiteral("201"), .contentType = 4,
                                                               .mediaRef = QStringLiteral("voice-6"),
                                                               .createdAtMs = base + 9 * 60'000})}),
        };
        TestAsync::run(store.storeHistoryPage(TestStore::historyPage(page), _device->uin()));
        TestAsync::run(store.upsertMessageTranscript(group, 5006, QStringLiteral("local"), QStringLiteral("ready"),
                                                     QStringLiteral("I'll bring the printed slides."), std::nullopt,
                                                     std::nullopt));
        TestAsync::run(store.upsertTaskConversation(901, group, QStringLiteral("Prepare the review deck"), _device->uin(),
                                                    std::nullopt, 1, std::nullopt, QStringLiteral("Slides for Thursday"),
                                                    5004, QDateTime::fromMSecsSinceEpoch(base),
                                                    QDateTime::fromMSecsSinceEpoch(base)));
        // The order of the pins matters. The unknown one goes last and is the newest, so the
        // banner has to fall back to 5001, pinned just before it, and not to 5002, the later
        // message. The count still includes all three.
        TestAsync::run(_device->chat().pinMessage(group, 5002));
        TestAsync::run(_device->chat().pinMessage(group, 5001));
        TestAsync::run(_device->chat().pinMessage(group, missingPin));
        _side = std::make_shared<FixedSideSource>(_device->uin(), base);
        // The lambda copies the shared pointer, so the source stays alive for as long as the
        // factory is installed, and every page opened meanwhile gets the same one. The factory is
        // static, which is why cleanup() has to clear it.
        DialogScreenViewModel::setSideSourceFactory([side = _side](ChatSessionHandle *) { return side; });
    }

    // A group the server knows, so that what the page sends reaches it.
    qint64 _serverGroup()
    {
        // The group is put straight into the server's store with this device's uin, without the
        // device taking part. The roster sync that follows is what brings it to the device, so it
        // has to finish before a page is opened on the returned id.
        const qint64 id = _world->network.server()
                              .store()
                              .conversations()
                              .createGroup(devserver::ServerConversation::group, QStringLiteral("Team"), 999'999,
                                           {_device->uin().toLongLong()})
                              .id;
        TestAsync::run(_device->chat().syncConversationRoster());
        return id;
    }

    // Returns null when the QML fails to load or to create its object, after logging the errors.
    // Callers check the result with QVERIFY, because that macro returns from the function without
    // a value and cannot be used in one that returns a pointer. A null media source is passed on
    // as it is.
    DialogScreenViewModel *_openPage(qint64 conversationId = group, MessageMediaSource *media = nullptr)
    {
        QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/Talvo/Conversation/DialogScreen.qml")));
        if (!component.isReady()) {
            qWarning() << component.errors();
            return nullptr;
        }
        // Given as initial properties, so that the page's bindings see the chat and the
        // conversation on their first evaluation. The title here is "Design" while the store says
        // "Design team", which lets a test see the stored title take over.
        std::unique_ptr<QObject> created(component.createWithInitialProperties(
            {{QStringLiteral("chat"), QVariant::fromValue(_handle.get())},
             {QStringLiteral("conversationId"), conversationId},
             {QStringLiteral("title"), QStringLiteral("Design")},
             {QStringLiteral("mediaSource"), QVariant::fromValue(media)}}));
        if (!created) {
            qWarning() << component.errors();
            return nullptr;
        }
        // release() hands the object over to _page. If a page is open already, the new one is
        // complete before the old one is destroyed, so for a moment both exist.
        _page.reset(qobject_cast<QQuickItem *>(created.release()));
        // A component created by hand has no place on screen until it gets a visual parent and a
        // size. The size is copied once: the page would not follow a later resize of the window.
        _page->setParentItem(_window->contentItem());
        _page->setSize(_window->size());
        return _page->property("model").value<DialogScreenViewModel *>();
    }

private Q_SLOTS:
    // Qt takes the style into account only before the first import of Qt Quick Controls, so it is
    // set once for the whole run and not in init().
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        // Comes first, so that warnings raised while the engine and the page are built count too.
        // A binding loop, for example, shows up as a warning and not as a wrong value in a check.
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        // The aliasing constructor with an empty owner makes a shared_ptr that points at the
        // device's chat service but neither owns it nor keeps it alive. This satisfies the
        // handle's parameter type, at the price of a fixed destruction order in cleanup().
        std::shared_ptr<ChatService> chat(std::shared_ptr<void>(), &_device->chat());
        _handle = std::make_unique<ChatSessionHandle>(chat, _device->chat().session());
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _window = std::make_unique<QQuickWindow>();
        // Tests depend on this size: the one that looks for a bubble in the middle of the list
        // accepts tops between y 200 and 600, which fits a window 820 pixels high.
        _window->resize(420, 820);
        _window->show();
        _seedGroup();
    }

    void cleanup()
    {
        // Teardown runs against the order of construction: the page goes while its window and
        // engine still exist, and the handle before the device it points into. Qt Test calls this
        // after a failed check too, so a test may return early without releasing these members.
        _page.reset();
        _window.reset();
        _engine.reset();
        DialogScreenViewModel::setSideSourceFactory({});
        _handle.reset();
        _device.reset();
        _world.reset();
        // Both notifiers are singletons that outlast the test. Without the reset, a row run in
        // Russian or in the dark theme would decide the texts and pictures of whichever test comes
        // next.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::light);
    }

    void showsHeaderBannersAndEveryCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<QString>("pinnedLine");
        QTest::addColumn<ThemeMode>("theme");
        QTest::newRow("en") << "en" << "3 pinned" << "Anna: Yesterday's sketches are in the folder." << ThemeMode::light;
        QTest::newRow("ru") << "ru" << "Закреплено: 3" << "Anna: Yesterday's sketches are in the folder." << ThemeMode::light;
        QTest::newRow("en-dark") << "en" << "3 pinned" << "Anna: Yesterday's sketches are in the folder." << ThemeMode::dark;
    }
    void showsHeaderBannersAndEveryCard()
    {
        QFETCH(QString, language);
        QFETCH(QString, pinned);
        QFETCH(QString, pinnedLine);
        QFETCH(ThemeMode, theme);
        // Set before the page exists, so that its first texts and colours are already those of
        // this data row.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 6);
        // _openPage() passed "Design", so this waits until the header has replaced the given title
        // with the stored one.
        QTRY_COMPARE(model->headerTitle(), QStringLiteral("Design team"));
        QTRY_COMPARE(model->pinnedCountText(), pinned);
        // The newest pin is gone from the store: the banner shows the next one that is known.
        QTRY_COMPARE(model->pinnedLine(), pinnedLine);
        QVERIFY(!model->keyChangedText().isEmpty());
        // The shield sits on the title bar: it must stand out from it in either theme.
        QQuickItem *shield = QmlTestSupport::findItem(_window.get(), QStringLiteral("encryptionShield"));
        QVERIFY(shield);
        const ThemePalette palette = theme == ThemeMode::dark ? ThemePalette::dark() : ThemePalette::light();
        QVERIFY(shield->property("color").value<QColor>() != palette.titleBar);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("task-901")));
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("room-room-1")));
        // The row name joins the call's id and its time. The clock has not moved since seeding, so
        // now - 26 min is the same instant as base + 4 min (now - 30 + 4), the time given in
        // callHistory().
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("call-c1-%1").arg(_world->fake.clock.nowMs() - 26 * 60'000)));
        // Opening the page reads the member list once, however many rows and banners take names
        // from it. A second read at this point would mean that parts of the page ask separately.
        QCOMPARE(_side->memberReads, 1);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("transcript-msg-5006")));
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-group-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void composerStates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }

    // The composer's banners and task panel, the action overlay and the drop picture, as pictures.
    void composerStates()
    {
        QFETCH(QString, language);
        LocaleNotifier::instance().setValue(language);
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        // The steps below pick messages by index, so all six seeded rows have to be loaded first.
        QTRY_COMPARE(model->window().messages().size(), 6);
        auto *composer = _page->property("composer").value<ComposerState *>();
        QVERIFY(composer);
        // The pause lets opening and closing transitions finish before the picture is taken. The
        // language at the end of the name keeps the second data row from overwriting the first
        // one's files.
        const auto shot = [&](const QString &name) {
            QTest::qWait(250);
            QmlTestSupport::saveScreenshot(_window.get(), name + QLatin1Char('-') + language);
        };
        // Index 1 is message 5002, written by another member, which can be replied to; index 2,
        // used for the edit below, is 5003, the user's own.
        composer->startReply(model->window().messages().at(1));
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("composerBanner"))->isVisible());
        shot(QStringLiteral("composer-reply"));
        // The reply is not cancelled first: starting an edit has to take over the composer as it
        // stands and load the message's text into the field.
        composer->startEdit(model->window().messages().at(2));
        QCOMPARE(QmlTestSupport::findItem(_window.get(), QStringLiteral("composerField"))->property("text").toString(),
                 QStringLiteral("Yes, after lunch."));
        shot(QStringLiteral("composer-edit"));
        composer->clearEdit();
        // The panel is opened through the text itself, as typing would do it: a field that begins
        // with "/task " makes the composer show the draft. No method of the composer is called for
        // it.
        QmlTestSupport::findItem(_window.get(), QStringLiteral("composerField"))->setProperty("text", QStringLiteral("/task Prepare the slides"));
        QVERIFY(composer->taskDraftShown());
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("taskDraftPanel"))->isVisible());
        shot(QStringLiteral("composer-task"));
        composer->closeTaskDraft();

        auto *menu = _page->findChild<MessageActionMenu *>();
        QVERIFY(menu);
        QQuickItem *bubble = QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5004"));
        QVERIFY(bubble);
        menu->open(bubble, 5004);
        shot(QStringLiteral("action-overlay"));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTest::qWait(100);

        auto *selection = _page->property("selection").value<MessageSelection *>();
        QVERIFY(selection);
        // Two messages are picked, 5004 and then 5002, so the order of selecting is the reverse of
        // their order in the history.
        selection->start(5004);
        selection->toggle(5002);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("selectionBar"))->isVisible());
        selection->forwardSelected();
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("forwardList")));
        // A popup is a QObject but not an item, so it is found with findChild() and not by walking
        // the item tree. The QPointer turns null when the object is destroyed, and that is what
        // the wait after Escape looks for.
        QPointer<QObject> picker = _window->contentItem()->findChild<QObject *>(QStringLiteral("forwardPicker"));
        QVERIFY(picker);
        shot(QStringLiteral("forward-picker"));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        // A modal picker keeps the keyboard until its closing transition ends, however long a busy machine takes.
        QTRY_VERIFY(!picker);
        QVERIFY(selection->active()); // the Escape that closed the picker left the selection alone
        shot(QStringLiteral("selection-bar"));
        // The same key as before, but with the picker gone it now reaches the selection and ends
        // it.
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!selection->active());

        composer->recordVoice();
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("voiceStatus")));
        shot(QStringLiteral("voice-sheet"));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTest::qWait(100);

        composer->setDropHover(true);
        shot(QStringLiteral("drop-overlay"));
        // An empty drop is the edge case: there is nothing to attach, yet the hover state still
        // has to be cleared or the overlay would stay on the page.
        composer->drop({});
        QVERIFY(!composer->dropHover());

        // With the connection cut, the message sent next cannot leave the outbox, which gives the
        // pending dialog a row to open on.
        _world->network.cutOff(*_device);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        TestAsync::run(_device->chat().sendMessage(group, QStringLiteral("Sent while offline")));
        QTRY_COMPARE(model->window().outbox().size(), 1);
        auto *pending = _page->findChild<PendingOutboxDialogViewModel *>();
        QVERIFY(pending);
        // An unsent message has no server id, so the dialog is opened by the id that
        // OutboxMessageView derives from the client message id. The same derivation names the row
        // on screen.
        QVERIFY(pending->open(OutboxMessageView::idFor(model->window().outbox().first().clientMessageId())));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("pendingText")));
        shot(QStringLiteral("pending-dialog"));
        pending->dismiss();
    }

    // A private conversation while the connection is down, in each theme and language: the peer
    // shows offline, every queued message waits with the clock, and the task card names its
    // assignee.
    void aPrivateConversationWaitsWhileOffline_data() { ScreenshotRows::add(); }
    void aPrivateConversationWaitsWhileOffline()
    {
        ScreenshotRows::apply();
        // The group's calls and voice room belong to the group alone.
        DialogScreenViewModel::setSideSourceFactory({});
        std::unique_ptr<ChatTestPeer> bob = _world->network.peer(_world->network.createAccount(QStringLiteral("Bob")));
        bob->publishKeys();
        bob->updateProfile(QStringLiteral("Bob"));
        const qint64 id = TestAsync::run(_device->chat().startPm(bob->uin().toLongLong())).conversationId;
        QTRY_VERIFY(TestAsync::run(_device->chat().getContact(bob->uin())).has_value());
        TestAsync::run(_device->chat().syncContacts());
        const auto task = TestAsync::run(_device->chat().createTask(
            {.parentConversationId = id, .title = QStringLiteral("Book the room"), .assigneeUin = bob->uin().toLongLong()}));
        QVERIFY(task);
        DialogScreenViewModel *model = _openPage(id);
        QVERIFY(model);
        // Online has to be seen first. Without this step the offline check further down would also
        // pass on a header that had not loaded the peer's presence at all.
        QTRY_VERIFY(model->headerOnline());
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("task-%1").arg(task->conversationId())));

        _world->network.cutOff(*_device);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        TestAsync::run(_device->chat().sendMessage(id, QStringLiteral("Are we still on for Friday?")));
        TestAsync::run(_device->chat().sendMessage(id, QStringLiteral("I'll bring the slides.")));
        QTRY_COMPARE(model->window().outbox().size(), 2);
        QTRY_VERIFY(!model->headerOnline());
        // A copy: the waits below let reloads replace the window's rows.
        const QList<OutboxMessage> outbox = model->window().outbox();
        for (const OutboxMessage &pending : outbox) {
            // A queued row carries the same "msg-" prefix as a sent one, with the id derived from
            // its client message id in place of a server id.
            const QString name = QStringLiteral("msg-%1").arg(OutboxMessageView::idFor(pending.clientMessageId()));
            QTRY_VERIFY2(QmlTestSupport::findItem(_window.get(), name), qPrintable(name));
        }
        QTest::qWait(250);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-private-offline-") +
                                                          QString::fromLatin1(QTest::currentDataTag()));
    }

    // A conversation opened while the server is slow, with a gap among its newest stored messages
    // (the device was away): the stored rows show at once with the spinner where the gap lies, in
    // each theme and language, and the filled rows take its place when the server answers, the
    // newest row staying where it is.
    void aGapBeingFilledShowsItsSpinner_data() { ScreenshotRows::add(); }
    void aGapBeingFilledShowsItsSpinner()
    {
        ScreenshotRows::apply();
        DialogScreenViewModel::setSideSourceFactory({});
        std::unique_ptr<ChatTestPeer> anna = _world->network.peer(_world->network.createAccount(QStringLiteral("Anna")));
        anna->updateProfile(QStringLiteral("Anna"));
        // The group and its messages are made by the peer on the server, so there is a history
        // that the device can be made to lack in part and then ask for.
        const qint64 id = anna->createGroup(QStringLiteral("Launch crew"), {_device->uin().toLongLong()});
        const QStringList lines{
            QStringLiteral("Morning! The build for Thursday is on the share."), QStringLiteral("Release notes are in the doc."),
            QStringLiteral("Can someone check the installer on a clean machine?"), QStringLiteral("I'll take the Russian texts."),
            QStringLiteral("Thanks, see you at noon."), QStringLiteral("Installer works on a clean machine."),
            QStringLiteral("Two texts were too long, fixed."), QStringLiteral("The icon looks blurry at 125%."),
            QStringLiteral("New icon is in."), QStringLiteral("Signing done."), QStringLiteral("Uploading now."),
            QStringLiteral("It's live. Thanks everyone!")};
        for (const QString &line : lines) {
            anna->sendPlainText(id, line);
        }
        // Opens a hole in the device's stored copy of the twelve messages while the server keeps
        // them all. After the held request is answered the window therefore has to reach 12, the
        // full lines.size().
        QVERIFY(HistoryGapFixture::openGap(*_device, id, int(lines.size()), 5));
        const auto stored = TestAsync::run(_device->store().getMessages(id, 50, std::nullopt, _device->uin()));
        // "Below" is meant in sequence: the fifth stored row comes before the gap, so on screen it
        // stands above it. The positions are compared that way round further down.
        const QString below = QStringLiteral("msg-%1").arg(stored.at(4).messageId());
        const QString newest = QStringLiteral("msg-%1").arg(stored.last().messageId());
        // Has to exist before the page opens, because the page asks for the lost rows as it loads.
        // While the answer is held back, the spinner stays long enough to be checked, and
        // held.waiting() proves that a request is really pending.
        HistoryGapFixture::HeldHistory held(_world->network.server());
        DialogScreenViewModel *model = _openPage(id);
        QVERIFY(model);
        QQuickItem *gap = nullptr;
        // The assignment is part of the polled expression, so the item is looked up again on each
        // try and the pointer ends up holding the one that was found visible.
        QTRY_VERIFY((gap = QmlTestSupport::findItem(_window.get(), QStringLiteral("gap"))) && gap->isVisible());
        QQuickItem *spinner = QmlTestSupport::findItem(_window.get(), QStringLiteral("gapSpinner"));
        QVERIFY(spinner && spinner->isVisible() && spinner->property("running").toBool());
        QTRY_VERIFY(held.waiting());
        QVERIFY(gap->isVisible());
        QQuickItem *older = QmlTestSupport::findItem(_window.get(), below);
        QQuickItem *newer = QmlTestSupport::findItem(_window.get(), newest);
        QVERIFY(older && newer);
        // Scene coordinates grow downwards, so these two checks put the older row, the gap and the
        // newest row in that order from top to bottom.
        QVERIFY(older->mapToScene({0, 0}).y() < gap->mapToScene({0, 0}).y());
        QVERIFY(gap->mapToScene({0, 0}).y() < newer->mapToScene({0, 0}).y());
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-gap-loading-") +
                                                          QString::fromLatin1(QTest::currentDataTag()));
        // Measured right before the answer is let through, so that filling the gap is what lies
        // between the two measurements. The new rows go in above the newest one and would push it
        // by their height if the view did not make up for it.
        const qreal newestAt = newer->mapToScene({0, 0}).y();
        held.answer();
        QTRY_COMPARE(model->window().messages().size(), lines.size());
        QTRY_VERIFY(!QmlTestSupport::findItem(_window.get(), QStringLiteral("gap")));
        QTest::qWait(100);
        // Looked up afresh, because the list may have destroyed and rebuilt its delegates while
        // rows were inserted, and the earlier pointer would then dangle.
        newer = QmlTestSupport::findItem(_window.get(), newest);
        QVERIFY(newer);
        QVERIFY2(qAbs(newer->mapToScene({0, 0}).y() - newestAt) < 1.0,
                 qPrintable(QStringLiteral("moved from %1 to %2").arg(newestAt).arg(newer->mapToScene({0, 0}).y())));
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-gap-filled-") +
                                                          QString::fromLatin1(QTest::currentDataTag()));
    }

    // The keyboard stays with the composer: on opening, after Enter sent, and after a reply is
    // started, what is typed next lands in the field.
    void theComposerHoldsTheKeyboard()
    {
        const qint64 team = _serverGroup();
        // An item gets keyboard focus through its window, so without an active window the waits
        // for the field's active focus below would run out.
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        DialogScreenViewModel *model = _openPage(team);
        QVERIFY(model);
        QQuickItem *field = QmlTestSupport::findItem(_window.get(), QStringLiteral("composerField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());

        QmlTestSupport::typeText(_window.get(), QStringLiteral("First"));
        QTest::keyClick(_window.get(), Qt::Key_Return);
        // This waits in the window's messages and not in its outbox, so it passes once the text
        // has gone through the server and come back as a stored message.
        QTRY_COMPARE(model->window().messages().size(), 1);
        QCOMPARE(model->window().messages().first().textContent(), std::optional<QString>(QStringLiteral("First")));
        // Sending has to empty the field before typing goes on; otherwise the next word would be
        // added to "First" and the comparison with "Second" would fail.
        QTRY_COMPARE(field->property("text").toString(), QString());
        QmlTestSupport::typeText(_window.get(), QStringLiteral("Second"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Second"));
        QVERIFY(field->hasActiveFocus());

        // A click elsewhere took the keyboard; starting a reply gives it back.
        QQuickItem elsewhere(_window->contentItem());
        // A bare item is enough to take the focus away. It is a local object, destroyed before
        // cleanup() deletes the window, so it leaves the content item in time and is not deleted
        // twice.
        elsewhere.forceActiveFocus();
        QVERIFY(!field->hasActiveFocus());
        auto *composer = _page->property("composer").value<ComposerState *>();
        composer->startReply(model->window().messages().first());
        QVERIFY(field->hasActiveFocus());
    }

    // An upload the media endpoint refuses leaves the connection up: the banner goes back to
    // connected, and a long press on the failed row offers retry and delete as for a text.
    void aFailedUploadKeepsTheBannerConnectedAndItsRowActions_data()
    {
        QTest::addColumn<QString>("kind");
        // Image and file fail at the upload, while the text row is the control: it fails by an
        // error from the server, and the check for an armed reconnect leaves it out.
        QTest::newRow("image") << "image";
        QTest::newRow("file") << "file";
        QTest::newRow("text") << "text";
    }
    void aFailedUploadKeepsTheBannerConnectedAndItsRowActions()
    {
        using namespace std::chrono_literals;
        QFETCH(QString, kind);
        const qint64 team = _serverGroup();
        DialogScreenViewModel *model = _openPage(team);
        QVERIFY(model);
        QTemporaryDir files;
        // Both files have real content, an image that can be decoded and a text that is not empty,
        // so that the send gets as far as the upload.
        QImage picture(QSize(320, 200), QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString picturePath = files.filePath(QStringLiteral("photo.png"));
        QVERIFY(picture.save(picturePath));
        const QString notePath = files.filePath(QStringLiteral("notes.txt"));
        QFile note(notePath);
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("the notes") > 0);
        note.close();

        // The server names a media endpoint nobody listens on; the next login carries it.
        _world->network.server().setMediaBaseUrl(QStringLiteral("https://127.0.0.1:9"));
        // The device learns the media address at login, so its connections are dropped to force a
        // new one. The reconnect timer runs on the test clock, which is why the second has to be
        // advanced by hand for the login to happen.
        for (auto *connection : _world->network.server().connectionsOf(_device->uin().toLongLong())) {
            connection->drop();
        }
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        // Scripted for the text row: its message does reach the server and is answered with this
        // error. Without it that row would succeed and leave nothing in the outbox to look at.
        _world->network.server().scriptError(RequestType::sendMessage, FrameType::error, 10, QStringLiteral("Try later"));
        try {
            if (kind == QStringLiteral("image")) {
                TestAsync::run(_device->chat().sendImage(std::nullopt, team, picturePath));
            } else if (kind == QStringLiteral("file")) {
                TestAsync::run(_device->chat().sendFile(team, notePath));
            } else {
                TestAsync::run(_device->chat().sendMessage(team, QStringLiteral("Lunch at noon?")));
            }
        } catch (...) {
            // The row stays in the outbox with its error, which is what this test looks at.
        }
        QTRY_COMPARE(model->window().outbox().size(), 1);
        // The row is in the outbox before its send has failed, so its presence alone proves
        // nothing. The error text shows that the failure has been recorded.
        QTRY_VERIFY(!model->window().outbox().first().errorText().value_or(QString()).isEmpty());
        if (kind != QStringLiteral("text")) {
            // The failed upload arms a reconnect although the connection holds.
            QCOMPARE(_device->chat().connectionState(), ChatConnectionState::reconnecting);
        }
        _world->fake.clock.advance(1s);
        QTRY_COMPARE(_device->chat().connectionState(), ChatConnectionState::connected);
        QTRY_VERIFY(!QmlTestSupport::findItem(_window.get(), QStringLiteral("conversationConnectionBanner"))->isVisible());
        // It settles there: no reconnect and no retry storm follow while the endpoint stays away.
        const int connects = _device->connects;
        for (int second = 0; second < 10; ++second) {
            // Each step fires the timers due in one second of test time; the short real wait then
            // lets sockets and queued calls run before the next step.
            _world->fake.clock.advance(1s);
            QTest::qWait(30);
        }
        // The outbox's own retries go on failing meanwhile, each arming a reconnect that finds the
        // connection up a second later; on a loaded machine the last failure lands after the loop.
        const auto settlesConnected = [&] {
            // Evaluating this moves the clock, so each poll gives an armed reconnect another
            // second to find the connection up. The polling stops at the first try that sees the
            // connected state.
            _world->fake.clock.advance(1s);
            return _device->chat().connectionState() == ChatConnectionState::connected;
        };
        QTRY_VERIFY(settlesConnected());
        QCOMPARE(_device->connects, connects);

        const QString key = QStringLiteral("msg-%1").arg(OutboxMessageView::idFor(model->window().outbox().first().clientMessageId()));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = QmlTestSupport::findItem(_window.get(), key)));
        // The press below goes to fixed coordinates, so the rows have to stop moving first. A row
        // that shifted after its centre was computed would leave the press on something else.
        QTest::qWait(300);
        const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        QTest::mousePress(_window.get(), Qt::LeftButton, {}, centre);
        // The button is held past the platform's own long-press interval, with 300 ms to spare for
        // a slow machine. A shorter hold would count as a plain click and open nothing.
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 300);
        QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("pendingRetry")));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("pendingRetry"))->isVisible());
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("pendingDelete"))->isVisible());
        QTest::qWait(250);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("failed-row-actions-") + kind);
        // Runs when all checks have passed. After an earlier failure the test returns before this
        // point, and cleanup() discards the whole world with its server instead.
        _world->network.server().setMediaBaseUrl(std::nullopt);
        _world->network.server().clearScripts();
    }

    // A right-click on a message opens its action overlay, as a long press does.
    void aRightClickOpensTheMessagesActions()
    {
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 6);
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY((bubble = QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5005"))));
        QTest::qWait(300);
        // The overlay is recognised as a direct child of the content item that has both
        // properties; property() gives an invalid value for a name an object lacks. If either were
        // renamed in the QML, the first check, that no overlay is shown, would still pass and the
        // one after the click would fail.
        const auto overlayShown = [this] {
            for (const QQuickItem *child : _window->contentItem()->childItems()) {
                if (child->property("reactions").isValid() && child->property("actions").isValid()) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(!overlayShown());
        QVERIFY(QmlTestSupport::askContextActions(_window.get(), bubble, false));
        QTRY_VERIFY(overlayShown());
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!overlayShown());

        // The delete question it leads to lays itself out without a binding loop.
        auto *menu = _page->findChild<MessageActionMenu *>();
        QVERIFY(menu);
        // The choice is made on the menu object, which skips hunting for the overlay's button.
        // What counts is laying out the question: a loop there would come out as a QML warning,
        // which init() has set to fail the test.
        menu->choose(5005, MessageAction::Delete);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("deleteForMe")));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("deleteForMe"))->isVisible());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("delete-question"));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
    }

    void theJumpButtonCarriesTheUnreadBadge()
    {
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 6);
        QTRY_COMPARE(model->jumpBadge(), QStringLiteral("99+"));
        QVERIFY(!model->jumpShown());
        // These two reports go straight to the view model and cover both answers: with 150 and 3
        // as first and third value the button shows, with 149 and 0 it hides. The scroll further
        // down reaches the same state through the list itself.
        model->reportViewport(150, 0, 3, 8);
        QVERIFY(model->jumpShown());
        model->reportViewport(149, 0, 0, 8);
        QVERIFY(!model->jumpShown());
        auto *list = QmlTestSupport::findItem(_window.get(), QStringLiteral("historyList"));
        QVERIFY(list);
        // The largest contentY the list can take. originY has to be added because ListView moves
        // its origin as it estimates row heights: with originY -300, contentHeight 1500 and height
        // 700 the bottom is 500, and scrolling up by 400 gives 100.
        const qreal bottom = list->property("originY").toReal() + list->property("contentHeight").toReal() - list->height();
        list->setProperty("contentY", bottom - 400);
        QTRY_VERIFY(model->jumpShown());
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("jumpToLatest"))->isVisible());
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-jump-badge"));
    }

    void arrivalsWhileScrolledUpKeepThePlace()
    {
        QList<LocalStoredMessageInsert> older;
        // Line -40 lies 40 minutes before this base and line -1 one minute before it, so all of
        // them are older than the first seeded message at 26 hours and time agrees with sequence.
        // With the six seeded rows they make the 46 expected below.
        const qint64 base = _world->fake.clock.nowMs() - 40 * 3'600'000;
        for (int seq = -40; seq < 0; ++seq) {
            older.append(LocalStoredMessageInsert({.message = _message(seq, QStringLiteral("201"),
                                                                       QStringLiteral("Older line %1").arg(seq),
                                                                       base + seq * 60'000)}));
        }
        TestAsync::run(_device->store().storeHistoryPage(TestStore::historyPage(older), _device->uin()));
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 46);
        auto *list = qobject_cast<QQuickItem *>(QmlTestSupport::findItem(_window.get(), QStringLiteral("historyList")));
        QVERIFY(list);
        // Scroll well up, away from the newest end. The page may still be settling at the newest
        // end (its header and rows take their heights as the conversation loads), which takes the
        // view back down, so the scroll is repeated until it holds.
        const auto scrolledUp = [&] {
            // The bottom is computed again on each try, because it moves while rows take their
            // heights. After the wait two things must hold: the model no longer follows the newest
            // end, and the list is still within a pixel of where it was put.
            const qreal bottom = list->property("originY").toReal() + list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", bottom - 900);
            QTest::qWait(100);
            return !model->stickToBottom() && qAbs(list->property("contentY").toReal() - (bottom - 900)) < 1.0;
        };
        QTRY_VERIFY(scrolledUp());
        // A bubble in the middle of the window, once the list has laid out its rows there (a
        // loaded machine takes its time).
        QQuickItem *anchor = nullptr;
        const auto findAnchor = [&] {
            // Searches messages 4970 to 4999 for a bubble whose top lies between y 200 and 600,
            // away from both ends of the window. A row that has no item yet counts as y -1 and so
            // fails the range.
            for (int seq = -30; seq < 0 && !anchor; ++seq) {
                QQuickItem *item = QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-%1").arg(5000 + seq));
                const qreal y = item ? item->mapToScene({0, 0}).y() : -1;
                if (y > 200 && y < 600) {
                    anchor = item;
                }
            }
            return anchor != nullptr;
        };
        QTRY_VERIFY(findAnchor());
        // The name is kept as well as the position, because the item itself may be rebuilt while
        // rows are added. The row is found again by this name afterwards.
        const QString anchorName = anchor->objectName();
        const qreal before = anchor->mapToScene({0, 0}).y();
        // A reset would make the list rebuild its rows and lose its place. Requiring zero resets
        // makes sure the new rows come in as insertions, so the kept position is not the result of
        // scrolling back after a rebuild.
        QSignalSpy resets(model->history(), &QAbstractItemModel::modelReset);
        const int rowsBefore = model->history()->rowCount();
        for (int i = 0; i < 30; ++i) {
            // The arrivals are this device's own sends, so even the user's own messages must not
            // pull a scrolled-up view down to the newest end.
            TestAsync::run(_device->chat().sendMessage(group, QStringLiteral("arrival %1").arg(i)));
        }
        // "At least" because the history has rows that are not messages, such as the call and task
        // cards, and their number may change as well. Thirty sends can take longer than the
        // default wait of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(model->history()->rowCount() >= rowsBefore + 30, 20'000);
        QTest::qWait(100);
        QQuickItem *after = QmlTestSupport::findItem(_window.get(), anchorName);
        QVERIFY(after);
        QVERIFY2(qAbs(after->mapToScene({0, 0}).y() - before) < 1.0,
                 qPrintable(QStringLiteral("moved from %1 to %2").arg(before).arg(after->mapToScene({0, 0}).y())));
        QCOMPARE(resets.size(), 0);
        QVERIFY(!model->stickToBottom());
    }

    // A page opened while another window has the activation reads nothing until its window is
    // activated.
    void aPageOpenedBehindAnotherWindowMarksReadOnlyOnceActivated()
    {
        // A second window has to take the activation, because init() has already shown _window and
        // the platform may have activated it.
        QWindow elsewhere;
        elsewhere.resize(10, 10);
        elsewhere.show();
        elsewhere.requestActivate();
        QTRY_VERIFY(elsewhere.isActive());
        QVERIFY(!_window->isActive());
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 6);
        // Gives the model something that could be marked as read. The test does not report again
        // after the activation, so the one receipt expected then has to follow without a new call
        // from here.
        model->reportViewport(0, 150, 0, 8);
        // Leaves time for a receipt sent too early to reach the server, so that the count of zero
        // means more than "not yet".
        QTest::qWait(50);
        QCOMPARE(_world->network.server().frameCount(RequestType::readReceipt), 0);

        _window->requestActivate();
        QTRY_COMPARE(_world->network.server().frameCount(RequestType::readReceipt), 1);
    }

    // A group member's name and a forward's author open their profiles; a forward's source opens
    // the channel's info screen, and its header shows the channel's stored picture.
    void namesAndForwardSourcesOpenWhatTheyName()
    {
        QTemporaryDir pictures;
        const QString picture = pictures.filePath(QStringLiteral("news.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        constexpr qint64 channel = 888;
        MessageStore &store = _device->store();
        TestAsync::run(store.upsertConversation(channel, QStringLiteral("Daily News"), LocalConversation::typeChannel));
        TestAsync::run(store.updateConversationAvatar(channel, picture, QStringLiteral("news-avatar")));
        const qint64 at = _world->fake.clock.nowMs() - 60'000;
        // The next message after the seeded ones, so that no gap lies below it.
        const LocalMessage forward({.messageId = 5010,
                                    .conversationId = group,
                                    .seq = 7,
                                    .senderUin = QStringLiteral("201"),
                                    .textContent = QStringLiteral("Worth a read"),
                                    .forwardFromMessageId = 42,
                                    .forwardAuthorUin = QStringLiteral("202"),
                                    .forwardSourceConversationId = channel,
                                    .forwardSourceConversationType = LocalConversation::typeChannel,
                                    .forwardSourceConversationTitle = QStringLiteral(" Daily News "),
                                    .createdAtMs = at});
        TestAsync::run(store.storeHistoryPage(TestStore::historyPage({LocalStoredMessageInsert({.message = forward})}),
                                              _device->uin()));
        NavigatorWindow navigator({QStringLiteral("UserProfileScreen"), QStringLiteral("ConversationInfoScreen")});
        // The two screens are registered with a plain test page, so the test can read back the
        // properties handed to them without building the real screens and what those need.
        const QUrl standIn = QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/OpenedPage.qml"));
        ViewRegistry::instance().registerView(QStringLiteral("UserProfileScreen"), standIn);
        ViewRegistry::instance().registerView(QStringLiteral("ConversationInfoScreen"), standIn);

        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(model->window().messages().size(), 7);
        // "Boris" is known from the member list alone, so the forward header can have its author's
        // name once this read has happened.
        QTRY_COMPARE(_side->memberReads, 1);
        // Used in polled checks, so the row is looked up by key each time; an index kept from
        // earlier would be wrong after an insertion. A row that is not there yet gives an empty
        // header, and the poll goes on.
        const auto forwardHeader = [model] {
            const int row = model->history()->indexOfKey(QStringLiteral("msg-5010"));
            return row < 0 ? MessageForwardHeaderData() : model->history()->rows().at(row).bubble.forwardHeaderValue();
        };
        QTRY_COMPARE(forwardHeader().sourceAvatarPathText(), picture);
        QTRY_COMPARE(forwardHeader().authorLabelText(), QStringLiteral("Boris"));

        // Signals can be invoked by name through the meta-object, so this emits what a real tap on
        // that part of the bubble would emit, without aiming at small text by coordinates. The
        // result is false when the item is not there or has no such signal.
        const auto tap = [this](const QString &bubble, const char *part) {
            QQuickItem *item = QmlTestSupport::findItem(_window.get(), bubble);
            return item && QMetaObject::invokeMethod(item, part);
        };
        // Read after the depth has been checked, so that currentItem is the page just pushed.
        // Pages are not popped between the taps, hence the depths 1, 2 and 3.
        const auto opened = [&navigator] { return navigator.stack()->property("currentItem").value<QQuickItem *>(); };
        // Tapped once: QTRY_VERIFY evaluates its expression several times.
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5001")));
        QVERIFY(tap(QStringLiteral("msg-5001"), "senderTapped"));
        QTRY_COMPARE(navigator.depth(), 1);
        QCOMPARE(opened()->property("uin").toString(), QStringLiteral("201"));
        QCOMPARE(opened()->property("title").toString(), QStringLiteral("Anna"));
        QCOMPARE(opened()->property("selfUin").toString(), _device->uin());
        QCOMPARE(opened()->property("chat").value<ChatSessionHandle *>(), _handle.get());

        QVERIFY(tap(QStringLiteral("msg-5010"), "forwardAuthorTapped"));
        QTRY_COMPARE(navigator.depth(), 2);
        QCOMPARE(opened()->property("uin").toString(), QStringLiteral("202"));
        QCOMPARE(opened()->property("title").toString(), QStringLiteral("Boris"));

        QVERIFY(tap(QStringLiteral("msg-5010"), "forwardSourceTapped"));
        QTRY_COMPARE(navigator.depth(), 3);
        QCOMPARE(opened()->property("conversationId").toLongLong(), channel);
        QCOMPARE(opened()->property("kind").toInt(), int(LocalConversation::typeChannel));
        // The forward carries this title with a space on each side; the info screen has to receive
        // it without them.
        QCOMPARE(opened()->property("title").toString(), QStringLiteral("Daily News"));
        QCOMPARE(opened()->property("selfUin").toString(), _device->uin());
    }

    // A file the system cannot open (no program for its type, no opener at all) is offered for
    // saving in plain words: no opener's name, no path of the profile's own folders.
    void aFileNothingOpensIsOfferedForSaving_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("action");
        QTest::newRow("en") << "en" << "No application is set up to open this file." << "Save As...";
        QTest::newRow("ru") << "ru" << "Нет приложения, чтобы открыть этот файл." << "Сохранить как...";
    }
    void aFileNothingOpensIsOfferedForSaving()
    {
        QFETCH(QString, language);
        QFETCH(QString, question);
        QFETCH(QString, action);
        LocaleNotifier::instance().setValue(language);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        // The next message after the seeded ones, so that no gap lies below it.
        const LocalMessage report({.messageId = 5020,
                                   .conversationId = group,
                                   .seq = 7,
                                   .senderUin = QStringLiteral("201"),
                                   .contentType = 3,
                                   .textContent = QStringLiteral("report.pdf"),
                                   .mediaRef = QStringLiteral("f-20"),
                                   .createdAtMs = _world->fake.clock.nowMs()});
        TestAsync::run(_device->store().storeHistoryPage(
            TestStore::historyPage({LocalStoredMessageInsert({.message = report})}), _device->uin()));
        FakeMessageMediaSource media;
        media.files.insert(QStringLiteral("f-20"), path);
        media.entries.insert(QStringLiteral("f-20"), LocalMediaEntry({.mediaRef = QStringLiteral("f-20"),
                                                                      .fileName = QStringLiteral("report.pdf")}));
        int launches = 0;
        // Returning false reports that nothing could be launched. The counter is declared before
        // the guard below, so the guard removes this lambda first, while the counter it refers to
        // still exists, and does so after a failed check as well.
        LocalFileOpener::setLauncherForTesting([&launches](const QString &, const QStringList &) {
            ++launches;
            return false;
        });
        const auto restore = qScopeGuard([] { LocalFileOpener::setLauncherForTesting(nullptr); });
        DialogScreenViewModel *model = _openPage(group, &media);
        QVERIFY(model);
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5020")));
        QStringList notices;
        // The offer to save has to be the one thing the user is told. Any other notice sent while
        // the file is being opened would land in this list, which is compared with an empty one
        // below.
        connect(model, &DialogScreenViewModel::notice, this, [&notices](const QString &text) { notices.append(text); });
        QVERIFY(QMetaObject::invokeMethod(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5020")), "mediaTapped"));

        // The dialog is a popup and not an item, so it is looked up among the page's objects. Its
        // button is an item shown in the window and is found there by name.
        QObject *offer = _page->findChild<QObject *>(QStringLiteral("saveInsteadDialog"));
        QVERIFY(offer);
        QTRY_VERIFY(offer->property("opened").toBool());
        QCOMPARE(launches, 1);
        QCOMPARE(offer->property("text").toString(), question);
        QQuickItem *save = QmlTestSupport::findItem(_window.get(), QStringLiteral("saveInsteadSave"));
        QVERIFY(save);
        QCOMPARE(save->property("text").toString(), action);
        QCOMPARE(notices, QStringList());
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-open-failed-") + language);
    }

    // Where bubbles name no sender (a private conversation), a message of the user's that the other
    // person forwarded back is headed by the forwarder, not by "Me"; in a group, whose bubbles name
    // the sender, the header keeps the author.
    void aForwardOfTheUsersOwnMessageNamesTheForwarder()
    {
        constexpr qint64 pm = 444;
        MessageStore &store = _device->store();
        TestAsync::run(store.upsertConversation(pm, QStringLiteral("Anna"), LocalConversation::typePrivate,
                                                {.peerUin = QStringLiteral("201")}));
        TestAsync::run(store.upsertContact(QStringLiteral("201"), QStringLiteral("Anna"), std::nullopt, false, false, std::nullopt));
        const qint64 at = _world->fake.clock.nowMs() - 60'000;
        // Id and sequence number are passed separately: the private message stands alone in its
        // conversation and can use 6001 for both, while the one in the group has to go on at 7. No
        // source conversation is set, which leaves the header with the plain word "Forwarded".
        const auto forwardBack = [&](qint64 conversation, qint64 id, qint64 seq) {
            return LocalStoredMessageInsert({.message = LocalMessage({.messageId = id, .conversationId = conversation,
                                                                      .seq = seq, .senderUin = QStringLiteral("201"),
                                                                      .textContent = QStringLiteral("Look what you wrote"),
                                                                      .forwardFromMessageId = 42,
                                                                      .forwardAuthorUin = _device->uin(),
                                                                      .createdAtMs = at})});
        };
        TestAsync::run(store.storeHistoryPage(TestStore::historyPage({forwardBack(pm, 6001, 6001)}), _device->uin()));
        // In the group, the next message after the seeded ones, so that no gap lies below it.
        TestAsync::run(store.storeHistoryPage(TestStore::historyPage({forwardBack(group, 6002, 7)}), _device->uin()));
        NavigatorWindow navigator({QStringLiteral("UserProfileScreen")});
        ViewRegistry::instance().registerView(QStringLiteral("UserProfileScreen"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/OpenedPage.qml")));
        const auto headerOf = [](DialogScreenViewModel *model, const QString &key) {
            const int row = model->history()->indexOfKey(key);
            return row < 0 ? QString() : model->history()->rows().at(row).bubble.forwardHeaderValue().authorLabelText();
        };

        DialogScreenViewModel *model = _openPage(pm);
        QVERIFY(model);
        // The stored author is the user, yet the label must say Anna. The tap further down has to
        // agree with it and open the profile of 201, not the user's own.
        QTRY_COMPARE(headerOf(model, QStringLiteral("msg-6001")), QStringLiteral("Anna"));
        const int forwarded = model->history()->indexOfKey(QStringLiteral("msg-6001"));
        QCOMPARE(model->history()->rows().at(forwarded).bubble.forwardHeaderValue().sourceNameText(), QStringLiteral("Forwarded"));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-6001")));
        QVERIFY(QMetaObject::invokeMethod(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-6001")),
                                          "forwardAuthorTapped"));
        QTRY_COMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.stack()->property("currentItem").value<QQuickItem *>()->property("uin").toString(),
                 QStringLiteral("201"));

        // Opening the second page destroys the first one, so the model pointer is replaced along
        // with it.
        model = _openPage(group);
        QVERIFY(model);
        QTRY_COMPARE(headerOf(model, QStringLiteral("msg-6002")), QStringLiteral("Me"));
    }

    // A private conversation with a file still to download and one on this device, a voice note
    // whose length its header gives, a forward of the user's own message, emoji, and then the delete
    // question, the offer to save a file nothing opens and the save dialog, in both languages and
    // themes.
    void theFileVoiceForwardAndDeleteViewsShow_data() { ScreenshotRows::add(); }
    void theFileVoiceForwardAndDeleteViewsShow()
    {
        ScreenshotRows::apply();
        constexpr qint64 pm = 445;
        MessageStore &store = _device->store();
        TestAsync::run(store.upsertConversation(pm, QStringLiteral("Anna"), LocalConversation::typePrivate,
                                                {.peerUin = QStringLiteral("201")}));
        TestAsync::run(store.upsertContact(QStringLiteral("201"), QStringLiteral("Anna"), std::nullopt, false, false, std::nullopt));
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.pdf"));
        TestFiles::write(report, "%PDF-1.4\n");
        const QString note = dir.filePath(QStringLiteral("voice-note.wav"));
        TestFiles::write(note, TestWav::pcm8(37'000, 37'000));
        const qint64 at = _world->fake.clock.nowMs() - 10 * 60'000;
        // The id serves as sequence number and as seconds after the start, so the five rows have
        // no hole and are in time order. The forwarded message id is set together with the author,
        // and an empty reference becomes no reference at all.
        const auto row = [&](qint64 id, const QString &sender, int type, const QString &text, const QString &ref,
                             std::optional<QString> forwardAuthor = std::nullopt) {
            return LocalStoredMessageInsert({.message = LocalMessage({.messageId = id, .conversationId = pm, .seq = id,
                                                                      .senderUin = sender, .contentType = type,
                                                                      .textContent = text,
                                                                      .mediaRef = ref.isEmpty() ? std::nullopt : std::optional(ref),
                                                                      .forwardFromMessageId = forwardAuthor ? std::optional<qint64>(42) : std::nullopt,
                                                                      .forwardAuthorUin = forwardAuthor,
                                                                      .createdAtMs = at + id * 1000})});
        };
        TestAsync::run(store.storeHistoryPage(
            TestStore::historyPage(
                {row(1, QStringLiteral("201"), 3, QStringLiteral("contract.pdf"), QStringLiteral("f-1")),
                 row(2, _device->uin(), 3, QStringLiteral("report.pdf"), QStringLiteral("f-2")),
                 row(3, QStringLiteral("201"), 4, QString(), QStringLiteral("v-3")),
                 row(4, QStringLiteral("201"), 0, QStringLiteral("Look what you wrote"), QString(), _device->uin()),
                 row(5, QStringLiteral("201"), 0, QStringLiteral("Great 😀❤️👍 ☺ ⭐ — see you at 5"), QString())}),
            _device->uin()));
        FakeMessageMediaSource media;
        // The entry for f-1 has no localPath, although the source has a file to give for it, so
        // the row shows a file still to be fetched. The entry for f-2 below names its path and
        // stands for one already on the device.
        media.files.insert(QStringLiteral("f-1"), report);
        media.entries.insert(QStringLiteral("f-1"), LocalMediaEntry({.mediaRef = QStringLiteral("f-1"),
                                                                     .mimeType = QStringLiteral("application/pdf"),
                                                                     .fileSize = 48'000,
                                                                     .fileName = QStringLiteral("contract.pdf")}));
        media.entries.insert(QStringLiteral("f-2"), LocalMediaEntry({.mediaRef = QStringLiteral("f-2"),
                                                                     .mimeType = QStringLiteral("application/pdf"),
                                                                     .fileSize = 9,
                                                                     .fileName = QStringLiteral("report.pdf"),
                                                                     .localPath = report}));
        media.files.insert(QStringLiteral("v-3"), note);
        media.entries.insert(QStringLiteral("v-3"),
                             LocalMediaEntry({.mediaRef = QStringLiteral("v-3"), .localPath = note}));
        LocalFileOpener::setLauncherForTesting([](const QString &, const QStringList &) { return false; });
        const auto restore = qScopeGuard([] { LocalFileOpener::setLauncherForTesting(nullptr); });
        DialogScreenViewModel *model = _openPage(pm, &media);
        QVERIFY(model);
        // Waits for the newest row and then for the oldest, so that the list has laid out both
        // ends before the picture is taken.
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-5")));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-1")));
        QmlTestSupport::findItem(_window.get(), QStringLiteral("composerField"))->setProperty("text", QStringLiteral("Yes ❤️☺👍"));
        QTest::qWait(300);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-items-") + tag);
        QmlTestSupport::findItem(_window.get(), QStringLiteral("composerField"))->setProperty("text", QString());

        // The delete question of an own message: three answers inside the dialog.
        auto *menu = _page->findChild<MessageActionMenu *>();
        QVERIFY(menu);
        menu->choose(2, MessageAction::Delete);
        QQuickItem *forEveryone = nullptr;
        QTRY_VERIFY((forEveryone = QmlTestSupport::findItem(_window.get(), QStringLiteral("deleteForEveryone"))));
        QTRY_VERIFY(forEveryone->isVisible());
        QTest::qWait(300);
        QQuickItem *frame = forEveryone;
        // Climbs from the button to the item that draws the popup, known by the name of Qt's
        // internal class. Should no parent match, the loop ends at null and the check below
        // reports it.
        while (frame && !QByteArray(frame->metaObject()->className()).contains("PopupItem")) {
            frame = frame->parentItem();
        }
        QVERIFY(frame);
        for (const char *answer : {"deleteForMe", "deleteForEveryone"}) {
            QQuickItem *button = QmlTestSupport::findItem(_window.get(), QString::fromLatin1(answer));
            // The button's box in the popup's own coordinates: it has to begin at 0 or later and
            // end within the width. In a popup 300 wide, a button from 180 to 320 would fail, as
            // happens when translated labels do not fit in one line.
            const QRectF box = button->mapRectToItem(frame, QRectF(0, 0, button->width(), button->height()));
            QVERIFY2(box.left() >= 0 && box.right() <= frame->width(), answer);
        }
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-delete-") + tag);
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!forEveryone->isVisible());

        // A file nothing opens, offered for saving, and the save dialog.
        QVERIFY(QMetaObject::invokeMethod(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-1")), "mediaTapped"));
        QObject *offer = _page->findChild<QObject *>(QStringLiteral("saveInsteadDialog"));
        QTRY_VERIFY(offer->property("opened").toBool());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-open-failed-") + tag);
        QVERIFY(QMetaObject::invokeMethod(QmlTestSupport::findItem(_window.get(), QStringLiteral("saveInsteadSave")), "clicked"));
        QObject *picker = _page->findChild<QObject *>(QStringLiteral("saveInsteadPicker"));
        QVERIFY(picker);
        QTRY_VERIFY(picker->property("shown").toBool());
        QTest::qWait(500);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-save-dialog-") + tag);
        QVERIFY(QMetaObject::invokeMethod(picker, "close"));
        QTRY_VERIFY(!picker->property("shown").toBool());

        // The voice recorder on a computer without a microphone.
        auto *composer = _page->property("composer").value<ComposerState *>();
        // Has to come before recordVoice(), so that the recorder is made by this factory.
        // Otherwise the outcome would depend on the microphone of the computer that runs the test.
        composer->setRecorderFactory([] { return std::make_unique<NoMicrophone>(); });
        composer->recordVoice();
        QQuickItem *status = nullptr;
        QTRY_VERIFY((status = QmlTestSupport::findItem(_window.get(), QStringLiteral("voiceStatus"))) && status->isVisible());
        // A visible status line is not enough, since it could still be empty; the user has to be
        // told something in words.
        QTRY_VERIFY(!status->property("text").toString().isEmpty());
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("conversation-no-microphone-") + tag);
        QTest::keyClick(_window.get(), Qt::Key_Escape);
    }

    void theImageViewerLoads()
    {
        QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/Talvo/Conversation/ImageViewerPage.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // No image exists at this path, so the check is that the page can be created even without
        // a picture to show.
        std::unique_ptr<QObject> viewer(component.createWithInitialProperties({{QStringLiteral("imagePath"), QStringLiteral("/nonexistent.png")}}));
        QVERIFY(viewer);
    }

    void presenceChangesReadMembersAtMostEvery30Seconds()
    {
        DialogScreenViewModel *model = _openPage();
        QVERIFY(model);
        QTRY_COMPARE(_side->memberReads, 1);
        // Ten contact changes come while the test clock stands still, so all of them fall within
        // the thirty seconds after the first read and must not cause another.
        for (int i = 0; i < 10; ++i) {
            TestAsync::run(_device->chat().setContactLocalDisplayName(QStringLiteral("201"), QStringLiteral("A%1").arg(i)));
            QTest::qWait(5);
        }
        QTest::qWait(50);
        QCOMPARE(_side->memberReads, 1);
        // The changes above were held back, not dropped: once the thirty seconds are over, a
        // single read makes up for all ten.
        _world->fake.clock.advance(std::chrono::seconds(30));
        QTRY_COMPARE(_side->memberReads, 2);
        // No change has come since the second read, so another minute brings no third one. The
        // thirty seconds limit how often changes lead to a read; they are not a refresh interval.
        _world->fake.clock.advance(std::chrono::seconds(60));
        QTest::qWait(50);
        QCOMPARE(_side->memberReads, 2);
    }

    // A private conversation whose history this device holds no copies of (it was linked later)
    // says so in their place, once for the whole run, instead of showing nothing.
    void aHistoryWithoutCopiesHereSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("notice");
        const QString english =
            QStringLiteral("Earlier messages were encrypted for your other devices and can't be shown on this one.");
        const QString russian = QStringLiteral(
            "Более ранние сообщения были зашифрованы для других ваших устройств, и на этом их показать нельзя.");
        QTest::newRow("en") << "en" << ThemeMode::light << english;
        QTest::newRow("en-dark") << "en" << ThemeMode::dark << english;
        QTest::newRow("ru") << "ru" << ThemeMode::light << russian;
        QTest::newRow("ru-dark") << "ru" << ThemeMode::dark << russian;
    }

    void aHistoryWithoutCopiesHereSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, notice);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        const qint64 pm = 4242;
        MessageStore &store = _device->store();
        TestAsync::run(store.upsertConversation(pm, QStringLiteral("Bob"), 0, {.peerUin = QStringLiteral("201")}));
        const qint64 base = _world->fake.clock.nowMs() - 60 * 60'000;
        QList<LocalStoredMessageInsert> page;
        // Messages 7001 to 7004 have neither text nor media and form one run. Their shared card is
        // named after the last of them, "nocopy-7004", and the ordinary message 7005 ends the run
        // and keeps its own bubble.
        for (int seq = 1; seq <= 4; ++seq) {
            page.append(LocalStoredMessageInsert({.message = LocalMessage({.messageId = 7000 + seq,
                                                                           .conversationId = pm,
                                                                           .seq = seq,
                                                                           .senderUin = QStringLiteral("201"),
                                                                           .contentType = LocalMessage::withoutCopyHere,
                                                                           .createdAtMs = base + seq * 60'000})}));
        }
        page.append(
            LocalStoredMessageInsert({.message = LocalMessage({.messageId = 7005,
                                                               .conversationId = pm,
                                                               .seq = 5,
                                                               .senderUin = QStringLiteral("201"),
                                                               .textContent = QStringLiteral("Got your new laptop?"),
                                                               .createdAtMs = base + 10 * 60'000})}));
        TestAsync::run(store.storeHistoryPage(TestStore::historyPage(page), _device->uin()));
        DialogScreenViewModel *model = _openPage(pm);
        QVERIFY(model);
        // The window still holds all five messages: the four without a copy are folded into one
        // card when rows are made for the screen, not when they are loaded.
        QTRY_COMPARE(model->window().messages().size(), 5);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = QmlTestSupport::findItem(_window.get(), QStringLiteral("nocopy-7004"))));
        auto *label = card->findChild<QQuickItem *>(QStringLiteral("withoutCopyNotice"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), notice);
        QVERIFY(label->isVisible());
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("msg-7005")));
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_window.get(),
                                       QStringLiteral("conversation-without-copies-")
                                           + QString::fromLatin1(QTest::currentDataTag()));
    }
};

// The test class is declared in a source file and not in a header, so its generated meta-object
// code has to be included here at the end; Qt Test finds the test slots through it.
TALVO_TEST_MAIN(TestDialogPage)
#include "tst_dialogpage.moc"
