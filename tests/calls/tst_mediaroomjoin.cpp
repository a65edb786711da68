#include "ScriptedMediaRoomServer.h"
#include "calls/group/MediaRoomJoin.h"
#include "calls/group/MediaRoomWire.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "support/PendingTask.h"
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
        PendingTask<livekit::JoinResponse> opened(join->open(server.url(), QStringLiteral("token")));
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

        QTRY_VERIFY_WITH_TIMEOUT(opened.isDone(), waitMs);
        QVERIFY2(opened.succeeded(), qPrintable(opened.errorText()));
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
