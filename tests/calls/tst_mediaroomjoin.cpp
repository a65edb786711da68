#include "ScriptedMediaRoomServer.h"
#include "calls/group/MediaRoomJoin.h"
#include "calls/group/MediaRoomWire.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/AsyncTask.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <memory>

// One join against a scripted media server, for the orders of messages that a real server may
// send and the development one does not.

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
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomJoin)
#include "tst_mediaroomjoin.moc"
