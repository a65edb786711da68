/*
 * Follows calls from both ends: a caller and a callee device share one private conversation, and a
 * model or page is bound to the handle of whichever side is being looked at. Tests act through one
 * side's model or chat service and wait until the change has reached the other. Media states come
 * from the fake engines, for which the tests publish snapshots by hand. Ringing goes through a
 * single SoundService for both sides, with a counting sink in place of real sound. Other tests
 * feed the call banner a session built by hand, or push the page over another one.
 */
#include "calls/rtc/VideoRenderer.h"
#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "CallsViewFixture.h"
#include "PageWindow.h"
#include "support/ChatTestWorld.h"
#include "support/FedVideoStream.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/calls/CallOverlayViewModel.h"
#include "ui/calls/CallsScreenViewModel.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QVideoSink>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the alerts of the ringtone instead of playing them.
class CountingAlerts final : public SoundSink
{
public:
    // Finishes at once and counts alerts only; other sounds pass uncounted.
    QCoro::Task<> play(InterfaceSound sound) override
    {
        alerts += sound == InterfaceSound::alert ? 1 : 0;
        co_return;
    }
    int alerts = 0;
};

} // namespace

// The calls screen on real calls between two chat services of the development server (fake
// media engines): its texts and actions, the ringback it shares with other calls screens, and
// the page itself in each state.
// A conversation page as the banner's host: what the banner asked of it, in order.
class ConversationHost final : public QObject
{
    Q_OBJECT
public:
    // Keeps the order and any repeats, so a comparison with the whole list also shows that nothing
    // else was called.
    QStringList asked;
    // Invokable, so that the banner's QML can call these by name on a plain object.
    Q_INVOKABLE void acceptCall() { asked << QStringLiteral("accept"); }
    Q_INVOKABLE void rejectCall() { asked << QStringLiteral("reject"); }
    Q_INVOKABLE void hangupCall() { asked << QStringLiteral("hangup"); }
    Q_INVOKABLE void openCallsScreen() { asked << QStringLiteral("open"); }
};

// Holds both ends of a call for one test. init() builds from the world outwards to the handles and
// cleanup() takes them down the other way.
class TestCallsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _caller;
    std::unique_ptr<ChatTestDevice> _callee;
    std::unique_ptr<ChatSessionHandle> _callerHandle;
    std::unique_ptr<ChatSessionHandle> _calleeHandle;
    // Shared with the SoundService, which plays into it while the tests read its count.
    std::shared_ptr<CountingAlerts> _sounds;
    qint64 _conversation = 0;

    // The handle decides the side: the caller's shows an outgoing call, the callee's an incoming
    // one.
    std::unique_ptr<CallsScreenViewModel> _screen(ChatSessionHandle *handle)
    {
        auto model = std::make_unique<CallsScreenViewModel>();
        model->setChat(handle);
        return model;
    }

    // The call always goes from _caller to _callee. It returns when the caller's request is done,
    // which may be before the callee's device knows of the call, so tests wait for the callee's
    // state themselves.
    CallStartResult _call(CallMediaType media = CallMediaType::voice)
    {
        return TestAsync::run(_caller->chat().startCall(_conversation, media));
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<ChatTestWorld>();
        ChatTestNetwork &network = _world->network;
        _caller = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")));
        _callee = network.startedChatDevice(network.createAccount(QStringLiteral("Bo")));
        // A call belongs to a conversation, so the private one is opened here, before any test can
        // start a call.
        _conversation = TestAsync::run(_caller->chat().startPm(_callee->uin().toLongLong())).conversationId;
        _callerHandle = handleOf(*_caller);
        _calleeHandle = handleOf(*_callee);
        _sounds = std::make_shared<CountingAlerts>();
        SoundService::instance().resetForTesting();
        // The sink goes in between the reset and initialize(), so the service starts up with the
        // counter already in place.
        SoundService::instance().setSinkForTesting(_sounds);
        SoundService::instance().initialize();
    }

    // Silences the sound first, then drops the handles before the devices they were made from, and
    // the devices before the world whose network started them.
    void cleanup()
    {
        SoundService::instance().resetForTesting();
        _callerHandle.reset();
        _calleeHandle.reset();
        _caller.reset();
        _callee.reset();
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // Takes one voice call through its whole life with a model on each side: ringing, answered,
    // muted, hung up.
    void aCallIsAnsweredMutedAndEndedOnce()
    {
        const auto caller = _screen(_callerHandle.get());
        const auto callee = _screen(_calleeHandle.get());
        QVERIFY(!caller->fullscreen());
        // Both models exist before the call starts, so they have to follow it by its events rather
        // than read it when they are bound.
        _call();
        QTRY_VERIFY(caller->fullscreen());
        QTRY_VERIFY(caller->ringbackActive());
        QVERIFY(SoundService::instance().isRinging());
        // Polled, because the caller counts as ringing only after the callee's device has taken
        // note of the call.
        QTRY_COMPARE(caller->statusText(), QStringLiteral("Ringing…"));
        QCOMPARE(caller->secondaryText(), QStringLiteral("Waiting for answer..."));
        QTRY_VERIFY(callee->incoming());
        QCOMPARE(callee->statusText(), QStringLiteral("Incoming voice call"));
        QCOMPARE(callee->answerLabel(), QStringLiteral("Answer"));
        // During an incoming call the media buttons are in place but disabled; they become usable
        // once the call is active.
        QVERIFY(callee->mediaControlsShown());
        QVERIFY(!callee->mediaControlsEnabled());

        callee->accept();
        // The model is busy as soon as accept() returns, before the server has answered. This is
        // what keeps a second press from sending again.
        QVERIFY(callee->busy());
        QTRY_COMPARE(callStateOf(*_caller), ActiveCallState::active);
        QTRY_VERIFY(!callee->busy());
        QTRY_COMPARE(caller->callState(), int(ActiveCallState::active));
        QVERIFY(!caller->ringbackActive());
        // There is one service for both sides, so this also shows that the callee's screen has not
        // started any ringing.
        QVERIFY(!SoundService::instance().isRinging());
        QTRY_VERIFY(callee->mediaControlsEnabled());

        // The engine takes the change; the screen follows what the session says next.
        QCOMPARE(callee->muteLabel(), QStringLiteral("Mute"));
        callee->toggleMute();
        callee->toggleSpeaker();
        // The mute was requested first, so once the speaker change is logged the mute must be in
        // the log too and needs no wait of its own.
        QTRY_VERIFY(_callee->engines().log->entries.contains(QStringLiteral("setSpeakerOn")));
        QVERIFY(_callee->engines().log->entries.contains(QStringLiteral("setMuted")));
        // The fake engine has taken the request but published nothing yet, so the screen must
        // still show the old state.
        QVERIFY(!callee->muted());
        VoiceCallTransportSnapshot transport;
        // The snapshot carries the id of the active call, which ties it to the call on the screen.
        transport.callId = _callee->chat().activeCall()->callId;
        transport.state = VoiceCallTransportState::connected;
        transport.isMuted = true;
        transport.speakerOn = true;
        transport.hasRemoteAudio = true;
        _callee->engines().voiceEngine->states.publish(transport);
        QTRY_VERIFY(callee->muted());
        QCOMPARE(callee->muteLabel(), QStringLiteral("Unmute"));
        // A label names what the next press would do: with the speaker on it offers the earpiece,
        // and muted it offers to unmute.
        QCOMPARE(callee->speakerLabel(), QStringLiteral("Earpiece"));
        QCOMPARE(callee->statusText(), QStringLiteral("Call connected"));
        QCOMPARE(callee->secondaryText(), QString());

        // The second press finds the screen busy: one hang-up reaches the server.
        caller->hangup();
        caller->hangup();
        QTRY_VERIFY(!caller->fullscreen());
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::ended);
        QTRY_VERIFY(!callee->fullscreen());
        // Counts only frames from the caller's device. The answer was sent by the callee's, so the
        // one frame here is the hang-up.
        QCOMPARE(_world->network.framesFrom(*_caller, RequestType::callAction), 1);
    }

    // First the server refuses the answer, then the same call is declined, which shows that a
    // failed answer leaves the call usable.
    void aDeclinedCallAndARefusedAnswer()
    {
        const auto callee = _screen(_calleeHandle.get());
        _call(CallMediaType::video);
        QTRY_VERIFY(callee->incoming());
        QCOMPARE(callee->statusText(), QStringLiteral("Incoming video call"));
        QCOMPARE(callee->typeLabel(), QStringLiteral("Video"));

        // Makes the server answer call actions with this error. The script goes by request type,
        // so it would hit a decline as well as an answer.
        _world->network.server().scriptError(RequestType::callAction, FrameType::error, 18,
                                             QStringLiteral("The other user is already in another call."));
        QSignalSpy notices(callee.get(), &CallsScreenViewModel::notice);
        callee->accept();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("The other user is already in another call."));
        // With the notice out the screen must be free again and the call still incoming, so that
        // the user can choose once more.
        QVERIFY(!callee->busy());
        QVERIFY(callee->incoming());

        // Without this the decline below would get the scripted error too.
        _world->network.server().clearScripts();
        callee->reject();
        QTRY_COMPARE(callStateOf(*_caller), ActiveCallState::rejected);
        QTRY_VERIFY(!callee->fullscreen());
    }

    // A screen may stop only the ringing it started. Here the ringtone is somebody else's, and it
    // has to outlive the page.
    void aPageForAnIncomingCallLeavesTheShellsRingtone()
    {
        _call();
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::incoming);
        // The shell rings for the incoming call.
        startDetached(SoundService::instance().playCallRingtone(), QStringLiteral("test.shellRingtone"));
        // No wait is needed: a QCoro task starts running when it is called, so the ringing is
        // already on.
        QVERIFY(SoundService::instance().isRinging());
        {
            // The inner scope destroys the page before the last check, so whatever its destructor
            // does to the sound has been done by then.
            const auto page = _screen(_calleeHandle.get());
            QVERIFY(page->incoming());
            QVERIFY(!page->ringbackActive());
        }
        QVERIFY(SoundService::instance().isRinging());
    }

    // Two models ring for the same call. The sound must start once, with the first, and stop only
    // when the last of them is gone.
    void theRingbackLastsWhileAnyScreenRingsOut()
    {
        auto tab = _screen(_callerHandle.get());
        _call();
        QTRY_VERIFY(tab->ringbackActive());
        auto page = _screen(_callerHandle.get());
        // Not polled: a model bound in the middle of a call takes over its state within setChat().
        QVERIFY(page->ringbackActive());
        // Still one alert, so the second screen joined the running ringback instead of starting
        // another.
        QCOMPARE(_sounds->alerts, 1);
        page.reset();
        // The page is gone, but the tab still rings out, so the sound goes on.
        QVERIFY(SoundService::instance().isRinging());
        tab.reset();
        QVERIFY(!SoundService::instance().isRinging());
    }

    // The callee is the side whose screen is asked for. It gets "Allow" instead of "Answer" and no
    // media buttons, as no voice call is being offered.
    void aRemoteDesktopRequestOffersDeclineAndAllowOnly()
    {
        const auto host = _screen(_calleeHandle.get());
        TestAsync::run(_caller->chat().startRemoteDesktop(_conversation));
        QTRY_VERIFY(host->incoming());
        QCOMPARE(host->statusText(), QStringLiteral("Remote Desktop"));
        QCOMPARE(host->answerLabel(), QStringLiteral("Allow"));
        QCOMPARE(host->typeLabel(), QStringLiteral("Fullscreen"));
        QVERIFY(!host->mediaControlsShown());
        QVERIFY(!SoundService::instance().isRinging()); // no ringback for a request
    }

    void theSummaryCardHoldsTheEndedCallForASecond()
    {
        using namespace std::chrono_literals;
        const auto caller = _screen(_callerHandle.get());
        const CallStartResult started = _call();
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::incoming);
        TestAsync::run(_callee->chat().acceptCall(started.callId));
        QTRY_COMPARE(caller->callState(), int(ActiveCallState::active));
        TestAsync::run(_caller->chat().hangupCall(started.callId));
        QTRY_VERIFY(!caller->fullscreen());
        // Reads the rows anew at each use, so the polling macros see changes and not an old copy.
        const auto rows = [&] { return caller->history()->rows(); };
        QTRY_COMPARE(rows().size(), 1);
        // For now the finished call is shown by its summary card alone; its entry is not listed
        // beside it.
        QCOMPARE(rows().first().kind, CallsHistoryRow::Kind::summary);
        QCOMPARE(rows().first().subtitle, QStringLiteral("Call ended"));
        // The empty state is 0 while there are rows, 1 when there are no calls at all and 2 when
        // the filter leaves none.
        QCOMPARE(caller->emptyState(), 0);

        // The card's second runs on the fake clock, so it cannot lapse during the checks above,
        // however slowly they run.
        _world->fake.clock.advance(1s);
        // The count stays at 1 because the entry takes the card's place.
        QTRY_COMPARE(rows().size(), 1);
        QTRY_COMPARE(rows().first().kind, CallsHistoryRow::Kind::entry);
        QCOMPARE(rows().first().key, started.callId);
        // The entry's ended row may still be on its way from the store.
        QTRY_COMPARE(rows().first().subtitle, QStringLiteral("Call ended"));
        // The call was outgoing for this side, so the incoming filter hides the only row and the
        // empty state becomes 2.
        caller->setFilter(int(CallHistoryFilter::incoming));
        QCOMPARE(caller->emptyState(), 2);
        QCOMPARE(caller->emptyTitle(), QStringLiteral("Nothing found"));
        caller->setFilter(int(CallHistoryFilter::outgoing));
        QCOMPARE(caller->history()->rowCount(), 1);
    }

    // The caller is the viewer of a remote desktop call. The full-screen action depends on the
    // engine's session record, not on the state of the call.
    void theViewerSideOffersFullscreenOnceItsSessionExists()
    {
        const auto viewer = _screen(_callerHandle.get());
        const CallStartResult started = TestAsync::run(_caller->chat().startRemoteDesktop(_conversation));
        QTRY_VERIFY(viewer->fullscreen());
        // Sent, whether or not the callee's device has read it yet (which makes the caller's side ring).
        QCOMPARE(viewer->statusText(), QStringLiteral("Remote desktop request sent"));
        QVERIFY(!viewer->mediaControlsShown());
        QVERIFY(!viewer->fullscreenActionShown());
        // The engine's viewer record comes before the call's next event says anything.
        RdSessionSnapshot pending;
        // The record is published by hand with its default state. The call id and the viewer role
        // are what bring up the action.
        pending.callId = started.callId;
        pending.role = RdRole::viewer;
        _caller->engines().remoteDesktopEngine->publish(pending);
        QTRY_VERIFY(viewer->fullscreenActionShown());
        // Either state is right: it depends on whether the callee's device has already reported
        // the call.
        QVERIFY(viewer->callState() == int(ActiveCallState::outgoing) || viewer->callState() == int(ActiveCallState::ringing));
        QCOMPARE(viewer->typeLabel(), QStringLiteral("Fullscreen"));
        // Ringing, the line follows the session.
        QTRY_COMPARE(viewer->callState(), int(ActiveCallState::ringing));
        // Only the state changes; the copy keeps the call id and the role, so it is still the same
        // session.
        _caller->engines().remoteDesktopEngine->publish(pending.copyWith({.state = RdSessionState::connecting}));
        QTRY_COMPARE(viewer->statusText(), QStringLiteral("Connecting…"));
    }

    // With no chat bound each action must return without effect. It must not leave the model busy
    // either, since no reply would ever come to clear that.
    void withoutAChatServiceNothingActs()
    {
        CallsScreenViewModel model;
        QVERIFY(!model.fullscreen());
        model.accept();
        model.reject();
        model.hangup();
        model.toggleMute();
        model.toggleSpeaker();
        model.openRemoteDesktopViewer();
        QVERIFY(!model.busy());
        QCOMPARE(model.emptyState(), 1);
        QCOMPARE(model.emptyTitle(), QStringLiteral("No calls yet"));
    }

    // Each row pairs the item to press with the one signal it must give. Language, theme and media
    // type vary along with it, so three rows cover them without a full cross product.
    void theBannerRunsOnlyThePressedAction_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("media");
        QTest::addColumn<QString>("press"); // an item, or the title
        QTest::addColumn<QString>("signal");
        QTest::newRow("decline, en dark") << "en" << int(ThemeMode::dark) << 1 << "callOverlayDecline" << "reject";
        QTest::newRow("allow, ru light") << "ru" << int(ThemeMode::light) << 3 << "callOverlayAnswer" << "accept";
        QTest::newRow("title, en light") << "en" << int(ThemeMode::light) << 2 << "callOverlayTitle" << "open";
    }

    // Needs no running call: the banner draws whatever session it is given, so one is filled in by
    // hand.
    void theBannerRunsOnlyThePressedAction()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        QFETCH(int, media);
        QFETCH(QString, press);
        QFETCH(QString, signal);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        ActiveCallSession call;
        call.callId = QStringLiteral("c1");
        // The tags make it visible in the screenshot how the banner treats markup in a peer's
        // title.
        call.peerTitle = QStringLiteral("Ann <b>Lee</b>");
        call.mediaType = CallMediaType(media);
        call.state = ActiveCallState::incoming;

        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallOverlay.qml"), {{QStringLiteral("call"), QVariant::fromValue(call)}},
                       QSize(400, 120));
        QVERIFY2(view.item, qPrintable(view.error));
        QQuickWindow &window = view.window;
        QQuickItem *banner = view.item;
        // The window has to be on screen before it can take clicks or be captured.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (const QString &name : {QStringLiteral("accept"), QStringLiteral("reject"), QStringLiteral("hangup"),
                                    QStringLiteral("open")}) {
            // The banner's signals are looked up by text, with the leading 2 that the SIGNAL()
            // macro also puts before a signature, as in "2accept()". Signals declared in QML have
            // no C++ member pointer to use instead.
            const QByteArray signature = "2" + name.toLatin1() + "()";
            spies[name] = std::make_unique<QSignalSpy>(banner, signature.constData());
            // A misspelt or missing signal gives an invalid spy, which would otherwise just count
            // zero.
            QVERIFY(spies[name]->isValid());
        }
        QQuickItem *target = QmlTestSupport::findItem(&window, press);
        QVERIFY(target);
        QVERIFY(target->isVisible());
        // The end button exists but stays hidden while the call is incoming, which is why hangup
        // is watched and yet never pressed.
        QVERIFY(!QmlTestSupport::findItem(&window, QStringLiteral("callOverlayEnd"))->isVisible());
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("banner-%1-%2-%3").arg(QString::number(media), language,
                                                                                   theme == int(ThemeMode::dark)
                                                                                       ? QStringLiteral("dark")
                                                                                       : QStringLiteral("light")));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(spies[signal]->size(), 1);
        // Gives a second signal time to arrive, for example "open" from the banner behind the
        // button. A press on decline must leave reject at 1 and the other three at 0.
        QTest::qWait(50);
        for (const auto &[name, spy] : spies) {
            QCOMPARE(spy->size(), name == signal ? 1 : 0);
        }
    }

    // On a conversation page the banner is the call strip: its buttons run the page's actions.
    void theBannerOnAConversationPageRunsThePagesActions()
    {
        LocaleNotifier::instance().setValue(QStringLiteral("en"));
        ActiveCallSession call;
        call.callId = QStringLiteral("c1");
        call.peerTitle = QStringLiteral("Ann");
        call.mediaType = CallMediaType::voice;
        call.state = ActiveCallState::incoming;
        // Declared before the view, so it outlives the banner that holds a pointer to it.
        ConversationHost page;
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallOverlay.qml"),
                       {{QStringLiteral("call"), QVariant::fromValue(call)},
                        {QStringLiteral("conversation"), QVariant::fromValue(static_cast<QObject *>(&page))}},
                       QSize(400, 120));
        QVERIFY2(view.item, qPrintable(view.error));
        QVERIFY(QTest::qWaitForWindowExposed(&view.window));
        // A failed check inside the lambda ends only the lambda, so no click is sent to a missing
        // or hidden item.
        const auto press = [&](const QString &name) {
            QQuickItem *target = QmlTestSupport::findItem(&view.window, name);
            QVERIFY(target && target->isVisible());
            QTest::mouseClick(&view.window, Qt::LeftButton, {},
                              target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        };
        press(QStringLiteral("callOverlayDecline"));
        QTRY_COMPARE(page.asked, QStringList{QStringLiteral("reject")});
        press(QStringLiteral("callOverlayTitle"));
        // The list still holds the first press, so this shows both the order and that each press
        // ran one action.
        QTRY_COMPARE(page.asked, (QStringList{QStringLiteral("reject"), QStringLiteral("open")}));
    }

    // Tests the banner's model without QML. A call that is over still has a subtitle but no
    // buttons.
    void theOverlayModelFollowsTheCall()
    {
        CallOverlayViewModel model;
        QVERIFY(!model.hasCall());
        ActiveCallSession call;
        call.mediaType = CallMediaType::voice;
        call.state = ActiveCallState::rejected;
        model.setCall(QVariant::fromValue(call));
        QVERIFY(model.hasCall());
        QCOMPARE(model.subtitle(), QStringLiteral("Call declined"));
        QVERIFY(!model.answerButtons());
        QVERIFY(!model.endButton());
        call.state = ActiveCallState::ringing;
        // The variant holds a copy of the session, so a change to the local one reaches the model
        // only through another setCall().
        model.setCall(QVariant::fromValue(call));
        QVERIFY(model.endButton());
        // An empty variant is how the banner is told that there is no call.
        model.setCall(QVariant());
        QVERIFY(!model.hasCall());
    }

    void aVideoCallShowsTheStageOnceActive_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::newRow("en dark") << "en" << int(ThemeMode::dark);
        QTest::newRow("en light") << "en" << int(ThemeMode::light);
        QTest::newRow("ru light") << "ru" << int(ThemeMode::light);
    }
    // Shows the callee's page and takes its stage through a whole video call: own camera only,
    // both pictures, dragging the preview, swapping, the other side's video stopping and
    // returning, and the end of the call.
    void aVideoCallShowsTheStageOnceActive()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        // The call's own picture in blue, the other side's in red.
        VideoRenderer local;
        VideoRenderer remote;
        FedVideoStream localFeed;
        FedVideoStream remoteFeed;
        local.setSource(localFeed.stream);
        remote.setSource(remoteFeed.stream);
        FakeCallMediaEngine *engine = _callee->engines().voiceEngine;
        // Plain pointers to locals of this test. They are set before the call starts, so the stage
        // finds them when it appears.
        engine->localRenderer = &local;
        engine->remoteRenderer = &remote;

        _call(CallMediaType::video);
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::incoming);
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(_calleeHandle.get())}}, QSize(400, 780));
        QVERIFY2(view.item, qPrintable(view.error));
        QQuickWindow &window = view.window;
        // The stage's parts by name: those of the full-screen view's stage, not the summary card's.
        const auto item = [&](const char *name) -> QQuickItem * {
            // The stage's parts are searched for under videoStage; if that does not exist, or the
            // name starts otherwise, the whole window is searched.
            QQuickItem *fullscreen = QmlTestSupport::findItem(&window, QStringLiteral("videoStage"));
            if (QString::fromLatin1(name).startsWith(QLatin1String("stage")) && fullscreen) {
                return fullscreen->findChild<QQuickItem *>(QString::fromLatin1(name));
            }
            return QmlTestSupport::findItem(&window, QString::fromLatin1(name));
        };
        QTRY_VERIFY(item("avatarHero")->isVisible());
        QVERIFY(!item("videoStage")->isVisible());
        // The page makes its own model. Reading it from the page lets the test compare the stage's
        // renderers directly.
        auto *model = view.created->property("model").value<CallsScreenViewModel *>();
        QVERIFY(model);

        TestAsync::run(_callee->chat().acceptCall(_callee->chat().activeCall()->callId));
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::active);
        QTRY_VERIFY(item("videoStage")->isVisible());
        QVERIFY(!item("avatarHero")->isVisible());
        // Only the own camera so far: it fills the stage, mirrored, with no preview.
        VideoStageViewModel *stage = model->stage();
        QCOMPARE(stage->mainRenderer(), &local);
        QVERIFY(stage->mainMirrored());
        QVERIFY(!item("stagePreview")->isVisible());

        // The engine's flag is set before the snapshot goes out, so the two agree when the stage
        // reacts to the snapshot.
        engine->remoteVideo = true;
        VoiceCallTransportSnapshot transport;
        transport.callId = _callee->chat().activeCall()->callId;
        transport.state = VoiceCallTransportState::connected;
        transport.hasRemoteAudio = true;
        transport.hasRemoteVideo = true;
        engine->states.publish(transport);
        QTRY_COMPARE(stage->mainRenderer(), &remote);
        QCOMPARE(stage->previewRenderer(), &local);
        // Mirroring goes with the own picture: it was mirrored in the main view and stays so in
        // the preview, while the other side's is not.
        QVERIFY(!stage->mainMirrored());
        QVERIFY(stage->previewMirrored());
        QTRY_VERIFY(item("stagePreview")->isVisible());

        // The two frames differ in shape, so a sink's frame size tells which stream it shows: 64
        // by 48 is the other side, 48 by 64 the own camera.
        QVERIFY(remoteFeed.deliver(remote, FedVideoStream::frame(QSize(64, 48), Qt::red)));
        QVERIFY(localFeed.deliver(local, FedVideoStream::frame(QSize(48, 64), Qt::blue)));
        const auto sinkOf = [&](const char *name) { return item(name)->property("videoSink").value<QVideoSink *>(); };
        QCOMPARE(sinkOf("stageMainVideo")->videoFrame().size(), QSize(64, 48));
        QCOMPARE(sinkOf("stagePreviewVideo")->videoFrame().size(), QSize(48, 64));

        QQuickItem *stageItem = item("videoStage");
        QQuickItem *preview = item("stagePreview");
        // The preview starts in the bottom-right corner, 12 from the edges.
        QCOMPARE(preview->x(), stageItem->width() - 110 - 12);
        // The preview counts as 110 by 160 here. In a stage 780 high, for example, it would stand
        // at y = 780 - 160 - 12 = 608.
        QCOMPARE(preview->y(), stageItem->height() - 160 - 12);
        // Colours are compared only on xcb; on other platforms the sinks' frame sizes above have
        // to do.
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            QTest::qWait(200);
            const QImage shot = window.grabWindow();
            // This point is near the top left, well away from the preview in the opposite corner,
            // so it can only hit the main picture.
            const QPointF mainPoint = stageItem->mapToScene(QPointF(40, 40));
            const QPointF previewPoint = preview->mapToScene(QPointF(55, 100));
            QCOMPARE(shot.pixelColor(mainPoint.toPoint()), QColor(Qt::red));
            QCOMPARE(shot.pixelColor(previewPoint.toPoint()), QColor(Qt::blue));
        }
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("calls-stage-%1-%2").arg(
                                                    language, theme == int(ThemeMode::dark) ? QStringLiteral("dark")
                                                                                            : QStringLiteral("light")));

        // Dragged far up and left, the preview stops 12 from those edges.
        const QPoint start = preview->mapToScene(QPointF(55, 80)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 6; ++step) {
            // Six moves of 100 go 600 pixels up and left, further than the preview has room for,
            // so it has to be stopped by the margin.
            QTest::mouseMove(&window, start - QPoint(100 * step, 100 * step));
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start - QPoint(600, 600));
        QTRY_COMPARE(preview->position(), QPointF(12, 12));
        // The drag ended on the preview but must not count as a tap, so the streams are still in
        // their places.
        QCOMPARE(stage->mainRenderer(), &remote);

        // A tap exchanges the streams; a tap on the main view does nothing.
        QTest::mouseClick(&window, Qt::LeftButton, {}, preview->mapToScene(QPointF(55, 80)).toPoint());
        QTRY_COMPARE(stage->mainRenderer(), &local);
        // No new frame has been delivered since the swap, so the main view must be given the last
        // one its new renderer holds.
        QTRY_COMPARE(sinkOf("stageMainVideo")->videoFrame().size(), QSize(48, 64));
        // The preview now sits in the top left, so this point near the bottom right is on the main
        // view.
        QTest::mouseClick(&window, Qt::LeftButton, {}, stageItem->mapToScene(QPointF(stageItem->width() - 30, stageItem->height() - 30)).toPoint());
        QCOMPARE(stage->mainRenderer(), &local);

        // The other side's video stops: the own picture fills the stage; when it returns, the swap holds again.
        engine->remoteVideo = false;
        transport.hasRemoteVideo = false;
        engine->states.publish(transport);
        QTRY_VERIFY(!stage->previewShown());
        QCOMPARE(stage->mainRenderer(), &local);
        engine->remoteVideo = true;
        transport.hasRemoteVideo = true;
        engine->states.publish(transport);
        QTRY_VERIFY(stage->previewShown());
        QCOMPARE(stage->mainRenderer(), &local);
        // The main view shows the own picture with or without the swap being kept; it is the other
        // side's picture in the preview that proves it was.
        QCOMPARE(stage->previewRenderer(), &remote);

        TestAsync::run(_callee->chat().hangupCall(_callee->chat().activeCall()->callId));
        QTRY_VERIFY(!model->fullscreen());
        // The summary card of the ended video call holds no stage: there is no video left to show.
        QTRY_VERIFY(item("callsHistoryList") && item("callsHistoryList")->isVisible());
        QTest::qWait(100);
        // The stage may be missing from the card or just hidden; both count as not shown.
        QVERIFY(!item("summaryStage") || !item("summaryStage")->isVisible());
        // The swap belongs to one call and ends with it.
        QVERIFY(!stage->swapped());
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("calls-stage-summary-%1-%2").arg(
                                                    language, theme == int(ThemeMode::dark) ? QStringLiteral("dark")
                                                                                            : QStringLiteral("light")));
        // The engine lives on in _callee until cleanup(), while the renderers end with this test,
        // so the pointers are dropped first.
        engine->localRenderer = nullptr;
        engine->remoteRenderer = nullptr;
    }

    // The calls page opened over a conversation for a call goes back there once the call is over;
    // opened for its history, it offers a back button.
    void aPushedCallsPageLeadsBackToWhereTheUserWas()
    {
        using namespace std::chrono_literals;
        // The navigator opens views by registered name. The base page comes from the test's own
        // data folder, a macro holding a string literal that joins the one after it.
        ViewRegistry::instance().registerView(QStringLiteral("TestBase"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestCallsPage.qml")));
        ViewRegistry::instance().registerView(AppNavigator::callsScreen, QUrl(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml")));
        PageWindow pages;
        QVERIFY(pages.push(QStringLiteral("TestBase"), {}));
        const QVariantMap chat{{QStringLiteral("chat"), QVariant::fromValue(_callerHandle.get())}};

        const CallStartResult started = _call(CallMediaType::video);
        QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::incoming);
        TestAsync::run(_callee->chat().acceptCall(started.callId));
        QTRY_COMPARE(callStateOf(*_caller), ActiveCallState::active);
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen, chat));
        QTRY_VERIFY(pages.item(QStringLiteral("fullscreenCallView"))->isVisible());
        // The base page and the calls page above it.
        QCOMPARE(pages.depth(), 2);
        TestAsync::run(_callee->chat().hangupCall(started.callId));
        // Nobody presses anything here: the page has to leave by itself once the other side hangs
        // up.
        QTRY_COMPARE(pages.depth(), 1);
        // The navigator's own record of the open page must clear as well before the page is opened
        // a second time below.
        QTRY_VERIFY(!AppNavigator::instance().callsPageOpen());

        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen, chat));
        // With no call left the same page opens on its history and, this time, stays until the
        // back button is pressed.
        QTRY_VERIFY(pages.item(QStringLiteral("callsHistoryView"))->isVisible());
        QQuickItem *back = pages.item(QStringLiteral("callsBackButton"));
        QVERIFY(back && back->isVisible());
        pages.shoot(QStringLiteral("calls-pushed-history"));
        pages.click(QStringLiteral("callsBackButton"));
        QTRY_COMPARE(pages.depth(), 1);
        // The registry is shared by all tests in the program, so both names are set back to an
        // empty address.
        ViewRegistry::instance().registerView(QStringLiteral("TestBase"), QUrl());
        ViewRegistry::instance().registerView(AppNavigator::callsScreen, QUrl());
    }

    // Three states of a running call in two looks each, plus three rows for the history, make
    // nine. Here "none" means that there was never a call and "after" that one has just ended.
    void thePageShowsEachState_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("state");
        for (const QString &state : {QStringLiteral("incoming"), QStringLiteral("ringing"), QStringLiteral("active")}) {
            QTest::addRow("%s en dark", qPrintable(state)) << "en" << int(ThemeMode::dark) << state;
            QTest::addRow("%s ru light", qPrintable(state)) << "ru" << int(ThemeMode::light) << state;
        }
        QTest::newRow("history en light") << "en" << int(ThemeMode::light) << "none";
        QTest::newRow("after a call en dark") << "en" << int(ThemeMode::dark) << "after";
        QTest::newRow("after a call ru light") << "ru" << int(ThemeMode::light) << "after";
    }

    // Brings the call to the wanted state first and opens the page afterwards, so the page must
    // read the state as it finds it and not from events.
    void thePageShowsEachState()
    {
        QFETCH(QString, language);
        QFETCH(int, theme);
        QFETCH(QString, state);
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(ThemeMode(theme));
        if (state != QStringLiteral("none")) {
            _call();
            QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::incoming);
            // Both sides are waited for, because the page may be opened on either of them.
            QTRY_COMPARE(callStateOf(*_caller), ActiveCallState::ringing);
        }
        if (state == QStringLiteral("active") || state == QStringLiteral("after")) {
            TestAsync::run(_callee->chat().acceptCall(_callee->chat().activeCall()->callId));
            QTRY_COMPARE(callStateOf(*_caller), ActiveCallState::active);
            QTRY_COMPARE(callStateOf(*_callee), ActiveCallState::active);
        }
        if (state == QStringLiteral("after")) {
            using namespace std::chrono_literals;
            TestAsync::run(_callee->chat().hangupCall(_callee->chat().activeCall()->callId));
            // Moves past the time for which a finished call is held, so the page opens on the
            // history and not on the call.
            _world->fake.clock.advance(1s);
            QTRY_VERIFY(!_callee->chat().activeCall());
        }
        // Only the caller's side rings out; the other states are looked at from the callee.
        ChatSessionHandle *shown = state == QStringLiteral("ringing") ? _callerHandle.get() : _calleeHandle.get();

        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"), {{QStringLiteral("chat"), QVariant::fromValue(shown)}},
                       QSize(400, 780));
        QVERIFY2(view.item, qPrintable(view.error));
        QQuickWindow &window = view.window;

        // An item that was never created counts as hidden, so the comparisons below work for pages
        // that load their parts on demand.
        const auto visible = [&](const char *name) {
            QQuickItem *item = QmlTestSupport::findItem(&window, QString::fromLatin1(name));
            return item && item->isVisible();
        };
        const bool history = state == QStringLiteral("none") || state == QStringLiteral("after");
        QTRY_COMPARE(visible("fullscreenCallView"), !history);
        // The history arrives a moment after the page.
        QTRY_COMPARE(visible("callsHistoryList"), state == QStringLiteral("after"));
        // Checked after the wait for the list: once the entry is there, the placeholder must have
        // given way to it.
        QCOMPARE(visible("callsHistoryPlaceholder"), state == QStringLiteral("none"));
        QCOMPARE(visible("incomingControls"), state == QStringLiteral("incoming"));
        // While a call is still incoming its own controls take the place of the mute button.
        QCOMPARE(visible("muteAction"), state == QStringLiteral("ringing") || state == QStringLiteral("active"));
        // A short pause lets the page settle before it is captured.
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("calls-%1-%2-%3").arg(state, language,
                                                                                  theme == int(ThemeMode::dark)
                                                                                      ? QStringLiteral("dark")
                                                                                      : QStringLiteral("light")));
    }
};

TALVO_TEST_MAIN(TestCallsScreen)
#include "tst_callsscreen.moc"
