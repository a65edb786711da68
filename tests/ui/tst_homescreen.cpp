/*
 * Checks the home screen at three levels: pure functions for badge counts and error texts, a
 * view-model driven without its window, and the program's real window loaded from QML. Each test
 * gets a fresh ShellFixture, whose test network, clock and shell stand in for the outside world.
 * View-model tests sign in through _signedInHome(), then either push values into the chat streams
 * or let a second account place a real call, and wait for the view-model to follow. Window tests
 * load the main window and drive it by keys or by the view-model found inside it. Locale, theme,
 * view registry and host channel are shared by the whole process, so what a test changes there is
 * put back afterwards.
 */
#include "NavigatorWindow.h"
#include "ShellFixture.h"
#include "chat/ChatContext.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "chat/ServerSync.h"
#include "account/SessionStore.h"
#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "settings/NotificationPreferencesStore.h"
#include "support/ExceptionMetaType.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "platform/StateError.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolException.h"
#include "remote/DesktopHostChannels.h"
#include "ui/home/CallAcceptance.h"
#include "ui/home/CallErrorText.h"
#include "ui/home/HomeViewModel.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/home/UnreadBadges.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using View = AppShellViewModel::View;

namespace {

// Builds an in-memory conversation for the counting test; nothing is written to the database.
LocalConversation conversation(int type, int unread)
{
    // Static, so each call gives a new id and conversations in one list never share one.
    static qint64 nextId = 1;
    LocalConversation::Fields fields;
    fields.conversationId = nextId++;
    fields.type = type;
    fields.unreadCount = unread;
    return LocalConversation(fields);
}

// Sets just the three badge switches and leaves the other preferences at their defaults.
NotificationPreferences switches(bool personal, bool groups, bool channels)
{
    NotificationPreferences preferences;
    preferences.badgeCountPersonal = personal;
    preferences.badgeCountGroups = groups;
    preferences.badgeCountChannels = channels;
    return preferences;
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> _world;
    // Created by _signedInHome() and null in tests that load the real window, which has its own
    // view-model. It works on the chat owned by _world's shell, so cleanup() drops it first.
    std::unique_ptr<HomeViewModel> _home;

    // A signed-in shell on the home screen with its first sync done, and the screen's view-model.
    HomeViewModel &_signedInHome()
    {
        // The account must be saved before the shell starts, so that the shell restores it and
        // reaches Home without a sign-in form.
        _world->savedAccount();
        _world->startShell();
        // qFatal is used because QVERIFY returns without a value and cannot stand in a function
        // that returns a reference; going on without a home screen would be pointless anyway.
        if (!_world->waitForView(View::Home)) {
            qFatal("no home screen");
        }
        // Home appears before the first sync has ended. Waiting for the end, up to 30 seconds,
        // keeps late sync results from mixing with the counts a test sets up.
        if (!QTest::qWaitFor([&] { return !_world->shell().chat()->core().sync->isBootstrapRunning(); }, 30'000)) {
            qFatal("the bootstrap never ended");
        }
        _home = std::make_unique<HomeViewModel>();
        _home->setChat(_world->shell().chatHandle());
        // Lets the work queued by setChat() run, so tests start from a view-model at rest.
        ShellFixture::settle();
        return *_home;
    }
    // Raising one of these streams imitates the chat core reporting a change, with no server
    // traffic. Like the next two helpers it needs a started shell that has a chat.
    ChatStreams &_streams() { return _world->shell().chat()->core().context->streams(); }
    ChatService &_shellChat() { return *_world->shell().chat(); }
    // With no call at all this gives the state of a default ActiveCallSession, so polling is
    // possible before a call exists.
    ActiveCallState _shellCallState() { return _shellChat().activeCall().value_or(ActiveCallSession{}).state; }
    static ActiveCallState _callState(ChatTestDevice &device)
    {
        return device.chat().activeCall().value_or(ActiveCallSession{}).state;
    }
    // Another account that has a private conversation with the shell's account and calls it.
    std::unique_ptr<ChatTestDevice> _caller()
    {
        // Needs a signed-in shell, whose uin is the one to talk to. Besides returning the device
        // it fills _callerConversation, which the tests then use to place the call; the device
        // must be kept alive as long as the call.
        ChatTestNetwork &network = _world->network();
        auto caller = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")));
        _callerConversation =
            TestAsync::run(caller->chat().startPm(_world->shell().chatHandle()->uin().toLongLong())).conversationId;
        return caller;
    }
    // Zero until _caller() has run; it is the conversation id to call in from the caller's device.
    qint64 _callerConversation = 0;
    // Writes straight to the local database and raises no stream, so the view-model does not
    // notice by itself. A test must raise the conversations stream or resume the application to
    // have the rows counted.
    void _storeUnread(qint64 id, int type, int unread)
    {
        MessageStore store(LocalDatabase::instance());
        TestAsync::run(store.upsertConversation(id, QStringLiteral("Conversation %1").arg(id), type));
        // The upsert takes no unread count, so the count is built one increment at a time: 150
        // unread means 150 calls.
        for (int i = 0; i < unread; ++i) {
            TestAsync::run(store.incrementUnread(id));
        }
    }

    // The program's window signed in to a saved account, showing home, active; null otherwise.
    // Any warning from here on fails the test.
    QQuickWindow *_activeHomeWindow(QQmlApplicationEngine &engine)
    {
        // Set before the window is loaded, so warnings from loading the QML count too.
        QmlTestSupport::failOnAnyWarning();
        _world->savedAccount();
        QQuickWindow *window = QmlTestSupport::showMainWindow(engine);
        // A window that failed to load leaves the model null, and the next check turns that into a
        // null result; callers verify it, since QVERIFY cannot be used here.
        auto *model = window ? window->findChild<AppShellViewModel *>() : nullptr;
        if (!model || !QTest::qWaitFor([&] { return model->view() == View::Home; }, 30'000)) {
            return nullptr;
        }
        // Key events and active focus need an active window, which the keyboard tests depend on.
        window->requestActivate();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { _world = std::make_unique<ShellFixture>(); }
    void cleanup()
    {
        // The view-model goes before the world that owns the chat it listens to.
        _home.reset();
        _world.reset();
        // These notifiers outlive the test, so the language and theme chosen by one data row would
        // otherwise carry over to the next test.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void badgesCountByKindAndSwitch_data()
    {
        QTest::addColumn<bool>("personal");
        QTest::addColumn<bool>("groups");
        QTest::addColumn<bool>("channels");
        QTest::addColumn<int>("chats");
        QTest::addColumn<int>("tasks");
        // Unread: private 3, group 5, channel 7, task 11, bot (kind 4) 13.
        QTest::newRow("every switch on") << true << true << true << 3 + 5 + 7 + 13 << 11;
        // The personal switch governs bots as well as private chats: 3 and 13 both drop out,
        // leaving 5 + 7 = 12.
        QTest::newRow("personal off") << false << true << true << 5 + 7 << 11;
        QTest::newRow("groups off") << true << false << true << 3 + 7 + 13 << 11;
        QTest::newRow("channels off") << true << true << false << 3 + 5 + 13 << 11;
        // Tasks have no switch of their own: with all three off the chats count is 0 and the tasks
        // count is still 11.
        QTest::newRow("every switch off") << false << false << false << 0 << 11;
    }
    void badgesCountByKindAndSwitch()
    {
        QFETCH(bool, personal);
        QFETCH(bool, groups);
        QFETCH(bool, channels);
        // One conversation of each kind, with unread counts chosen so that a wrongly included or
        // omitted kind changes the sum.
        const QList<LocalConversation> mixed{conversation(0, 3), conversation(1, 5), conversation(2, 7),
                                             conversation(3, 11), conversation(4, 13)};
        const UnreadBadges badges = UnreadBadges::count(mixed, switches(personal, groups, channels));
        QTEST(badges.chats, "chats");
        QTEST(badges.tasks, "tasks");
    }

    void badgeTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Nothing unread gives an empty text rather than "0".
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        // The last count shown exactly; from 100 on the text is fixed at "99+".
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("150") << 150 << "99+";
    }
    void badgeTexts()
    {
        QFETCH(int, count);
        QTEST(UnreadBadges::text(count), "text");
    }

    void theChatsBadgeFollowsMessagesAndThePersonalSwitch()
    {
        HomeViewModel &home = _signedInHome();
        QCOMPARE(home.selectedTab(), HomeViewModel::chatsTab);
        _storeUnread(900, LocalConversation::typePrivate, 150);
        _storeUnread(901, LocalConversation::typeTask, 4);
        // The rows are already stored; this signal is what makes the view-model read them again.
        _streams().conversations.raise();
        // The number stays exact at 150 while its text is capped, so the two are checked apart.
        QTRY_COMPARE(home.chatsUnread(), 150);
        QCOMPARE(home.chatsBadge(), QStringLiteral("99+"));
        QCOMPARE(home.tasksBadge(), QStringLiteral("4"));

        NotificationPreferences off = NotificationPreferencesStore::instance().current();
        off.badgeCountPersonal = false;
        off.badgeCountGroups = false;
        off.badgeCountChannels = false;
        // Saving is enough: no conversations stream is raised here, so the recount must come from
        // the preferences change itself.
        TestAsync::run(NotificationPreferencesStore::instance().save(off));
        QTRY_COMPARE(home.chatsUnread(), 0);
        QCOMPARE(home.chatsBadge(), QString());
        // The task count is untouched by the three switches, even though the chats count fell from
        // 150 to 0.
        QCOMPARE(home.tasksUnread(), 4);
    }

    void resumingRecountsTheBadges()
    {
        HomeViewModel &home = _signedInHome();
        _storeUnread(902, LocalConversation::typeGroup, 2);
        // Gives a recount the chance to happen, so the 0 that follows shows that storing rows
        // alone triggers none.
        ShellFixture::settle();
        QCOMPARE(home.chatsUnread(), 0);
        // Going inactive must not recount either; only the return to active, below, picks up the 2
        // stored messages.
        home.setApplicationActive(false);
        ShellFixture::settle();
        QCOMPARE(home.chatsUnread(), 0);
        home.setApplicationActive(true);
        QTRY_COMPARE(home.chatsUnread(), 2);
    }

    void backOnAnotherTabSelectsChats()
    {
        HomeViewModel &home = _signedInHome();
        home.selectTab(HomeViewModel::tasksTab);
        // True means the step back was used up by changing tab. On Chats there is nothing left to
        // do, so the second call gives false and the tab stays.
        QVERIFY(home.back());
        QCOMPARE(home.selectedTab(), HomeViewModel::chatsTab);
        QVERIFY(!home.back());
        QCOMPARE(home.selectedTab(), HomeViewModel::chatsTab);
    }

    void theCallOverlayHidesOnTheCallsTab()
    {
        HomeViewModel &home = _signedInHome();
        QVERIFY(!home.callOverlayVisible());
        ActiveCallSession call;
        call.callId = QStringLiteral("voice-1");
        call.state = ActiveCallState::incoming;
        // The call exists only on the stream, which is enough for the overlay; no server or second
        // device takes part.
        _streams().callState.raise(call);
        QTRY_VERIFY(home.callOverlayVisible());
        QCOMPARE(home.lastIncomingCallId(), std::optional<QString>(QStringLiteral("voice-1")));
        home.selectTab(HomeViewModel::callsTab);
        // Checked without waiting: the overlay's visibility follows the selected tab at once,
        // while changes from the stream are polled for.
        QVERIFY(!home.callOverlayVisible());
        home.selectTab(HomeViewModel::chatsTab);
        // An ended call clears the remembered incoming id while a session is still reported; the
        // overlay is checked as gone only after the stream carries no call.
        call.state = ActiveCallState::ended;
        _streams().callState.raise(call);
        QTRY_VERIFY(!home.lastIncomingCallId());
        _streams().callState.raise(std::nullopt);
        QTRY_VERIFY(!home.callOverlayVisible());
    }

    void openingTheCallPicksTheViewerOnlyForASessionThisSideViews_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("page");
        QTest::newRow("voice") << int(CallMediaType::voice) << false << "CallsScreen";
        // For remote desktop the direction decides the role: an incoming session shares this
        // screen and opens the ordinary call page, an outgoing one views the other screen and
        // opens the viewer.
        QTest::newRow("remote desktop, hosting") << int(CallMediaType::remoteDesktop) << false << "CallsScreen";
        QTest::newRow("remote desktop, viewing") << int(CallMediaType::remoteDesktop) << true
                                                 << "RemoteDesktopViewerScreen";
    }
    void openingTheCallPicksTheViewerOnlyForASessionThisSideViews()
    {
        QFETCH(int, media);
        QFETCH(bool, outgoing);
        QFETCH(QString, page);
        // The row's page is the only name handed to the window, so the stack reaching depth 1
        // stands for that page having been opened.
        NavigatorWindow window({page});
        QQuickItem *stack = window.stack();

        HomeViewModel &home = _signedInHome();
        ActiveCallSession call;
        call.callId = QStringLiteral("call-1");
        call.mediaType = CallMediaType(media);
        call.isOutgoing = outgoing;
        call.state = ActiveCallState::active;
        _streams().callState.raise(call);
        QTRY_VERIFY(home.callOverlayVisible());
        home.openFullscreenCallScreen();
        QCOMPARE(stack->property("depth").toInt(), 1);

    }

    void anActiveIncomingRemoteDesktopCallShowsTheHostBanner()
    {
        HomeViewModel &home = _signedInHome();
        // isOutgoing is left at its default, which the banner must take as incoming; the later
        // switch to true, with all else equal, is what hides it.
        ActiveCallSession call;
        call.callId = QStringLiteral("desk-1");
        call.mediaType = CallMediaType::remoteDesktop;
        call.peerTitle = QStringLiteral("Ann");
        call.state = ActiveCallState::active;
        _streams().callState.raise(call);
        QTRY_VERIFY(home.hostBannerVisible());
        QCOMPARE(home.hostBannerTitle(), QStringLiteral("Ann"));
        call.isOutgoing = true;
        _streams().callState.raise(call);
        QTRY_VERIFY(!home.hostBannerVisible());
    }

    void callErrorTexts_data()
    {
        // QTest can carry an exception_ptr in a column only because it is known to the meta-type
        // system.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        // Makes the exception without throwing it; an empty code stands for an error that came
        // with none.
        const auto refusal = [](std::optional<int> code, const QString &message) {
            return std::make_exception_ptr(TalvoProtocolException(message, code));
        };
        // Under code 18 the message decides the text: this one is reworded, the one about the
        // other user is kept, and any further wording, such as "Busy.", becomes the general
        // sentence.
        QTest::newRow("own call") << refusal(18, "You are already in another call.") << "You already have an active call.";
        QTest::newRow("peer's call") << refusal(18, "The other user is already in another call.")
                                     << "The other user is already in another call.";
        QTest::newRow("other busy") << refusal(18, "Busy.") << "One of the users is already in another call.";
        // The same message as in the first row but with code 12 comes through unchanged, so the
        // rewording depends on the code and not on the message alone.
        QTest::newRow("other code") << refusal(12, "You are already in another call.") << "You are already in another call.";
        QTest::newRow("no code") << refusal(std::nullopt, "Request timed out") << "Request timed out";
        // An error that is no protocol exception is shown by its own description, here with the
        // "Bad state: " prefix.
        QTest::newRow("other error") << std::make_exception_ptr(StateError(QStringLiteral("No call."))) << "Bad state: No call.";
    }

    void callErrorTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(CallErrorText::describe(error), text);
    }

    void theOverlayActionsAnswerARealCall_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("decline") << false;
        QTest::newRow("accept, then hang up") << true;
    }

    void theOverlayActionsAnswerARealCall()
    {
        QFETCH(bool, accept);
        NavigatorWindow window({QStringLiteral("CallsScreen")});
        HomeViewModel &home = _signedInHome();
        const auto caller = _caller();
        // Goes through the test network, so the overlay's actions are answered by a real second
        // device and not by a raised stream.
        const CallStartResult started = TestAsync::run(caller->chat().startCall(_callerConversation, CallMediaType::voice));
        QTRY_VERIFY(home.callOverlayVisible());
        QCOMPARE(_shellCallState(), ActiveCallState::incoming);
        QCOMPARE(window.depth(), 1); // the shell's ringing opened the call view
        if (!accept) {
            home.rejectActiveCall();
            // The state is read on the caller's device, which proves that the refusal travelled
            // there and was not just recorded by the shell.
            QTRY_COMPARE(_callState(*caller), ActiveCallState::rejected);
            return;
        }
        home.acceptActiveCall();
        // Both sides must be active before the hang-up, or the test would end a call that was
        // still being set up.
        QTRY_COMPARE(_callState(*caller), ActiveCallState::active);
        QTRY_COMPARE(_shellCallState(), ActiveCallState::active);
        QCOMPARE(window.depth(), 1); // never a second call view
        home.hangupActiveCall();
        QTRY_COMPARE(_callState(*caller), ActiveCallState::ended);
        // The shell must still hold the session after the hang-up for this to be read, and its id
        // must be the one the caller was given when starting.
        QCOMPARE(_shellChat().activeCall()->callId, started.callId);
    }

    void aBusyRefusalOfTheAcceptShowsItsText()
    {
        HomeViewModel &home = _signedInHome();
        const auto caller = _caller();
        TestAsync::run(caller->chat().startCall(_callerConversation, CallMediaType::voice));
        QTRY_VERIFY(home.callOverlayVisible());
        // Scripted only once the call is ringing, so that it is the accept that meets the refusal.
        _world->network().server().scriptError(RequestType::callAction, FrameType::error, 18,
                                               QStringLiteral("You are already in another call."));
        // The spy has to exist before the accept, or a notice sent early would be missed.
        QSignalSpy notices(&home, &HomeViewModel::notice);
        home.acceptActiveCall();
        QTRY_COMPARE(notices.size(), 1);
        // Code 18 with this message takes the reworded text, the same mapping as in
        // callErrorTexts.
        QCOMPARE(notices.first().first().toString(), QStringLiteral("You already have an active call."));
        // A refused accept leaves the call ringing on this side; it is neither active nor ended.
        QCOMPARE(_shellCallState(), ActiveCallState::incoming);
    }

    // With nowhere to ask (no home screen shows a prompt slot here), no one said yes: the request is
    // turned down. What a person answers is tested on the program's own window.
    void aRemoteDesktopRequestNoOneCanBeAskedAboutIsRejected()
    {
        NavigatorWindow window({QStringLiteral("CallsScreen"), QStringLiteral("RemoteDesktopViewerScreen"),
                                CallAcceptance::permissionPromptName});
        // Collects the "enabled" argument of each configureHostCompanionInput call, in order.
        QVariantList companionInput;
        DesktopHostChannels::remote()->setHandler([&](const QString &method, const QVariant &argument) {
            if (method == QStringLiteral("configureHostCompanionInput")) {
                companionInput.append(argument.toMap().value(QStringLiteral("enabled")));
            }
            return QVariant();
        });
        // The handler holds a reference to companionInput. This guard is declared after the list
        // and so runs before the list is destroyed, also when a check returns early, and the
        // channel never calls into a dead variable.
        const auto restoreChannel = qScopeGuard([] { DesktopHostChannels::remote()->setHandler({}); });

        HomeViewModel &home = _signedInHome();
        const auto caller = _caller();
        TestAsync::run(caller->chat().startRemoteDesktop(_callerConversation));
        QTRY_VERIFY(home.callOverlayVisible());
        QCOMPARE(window.depth(), 0); // a request opens nothing
        home.acceptActiveCall();
        QTRY_COMPARE(_callState(*caller), ActiveCallState::rejected);
        // Exactly one call, turning companion input off: at no point was it turned on for a
        // request that nobody granted.
        QCOMPARE(companionInput, QVariantList{false});
        QCOMPARE(window.depth(), 0);
    }

    void theConnectionStateReachesTheBanner()
    {
        HomeViewModel &home = _signedInHome();
        // The starting value comes from the real sign-in; the two states after it are raised by
        // hand and mapped from the chat's enum to the banner's.
        QCOMPARE(home.connectionState(), ConnectionStatus::Connected);
        _streams().connectionState.raise(ChatConnectionState::reconnecting);
        QTRY_COMPARE(home.connectionState(), ConnectionStatus::Reconnecting);
        _streams().connectionState.raise(ChatConnectionState::disconnected);
        QTRY_COMPARE(home.connectionState(), ConnectionStatus::Disconnected);
    }

    // QTest finds rows by the function's name, so this borrows the language and theme rows from
    // the window test.
    void theBootstrapViewOffersRetryAfterTheLastAttempt_data() { theWindowShowsEachStateInEachThemeAndLanguage_data(); }
    void theBootstrapViewOffersRetryAfterTheLastAttempt()
    {
        using namespace std::chrono_literals;
        QmlTestSupport::failOnQmlWarning();
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        // The saved session is changed and stored again before the window loads, because restoring
        // reads it at start.
        AccountSession saved = _world->savedAccount();
        saved.serverPort = 1; // nothing listens there
        TestAsync::run(SessionStore::instance().save(saved));

        QQmlApplicationEngine engine;
        auto *window = QmlTestSupport::showMainWindow(engine);
        QVERIFY(window);
        auto *model = window->findChild<AppShellViewModel *>();
        // Each turn gives an attempt 200 ms of real time to fail, then moves the test clock 4
        // seconds to pass the wait before the next one. It stops as soon as the view leaves
        // Restoring, and after two turns, or 8 seconds of test time, at the latest.
        for (int pause = 0; pause < 2 && model->view() == View::Restoring; ++pause) {
            QTest::qWait(200);
            _world->clock().advance(4s);
        }
        QTRY_COMPARE(model->view(), View::RestoreFailed);
        QQuickItem *retry = nullptr;
        // The button is looked up again at each poll, since it may not be built when the state
        // changes; the null check comes before isVisible() for the same reason.
        QTRY_VERIFY((retry = QmlTestSupport::findItem(window, QStringLiteral("bootstrapRetry"))) && retry->isVisible());
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(window, QStringLiteral("bootstrap-failed-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // Alt+Left leaves a page over the home screen, even with the keyboard in a text field, and
    // leaves the home screen's tab alone; on the home screen it goes back to Chats.
    void altLeftLeavesThePageOverTheHomeScreenFirst()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = _activeHomeWindow(engine);
        QVERIFY(window);
        auto *home = window->findChild<HomeViewModel *>();
        QVERIFY(home);
        // A tab other than Chats is selected so that a key press wrongly reaching the home screen
        // would show as a change of tab.
        home->selectTab(HomeViewModel::tasksTab);
        QQuickItem *stack = QmlTestSupport::findItem(window, QStringLiteral("rootStack"));
        QVERIFY(stack);
        ViewRegistry::instance().registerView(QStringLiteral("WritingPage"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestWritingPage.qml")));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("WritingPage")));
        // The stack must have finished its transition before a key is sent; the same wait stands
        // before the second press.
        QTRY_VERIFY(!stack->property("busy").toBool());
        // Focus must really be in the text field, which is the case where a key could be
        // swallowed; the null check covers the moment when nothing has focus.
        QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(),
                     QStringLiteral("writingField"));

        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        // The first press only removes the page, depth 2 to 1, and Tasks stays selected; the
        // second one, with no page left, moves to Chats.
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(home->selectedTab(), HomeViewModel::tasksTab);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(home->selectedTab(), HomeViewModel::chatsTab);
        // An empty URL takes the test page out of the shared registry again.
        ViewRegistry::instance().registerView(QStringLiteral("WritingPage"), QUrl());
        engine.clearComponentCache();
    }

    // Only the tab shown is built at first; one shown once stays built, as it was left.
    void aTabIsBuiltWhenFirstShownAndKept()
    {
        const QStringList views{QStringLiteral("ContactsScreen"), QStringLiteral("CallsScreen"), QStringLiteral("ChatListScreen"),
                                QStringLiteral("TasksScreen"), QStringLiteral("SettingsScreen")};
        // All five names lead to the same test file, so the number of "testTab" items in the
        // window is the number of tabs built.
        for (const QString &view : views) {
            ViewRegistry::instance().registerView(view, QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestTab.qml")));
        }
        // Declared before the engine, so it runs after the engine is gone, and it runs even if a
        // check ends the test early.
        const auto unregister = qScopeGuard([&views] {
            for (const QString &view : views) {
                ViewRegistry::instance().registerView(view, QUrl());
            }
        });
        QQmlApplicationEngine engine;
        QQuickWindow *window = _activeHomeWindow(engine);
        QVERIFY(window);
        auto *home = window->findChild<HomeViewModel *>();
        QVERIFY(home);
        // Walks the whole item tree afresh at each call and counts hidden items too, since a tab
        // that is built but not shown must still be found.
        const auto built = [window] {
            QList<QQuickItem *> found;
            QList<QQuickItem *> under{window->contentItem()};
            while (!under.isEmpty()) {
                QQuickItem *item = under.takeLast();
                if (item->objectName() == QLatin1String("testTab")) {
                    found.append(item);
                }
                under += item->childItems();
            }
            return found;
        };
        QTRY_COMPARE(built().size(), 1);
        // Keeps hold of the very item first built. Checking this one later, and not a new lookup,
        // is what tells a kept tab from a rebuilt one.
        const QPointer<QQuickItem> chats = built().constFirst();
        QVERIFY(chats->isVisible());

        home->selectTab(HomeViewModel::settingsTab);
        // Settings adds a second item while Chats stays built; going back to Chats must leave the
        // count at 2.
        QTRY_COMPARE(built().size(), 2);
        home->selectTab(HomeViewModel::chatsTab);
        QTRY_VERIFY(chats->isVisible());
        QCOMPARE(built().size(), 2);
        engine.clearComponentCache();
    }

    // Tab walks every tab of the navigation, and the ring shows where the keyboard is.
    void tabReachesTheNavigationAndShowsWhereItIs()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = _activeHomeWindow(engine);
        QVERIFY(window);
        QTRY_VERIFY(QmlTestSupport::findItem(window, QStringLiteral("homeTab4")));

        // Focus may sit on an unnamed item inside a tab, so the name is taken from the nearest
        // ancestor that has one. Null, or no name up to the root, gives an empty string.
        const auto named = [](QQuickItem *item) {
            for (; item; item = item->parentItem()) {
                if (!item->objectName().isEmpty()) {
                    return item->objectName();
                }
            }
            return QString();
        };
        QStringList reached;
        QQuickItem *ring = QmlTestSupport::findItem(window, QStringLiteral("focusRing"));
        QVERIFY(ring);
        bool ringShown = false;
        // A fixed number of presses bounds the walk; the order of the stops does not matter, only
        // that each tab is among them.
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(window, Qt::Key_Tab);
            const QString name = named(window->activeFocusItem());
            reached.append(name);
            if (name == QStringLiteral("homeTab3")) {
                QTRY_VERIFY(ring->isVisible());
                // Both rectangles are mapped to scene coordinates, because ring and tab have
                // different parents; the ring has to enclose the tab entirely.
                const QRectF tab = window->activeFocusItem()->mapRectToScene(window->activeFocusItem()->boundingRect());
                QVERIFY(ring->mapRectToScene(ring->boundingRect()).contains(tab));
                QmlTestSupport::saveScreenshot(window, QStringLiteral("home-focus-ring"));
                ringShown = true;
            }
        }
        for (const QString &expected : {QStringLiteral("homeTab0"), QStringLiteral("homeTab1"), QStringLiteral("homeTab2"),
                                         QStringLiteral("homeTab3"), QStringLiteral("homeTab4")}) {
            QVERIFY2(reached.contains(expected), qPrintable(expected + QStringLiteral(" not in ") + reached.join(u',')));
        }
        // Without this the test would pass with the ring never looked at, had homeTab3 not been
        // reached.
        QVERIFY(ringShown);
        // Space on a focused tab selects it.
        while (named(window->activeFocusItem()) != QStringLiteral("homeTab4")) {
            // Relies on the check above, which showed that Tab reaches homeTab4; otherwise this
            // loop would have no end.
            QTest::keyClick(window, Qt::Key_Tab);
        }
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(window->findChild<HomeViewModel *>()->selectedTab(), 4);
        engine.clearComponentCache();
    }

    void theWindowShowsEachStateInEachThemeAndLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        // The row names also end up in the screenshot names, which keeps the pictures of each
        // language and theme apart.
        QTest::newRow("en-dark") << "en" << ThemeMode::dark;
        QTest::newRow("ru-light") << "ru" << ThemeMode::light;
    }
    void theWindowShowsEachStateInEachThemeAndLanguage()
    {
        QmlTestSupport::failOnAnyWarning();
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        // Language and theme are set before the window is created, so its first frame already has
        // them.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        _world->savedAccount();

        QQmlApplicationEngine engine;

        auto *window = QmlTestSupport::showMainWindow(engine);

        QVERIFY(window);
        auto *shell = QmlTestSupport::findItem(window, QStringLiteral("bootstrapScreen"));
        QVERIFY(shell);
        // Taken before any wait for Home, to catch the window while it is still restoring.
        QmlTestSupport::saveScreenshot(window, QStringLiteral("bootstrap-restoring-") + tag);

        auto *model = window->findChild<AppShellViewModel *>();
        QVERIFY(model);
        QVERIFY(QTest::qWaitFor([&] { return model->view() == View::Home; }, 30'000));
        // As in _signedInHome(), the first sync must be over before unread messages are stored and
        // counted.
        QVERIFY(QTest::qWaitFor([&] { return !model->chat()->core().sync->isBootstrapRunning(); }, 30'000));
        _storeUnread(903, LocalConversation::typePrivate, 120);
        model->chat()->core().context->streams().conversations.raise();
        QTRY_VERIFY(QmlTestSupport::findItem(window, QStringLiteral("homeTab2Badge"))->isVisible());
        QmlTestSupport::saveScreenshot(window, QStringLiteral("home-") + tag);

        auto *banner = QmlTestSupport::findItem(window, QStringLiteral("homeConnectionBanner"));
        QVERIFY(banner && !banner->isVisible());
        auto *bannerText = QmlTestSupport::findItem(window, QStringLiteral("connectionBannerText"));
        const std::pair<ChatConnectionState, const char *> states[] = {
            {ChatConnectionState::reconnecting, "reconnecting"}, {ChatConnectionState::disconnected, "disconnected"}};
        for (const auto &[state, name] : states) {
            // In the second round the banner is already visible, so visibility alone would prove
            // nothing; the text must also differ from the one before.
            const QString before = bannerText->property("text").toString();
            model->chat()->core().context->streams().connectionState.raise(state);
            QTRY_VERIFY(banner->isVisible() && bannerText->property("text").toString() != before);
            QTest::qWait(300); // the colour change
            QmlTestSupport::saveScreenshot(window, QStringLiteral("home-banner-%1-").arg(QLatin1String(name)) + tag);
        }
        QTRY_VERIFY(banner->height() > 0);
        engine.clearComponentCache();
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
TALVO_TEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
