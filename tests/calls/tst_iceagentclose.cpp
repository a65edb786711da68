#include "calls/CallIceServerMapping.h"
#include "calls/rtc/IceAgentClose.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"
#include "support/TurnGate.h"

#include <QTest>

#include <dirent.h>

#include <memory>

// Calls that end while their TURN server no longer answers, as when the network went away: each
// side's ICE agent asks the relay to drop its allocation and nobody answers. The teardown does not
// wait for libnice to give up; what the agents hold (sockets, relay state) is freed once it has.

namespace {

constexpr int releaseWaitMs = 20000;

int openFileDescriptors()
{
    int count = 0;
    if (DIR *descriptors = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(descriptors)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(descriptors);
    }
    return count;
}

QCoro::Task<> closeBoth(RtcPeerConnection &caller, RtcPeerConnection &callee)
{
    // Both at once, as two programs would.
    QCoro::Task<> callerClosing = caller.close();
    QCoro::Task<> calleeClosing = callee.close();
    co_await std::move(callerClosing);
    co_await std::move(calleeClosing);
}

} // namespace

class TestIceAgentClose : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCoturn> _coturn;
    std::unique_ptr<TurnGate> _gate;

    // A data call between two connections through the gate: connected, each side holding an
    // allocation on the relay; then the relay goes silent and both sides end the call.
    bool _callEndingAgainstASilentRelay()
    {
        _gate->open();
        RtcConfiguration configuration;
        configuration.iceServers.append(CallIceServerMapping::toRtcIceServer(_gate->iceServer()));
        RtcPeerConnection caller(configuration);
        RtcPeerConnection callee(configuration);
        int relayed[2] = {0, 0};
        const auto wire = [&relayed](RtcPeerConnection &from, RtcPeerConnection &to, int side) {
            connect(&from, &RtcPeerConnection::iceCandidate, &to,
                    [&to, &relayed, side](const RtcIceCandidate &candidate) {
                        relayed[side] += candidate.candidate.contains(QLatin1String(" typ relay")) ? 1 : 0;
                        TestAsync::run(to.addIceCandidate(candidate));
                    });
        };
        wire(caller, callee, 0);
        wire(callee, caller, 1);
        const auto channel = caller.createDataChannel(QStringLiteral("talk"));
        const RtcOfferOptions dataOnly{false, false};
        const RtcSessionDescription offer = TestAsync::run(caller.createOffer(dataOnly));
        TestAsync::run(caller.setLocalDescription(offer));
        TestAsync::run(callee.setRemoteDescription(offer));
        const RtcSessionDescription answer = TestAsync::run(callee.createAnswer());
        TestAsync::run(callee.setLocalDescription(answer));
        TestAsync::run(caller.setRemoteDescription(answer));
        const bool up = QTest::qWaitFor(
            [&] {
                return caller.connectionState() == RtcPeerConnectionState::connected
                    && callee.connectionState() == RtcPeerConnectionState::connected && relayed[0] > 0
                    && relayed[1] > 0;
            },
            releaseWaitMs);
        _gate->shut();
        channel->close();
        TestAsync::run(closeBoth(caller, callee));
        return up;
    }

private Q_SLOTS:
    void init()
    {
        _coturn = std::make_unique<TestCoturn>();
        QVERIFY2(_coturn->start(), qPrintable(_coturn->output()));
        _gate = std::make_unique<TurnGate>(_coturn->turnServer());
    }

    void cleanup()
    {
        _gate.reset();
        _coturn.reset();
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, releaseWaitMs);
    }

    void callsEndedAgainstASilentRelayLeaveNoAgentOrSocketBehind()
    {
        // The first call brings what stays for the life of the process (plug-ins, threads).
        QVERIFY(_callEndingAgainstASilentRelay());
        QTRY_COMPARE_WITH_TIMEOUT(IceAgentClose::agentsNotFreed(), 0, releaseWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, releaseWaitMs);
        const int descriptors = openFileDescriptors();

        for (int call = 1; call <= 10; ++call) {
            QVERIFY2(_callEndingAgainstASilentRelay(), qPrintable(QStringLiteral("call %1 did not connect").arg(call)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(IceAgentClose::agentsNotFreed(), 0, releaseWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, releaseWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(openFileDescriptors(), descriptors, releaseWaitMs);
    }
};

TALVO_TEST_GUILESS_MAIN(TestIceAgentClose)
#include "tst_iceagentclose.moc"
