/*
 * Runs a voice call between two signed-in devices and checks that both ends connect over a relay
 * route. Before the test a fresh server is told about the coturn server, and each device signs in,
 * gets a peer and subscribes to pushes. A signal leaves one engine as a request to the server and
 * arrives at the other device as a push, which its subscription hands to the engine there. The
 * engines are attached only after the call events have come, because the ICE servers are read from
 * those events.
 */
#include "account/AuthService.h"
#include "calls/VoiceCallService.h"
#include "platform/AsyncTask.h"
#include "platform/KeyedAsyncMutex.h"
#include "protocol/CallRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "server/DevServer.h"
#include "support/CallTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

// One call whose every signal goes through the development server over TLS: started, accepted,
// offers, answers and candidates as call signal requests and pushes, with the ICE servers that the
// server's call events hand out.

namespace {

constexpr int devServerCallTimeoutMs = 30000;

// One signed-in device with its call engine. Its requests go one at a time, as the chat service
// sends them.
struct DevServerCallDevice
{
    std::shared_ptr<TalvoProtocolClient> client;
    qint64 uin = 0;
    KeyedAsyncMutex requests;
    std::unique_ptr<CallTestPeer> peer;
    // Call events in the order they arrived since listen(), kept until cleanup() so that the test
    // can look one up after the fact.
    QList<CallEvent> callEvents;
    Subscription callSubscription;
    Subscription signalSubscription;

    // The returned function keeps a pointer to this device, so the device must stay at its address
    // for as long as its engine may still send.
    VoiceCallService::SendSignal sendSignal()
    {
        return [this](CallSignalOutbound signal) -> QCoro::Task<> {
            // One key for every signal makes them queue: the lock is held until the request below
            // has been awaited, so two signals produced close together do not overlap.
            auto turn = co_await requests.lock(QStringLiteral("requests"));
            const CallSignalPayload payload{signal.sdp, signal.candidate, signal.sdpMid, signal.sdpMLineIndex};
            co_await CallRequests::sendCallSignal(*client, signal.callId, signal.signalType, payload);
        };
    }

    // Needs client and peer to be set: it subscribes on the first, and its signal handler goes
    // through the second. That is why _signIn() calls it last.
    void listen()
    {
        callSubscription =
            client->onCallEvent().subscribe([this](const CallEvent &event) { callEvents.append(event); });
        signalSubscription = client->onCallSignal().subscribe([this](const CallSignalEvent &signal) {
            startDetached(peer->engine().handleRemoteSignal(signal), QStringLiteral("test.callSignal"));
        });
    }

    // Gives a copy of the first event of that type, or nothing while none has come, so a waiting
    // macro can call it again until it holds a value.
    std::optional<CallEvent> event(int eventType) const
    {
        const auto found = std::find_if(callEvents.begin(), callEvents.end(),
                                        [eventType](const CallEvent &e) { return e.eventType == eventType; });
        return found == callEvents.end() ? std::nullopt : std::optional(*found);
    }
};

} // namespace

class TestVoiceCallDevServer : public QObject
{
    Q_OBJECT

private:
    TestCoturn _coturn;
    std::unique_ptr<devserver::DevServer> _server;
    std::optional<AuthService> _auth;
    DevServerCallDevice _ann;
    DevServerCallDevice _bo;

    void _signIn(DevServerCallDevice &device, const QString &label)
    {
        const auto created =
            TestAsync::run(_auth->createAccountAuthenticated(label, std::nullopt, _server->endpoint()));
        device.client = created.initialClient;
        device.uin = created.session.uin.toLongLong();
        device.peer = std::make_unique<CallTestPeer>(device.sendSignal());
        // Relay only: the call can connect only through the servers the call event named.
        device.peer->switches.forceRelay = true;
        device.listen();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_coturn.start(), qPrintable(_coturn.output())); }

    // The ICE servers are set before a device signs in or calls, since the call events have to
    // name them.
    void init()
    {
        _server = std::make_unique<devserver::DevServer>();
        _server->setIceServers({_coturn.turnServer()});
        QVERIFY(_server->listen());
        _auth.emplace(TestTls::clientConfiguration());
        _signIn(_ann, QStringLiteral("Ann"));
        _signIn(_bo, QStringLiteral("Bo"));
    }

    void cleanup()
    {
        for (DevServerCallDevice *device : {&_ann, &_bo}) {
            device->peer.reset();
            device->signalSubscription.cancel();
            device->callSubscription.cancel();
            // A device that did not get as far as signing in has no client to close.
            if (device->client) {
                TestAsync::run(device->client->close());
            }
            device->client.reset();
            device->callEvents.clear();
        }
        _auth.reset();
        _server.reset();
    }

    void callSignalsTravelThroughTheServer()
    {
        const qint64 conversation = TestAsync::run(ContactRequests::startPm(*_ann.client, _bo.uin)).conversationId;
        const auto call = TestAsync::run(CallRequests::startCall(*_ann.client, conversation, CallMediaType::voice));
        constexpr int incoming = 2;
        constexpr int active = 4;
        QTRY_VERIFY_WITH_TIMEOUT(_bo.event(incoming), devServerCallTimeoutMs);
        TestAsync::run(_ann.peer->engine().warmUp(CallMediaType::voice));
        // The accepting device learns of the accept from its reply; its servers came with the ringing call.
        TestAsync::run(CallRequests::callAction(*_bo.client, CallAction::accept, call.callId));
        QTRY_VERIFY_WITH_TIMEOUT(_ann.event(active), devServerCallTimeoutMs);

        const CallEvent annActive = *_ann.event(active);
        // This is the incoming event, not an active one: it is where the called device finds its
        // servers and media type.
        const CallEvent boActive = *_bo.event(incoming);
        QCOMPARE(annActive.iceServers, QList<CallIceServer>{_coturn.turnServer()});
        QCOMPARE(boActive.iceServers, QList<CallIceServer>{_coturn.turnServer()});
        // The boolean tells the two sides apart: false for Bo, who was called, and true for Ann,
        // who started the call.
        TestAsync::run(_bo.peer->engine().attachCall(call.callId, boActive.iceServers, false, boActive.mediaType));
        TestAsync::run(_ann.peer->engine().attachCall(call.callId, annActive.iceServers, true, annActive.mediaType));

        QTRY_VERIFY_WITH_TIMEOUT(_ann.peer->isConnected() && _bo.peer->isConnected(), devServerCallTimeoutMs);
        for (DevServerCallDevice *device : {&_ann, &_bo}) {
            // The route may be filled in after the connection is up, so it is polled too, and
            // tested for a value before it is read.
            QTRY_VERIFY_WITH_TIMEOUT(device->peer->snapshots().last()->iceRoute
                                         && device->peer->snapshots().last()->iceRoute->isRelayRoute(),
                                     devServerCallTimeoutMs);
            QVERIFY(device->peer->events(QStringLiteral("remote_signal_failed")).isEmpty());
        }
        // Counts the requests of both devices together. An offer, an answer and one candidate from
        // each side already make 4.
        const int signalRequests = _server->frameCount(RequestType::sendCallSignal);
        QVERIFY2(signalRequests >= 4, qPrintable(QString::number(signalRequests)));

        TestAsync::run(CallRequests::callAction(*_ann.client, CallAction::hangUp, call.callId));
        TestAsync::run(_ann.peer->engine().endCall());
        TestAsync::run(_bo.peer->engine().endCall());
    }
};

TALVO_TEST_GUILESS_MAIN(TestVoiceCallDevServer)
#include "tst_voicecalldevserver.moc"
