/*
 * Makes calls fail inside real call engines and checks what the answering side is told. Devices
 * are built with engines from realEngines(), whose media sources can be made to fail and whose
 * relay mode is set per device; the callee's session handle then feeds a CallsScreenViewModel,
 * with or without the QML view around it. A failure travels from the engine through the callee's
 * chat service to the screen's status and recovery texts. The call itself stays active in these
 * cases until somebody hangs up, so texts and call state are checked separately.
 */
#include "CallsViewFixture.h"
#include "chat/ChatEngineFactory.h"
#include "protocol/CallRequests.h"
#include "support/ChatTestWorld.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "ui/calls/CallSupportViewModel.h"
#include "ui/calls/CallsScreenViewModel.h"

#include <QQuickStyle>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Real engines can need longer than the five seconds QTRY macros wait by default. The limit costs
// nothing on success, as the wait ends as soon as the condition holds.
constexpr int callTimeoutMs = 30000;

// How the answering side's devices or network fail.
struct Failure
{
    // Empty when the devices work; deviceError is then unused and forceRelay alone makes the
    // failure.
    std::optional<RtcMediaKind> device;
    QString deviceError;
    bool forceRelay = false;
};

// Builds an engine factory for one device, so the two sides of a call can differ in sources and
// relay mode within one process.
std::shared_ptr<const ChatEngineFactory> realEngines(std::shared_ptr<TestMediaSourceFactory> sources, bool forceRelay)
{
    VoiceCallServiceOptions options;
    options.mediaSources = std::move(sources);
    options.audioOutput = std::make_shared<CountingAudioOutput>();
    // The switches come from this function instead of the environment. The flag is captured by
    // value because the engines call the function long after realEngines() has returned.
    options.switches = [forceRelay] {
        VoiceCallSwitches switches;
        switches.forceRelay = forceRelay;
        return switches;
    };
    return std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), options);
}

// Every status text a calls screen showed, in order, each once in a row.
class ShownStatus : public QObject
{
public:
    // Records from the first change after construction, so it is created before the call starts.
    // It keeps a reference to the screen and must not outlive it.
    explicit ShownStatus(CallsScreenViewModel &screen)
    {
        connect(&screen, &CallsScreenViewModel::changed, this, [this, &screen] {
            // The signal also fires for changes that leave the status alone, so a repeat of the
            // last text is skipped: A, A, B, A is kept as A, B, A.
            if (texts.isEmpty() || texts.last() != screen.statusText()) {
                texts << screen.statusText();
            }
        });
    }
    QStringList texts;
};

} // namespace

// Lets Failure be a column of a data table. It stands outside the unnamed namespace because the
// macro needs global scope.
Q_DECLARE_METATYPE(Failure)

// What the full-screen call view shows when the real call engines fail: devices the system refuses
// or lacks, relay-only mode without a relay, and a relay that goes away during the call. The
// engines run on test sources and connect on loopback through the development server.
class TestCallErrors : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;

    // The engines' timers run on the test's clock: it moves while the test waits.
    bool _waitMoving(const std::function<bool()> &done)
    {
        // At most 300 steps of 100 ms, about 30 seconds. Each step first runs the event loop in
        // real time, for sockets and signals, and then moves the fake clock by the same amount; a
        // five-second engine timer thus falls due after about 50 steps. A plain QTRY wait would
        // leave the fake clock standing still.
        for (int step = 0; step < 300 && !done(); ++step) {
            QTest::qWait(100);
            _world->fake.clock.advance(100ms);
        }
        // Asked once more, so a condition met in the very last step still counts.
        return done();
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        // Each table row gets a new world with its own accounts and server. Devices, handles and
        // views are locals of the test functions, so they are gone before cleanup() destroys the
        // world under them.
        _world = std::make_unique<ChatTestWorld>();
    }
    void cleanup() { _world.reset(); }

    // The rows show that the wording of the device error picks the status. The kind says which
    // source fails, but "Permission denied" on the video source, with no device named, yields the
    // text about microphone or camera, and a "not found" error gives the same text for either
    // device.
    void anAnswerWhoseMediaFailsShowsWhy_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("recovery");
        const auto device = [](RtcMediaKind kind, const char *error) {
            return Failure{kind, QString::fromLatin1(error), false};
        };
        QTest::newRow("microphone refused")
            << device(RtcMediaKind::audio, "microphone (audio) permission denied: cannot open hw:0")
            << QStringLiteral("Microphone access was denied.")
            << QStringLiteral("Allow microphone access in system settings, then try the call again.");
        QTest::newRow("camera refused") << device(RtcMediaKind::video, "camera (video) permission denied: /dev/video0")
                                        << QStringLiteral("Camera access was denied.")
                                        << QStringLiteral("Allow camera access in system settings, then try the call again.");
        QTest::newRow("refused, device not named")
            << device(RtcMediaKind::video, "Permission denied") << QStringLiteral("Microphone or camera access was denied.")
            << QStringLiteral("Allow microphone and camera access in system settings, then try the call again.");
        QTest::newRow("no camera") << device(RtcMediaKind::video, "camera (video) device not found")
                                   << QStringLiteral("No working microphone or camera was found on this device.")
                                   << QStringLiteral("Connect a working microphone or camera, then try the call again.");
        QTest::newRow("no microphone") << device(RtcMediaKind::audio, "microphone (audio) device not found")
                                       << QStringLiteral("No working microphone or camera was found on this device.")
                                       << QStringLiteral("Connect a working microphone or camera, then try the call again.");
        // The engine's own text, shown as it is; there is nothing a user can fix.
        QTest::newRow("relay only, no relay") << Failure{std::nullopt, QString(), true}
                                              << QStringLiteral("relay_unavailable | step=createPeerConnection") << QString();
    }

    void anAnswerWhoseMediaFailsShowsWhy()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, status);
        QFETCH(QString, recovery);
        ChatTestNetwork &network = _world->network;
        auto calleeSources = std::make_shared<TestMediaSourceFactory>();
        if (failure.device) {
            // Just the callee's sources fail. The caller gets working ones and no forced relay, so
            // whatever the screen reports comes from the answering side.
            calleeSources->failWith(*failure.device, failure.deviceError);
        }
        auto caller = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")),
                                                realEngines(std::make_shared<TestMediaSourceFactory>(), false));
        auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Bo")),
                                                realEngines(calleeSources, failure.forceRelay));
        const qint64 conversation = TestAsync::run(caller->chat().startPm(callee->uin().toLongLong())).conversationId;
        // The screen belongs to the callee, the side whose media fails.
        auto handle = handleOf(*callee);
        ShownView view(QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml"),
                       {{QStringLiteral("chat"), QVariant::fromValue(handle.get())}}, QSize(400, 720));
        QVERIFY2(view.item, qPrintable(view.error));
        CallsScreenViewModel &screen = *view.created->property("model").value<CallsScreenViewModel *>();

        // A video call, since the rows break the camera as well as the microphone.
        TestAsync::run(caller->chat().startCall(conversation, CallMediaType::video));
        QTRY_VERIFY_WITH_TIMEOUT(screen.incoming(), callTimeoutMs);
        screen.accept();
        QTRY_COMPARE_WITH_TIMEOUT(screen.statusText(), status, callTimeoutMs);
        // Failed media does not end the call: the state stays active while the status text tells
        // of the failure.
        QCOMPARE(callStateOf(*callee), ActiveCallState::active);
        // Said once: the line under it and the video stage do not repeat it.
        QCOMPARE(screen.secondaryText(), QString());
        QQuickItem *stageText = QmlTestSupport::findItem(&view.window, QStringLiteral("stagePlaceholder"));
        // The stage text may be missing, hidden or different; what it must not do is show the
        // status a second time.
        QVERIFY(!stageText || !stageText->isVisible() || stageText->property("text").toString() != status);
        QCOMPARE(screen.support()->recoveryText(), recovery);
        QQuickItem *help = QmlTestSupport::findItem(&view.window, QStringLiteral("howToFix"));
        // The help is offered exactly when there is advice to give. Visibility may follow the
        // model a little later, hence the retry; a missing item counts as not visible.
        QTRY_COMPARE(help && help->isVisible(), !recovery.isEmpty());
        // The row's name becomes part of the file name, with blanks turned into dashes and commas
        // dropped: "refused, device not named" gives "calls-error-refused-device-not-named".
        QmlTestSupport::saveScreenshot(&view.window, QStringLiteral("calls-error-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
        // The user can still end the call.
        QTRY_VERIFY(!screen.busy());
        screen.hangup();
        // Observed on the caller's device, which proves that the hang-up travelled through the
        // server.
        QTRY_COMPARE_WITH_TIMEOUT(callStateOf(*caller), ActiveCallState::ended, callTimeoutMs);
    }

    // Another program's garbled offer fails the connection with no words of the engine's own.
    void aMalformedOfferFailsTheConnectionWithoutDetails()
    {
        ChatTestNetwork &network = _world->network;
        // The caller is a bare protocol client without a call engine, so the one offer the callee
        // receives is the one written by this test.
        auto caller = network.peer(network.createAccount(QStringLiteral("Ann")));
        auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Bo")),
                                                realEngines(std::make_shared<TestMediaSourceFactory>(), false));
        const qint64 conversation = caller->startPm(callee->uin());
        auto handle = handleOf(*callee);
        CallsScreenViewModel screen;
        screen.setChat(handle.get());

        const QString callId =
            TestAsync::run(CallRequests::startCall(caller->client(), conversation, CallMediaType::voice)).callId;
        QTRY_VERIFY_WITH_TIMEOUT(screen.incoming(), callTimeoutMs);
        screen.accept();
        // The offer is held back until the call is active on the callee's side, so the garbled
        // text meets an answered call.
        QTRY_COMPARE_WITH_TIMEOUT(callStateOf(*callee), ActiveCallState::active, callTimeoutMs);
        CallSignalPayload garbled;
        garbled.sdp = QStringLiteral("garbage");
        TestAsync::run(CallRequests::sendCallSignal(caller->client(), callId, CallSignalType::offer, garbled));
        QTRY_COMPARE_WITH_TIMEOUT(screen.statusText(), QStringLiteral("Voice connection failed"), callTimeoutMs);
        // The error code is the general connection failure. The empty second line and recovery
        // text below show that no parser message reaches the user and no advice is given.
        QCOMPARE(callee->chat().activeCall()->errorCode, std::optional(VoiceCallErrorCode::connectionFailed));
        QCOMPARE(screen.secondaryText(), QString());
        QCOMPARE(screen.support()->recoveryText(), QString());
    }

    // Relay-only mode on both sides leaves the TURN server as the one path for media, so stopping
    // it cuts an established call. The server is announced before the devices start, so that they
    // can be given it for the call.
    void aRelayThatGoesAwayFailsTheConnection()
    {
        TestCoturn coturn;
        QVERIFY2(coturn.start(), qPrintable(coturn.output()));
        ChatTestNetwork &network = _world->network;
        network.server().setIceServers({coturn.turnServer()});
        auto caller = network.startedChatDevice(network.createAccount(QStringLiteral("Ann")),
                                                realEngines(std::make_shared<TestMediaSourceFactory>(), true));
        auto callee = network.startedChatDevice(network.createAccount(QStringLiteral("Bo")),
                                                realEngines(std::make_shared<TestMediaSourceFactory>(), true));
        const qint64 conversation = TestAsync::run(caller->chat().startPm(callee->uin().toLongLong())).conversationId;
        auto handle = handleOf(*callee);
        CallsScreenViewModel screen;
        screen.setChat(handle.get());
        ShownStatus shown(screen);

        TestAsync::run(caller->chat().startCall(conversation, CallMediaType::voice));
        QTRY_VERIFY_WITH_TIMEOUT(screen.incoming(), callTimeoutMs);
        screen.accept();
        // The connection must be up before the relay stops; otherwise the test would see a call
        // that never connected instead of one that broke.
        QVERIFY(_waitMoving([&] { return screen.statusText() == QStringLiteral("Call connected"); }));

        coturn.stop();
        // The engine notices after five seconds without a packet from the other side.
        QVERIFY(_waitMoving([&] { return shown.texts.contains(QStringLiteral("Voice connection failed")); }));
        QCOMPARE(callStateOf(*callee), ActiveCallState::active);
        QCOMPARE(screen.support()->recoveryText(), QString());
        QVERIFY(!screen.busy());
        screen.hangup();
        QTRY_COMPARE_WITH_TIMEOUT(callStateOf(*caller), ActiveCallState::ended, callTimeoutMs);
    }
};

TALVO_TEST_MAIN(TestCallErrors)
#include "tst_callerrors.moc"
