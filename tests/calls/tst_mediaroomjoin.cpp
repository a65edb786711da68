#include "ScriptedMediaRoomServer.h"
#include "calls/group/MediaRoomClient.h"
#include "calls/group/MediaRoomJoin.h"
#include "calls/group/MediaRoomWire.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/AsyncTask.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>

// Joins against a scripted media server, for the orders of messages that a real server may send
// and the development one does not.

namespace {

constexpr int waitMs = 20000;

QList<livekit::SignalRequest> requestsOf(const ScriptedMediaRoomServer &server, livekit::SignalRequest::MessageCase kind)
{
    QList<livekit::SignalRequest> found;
    for (const auto &request : server.requests) {
        if (request.message_case() == kind) {
            found.append(request);
        }
    }
    return found;
}

// How a join's opening ended, once it has.
struct Opening
{
    bool done = false;
    QString error;
};

QCoro::Task<> openInto(MediaRoomJoin &join, QString url, std::shared_ptr<Opening> opening)
{
    try {
        co_await join.open(url, QStringLiteral("token"));
    } catch (...) {
        opening->error = describeException(std::current_exception());
    }
    opening->done = true;
}

QCoro::Task<> connectInto(std::shared_ptr<MediaRoomClient> client, QString url, std::shared_ptr<Opening> opening)
{
    try {
        co_await client->connect(url, QStringLiteral("token"));
    } catch (...) {
        opening->error = describeException(std::current_exception());
    }
    opening->done = true;
}

livekit::SignalResponse subscriberCandidate(int port)
{
    const RtcIceCandidate candidate{QStringLiteral("candidate:%1 1 UDP 2015363327 127.0.0.1 %1 typ host").arg(port),
                                    QStringLiteral("0"), 0};
    livekit::SignalResponse trickle;
    *trickle.mutable_trickle() = MediaRoomWire::toTrickle(candidate, livekit::SUBSCRIBER);
    return trickle;
}

} // namespace

class TestMediaRoomJoin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, waitMs); }

    void anOfferBeforeTheJoinResponseIsAnsweredOnceJoined()
    {
        ScriptedMediaRoomServer server;
        auto join = std::make_unique<MediaRoomJoin>(TestTls::clientConfiguration(),
                                                    std::make_shared<CountingAudioOutput>());
        const auto opening = std::make_shared<Opening>();
        startDetached(openInto(*join, server.url(), opening), QStringLiteral("test.open"));
        QTRY_VERIFY_WITH_TIMEOUT(server.socket(), waitMs);

        // The server's end of the subscriber connection.
        RtcPeerConnection serverEnd{RtcConfiguration{}};
        serverEnd.addReceiveOnly(RtcMediaKind::audio);
        const RtcOfferOptions audioOnly{true, false};
        const RtcSessionDescription offer = TestAsync::run(serverEnd.createOffer(audioOnly));
        TestAsync::run(serverEnd.setLocalDescription(offer));
        livekit::SignalResponse offerMessage;
        *offerMessage.mutable_offer() = MediaRoomWire::toMessage(offer);
        server.send(offerMessage);
        server.sendJoin(5, 15);

        QTRY_VERIFY_WITH_TIMEOUT(opening->done, waitMs);
        QVERIFY2(opening->error.isEmpty(), qPrintable(opening->error));
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(server, livekit::SignalRequest::kAnswer).size(), 1, waitMs);
        const RtcSessionDescription answer =
            MediaRoomWire::fromMessage(requestsOf(server, livekit::SignalRequest::kAnswer).first().answer());
        QCOMPARE(answer.type, RtcSdpType::answer);
        TestAsync::run(serverEnd.setRemoteDescription(answer));
        QVERIFY(join->isUsable());
        TestAsync::run(join->close());
        TestAsync::run(serverEnd.close());
    }

    // The server offers before its join response, so the offer's exchange holds the subscriber
    // connection while it waits for the join, and the candidates after it wait their turn. Leaving
    // now closes the join and lets it go; the exchange then passes from one waiting step to the
    // next a turn of the event loop apart, after the join is gone, and none may touch it.
    void leavingWhileAnOfferAndCandidatesWaitTouchesNoFreedJoin()
    {
        ScriptedMediaRoomServer server;
        const auto client = std::make_shared<MediaRoomClient>(
            MediaRoomClientOptions{nullptr, std::make_shared<CountingAudioOutput>(), TestTls::clientConfiguration()});
        const auto joining = std::make_shared<Opening>();
        startDetached(connectInto(client, server.url(), joining), QStringLiteral("test.connect"));
        QTRY_VERIFY_WITH_TIMEOUT(server.socket(), waitMs);

        // Never applied: the join is left before it could be.
        const RtcSessionDescription offer{RtcSdpType::offer,
                                          QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n")};
        livekit::SignalResponse offerMessage;
        *offerMessage.mutable_offer() = MediaRoomWire::toMessage(offer);
        server.send(offerMessage);
        for (int port = 40000; port < 40008; ++port) {
            server.send(subscriberCandidate(port));
        }
        QVERIFY(server.roundTrip(waitMs));

        TestAsync::run(client->disconnect());
        // The steps' turns and the join's deletion come in an event loop's order, as in the
        // program: a test's wait would hold the deletion back until the steps are done.
        QEventLoop turns;
        QTimer::singleShot(200, &turns, &QEventLoop::quit);
        turns.exec();
        QVERIFY(joining->done);
        QVERIFY(!joining->error.isEmpty());
        QCOMPARE(client->connectionState(), MediaRoomConnectionState::disconnected);
        QVERIFY(requestsOf(server, livekit::SignalRequest::kAnswer).isEmpty());
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomJoin)
#include "tst_mediaroomjoin.moc"
