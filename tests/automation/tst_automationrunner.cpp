/*
 * Drives automation runs through AutomationTestRun: a test writes the other role's state file,
 * sets call snapshots on the services and moves the clock by hand. The run answers with its phase,
 * state file, report, trace and exit codes, which the tests read back. Input comes first, then the
 * clock, then a QTRY check that lets the event loop work until the result shows. peerStates and
 * callWaitTimesOut use AutomationWaits directly; the other tests go through the runner. An ending
 * has two steps: the runner holds its exit code first, and the exit follows 200 ms later on the
 * test's clock.
 */
#include "AutomationTestRun.h"
#include "automation/AutomationWaits.h"
#include "support/PendingTask.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The extra state of a peer that is ready to be called: the row "ready without uin" shows that the
// phase alone does not end the wait.
QJsonObject withUin(const QString &uin)
{
    return QJsonObject{{QStringLiteral("uin"), uin}};
}

// Ids and peer are the same in each snapshot, so a series of them reads as one call moving on.
// Without relay, iceRoute keeps its default value.
ActiveCallSession runnerCallIn(ActiveCallState state, VoiceCallTransportState transport = VoiceCallTransportState::idle,
                         bool relay = false)
{
    ActiveCallSession call;
    call.callId = QStringLiteral("call-9");
    call.conversationId = 7;
    call.peerUin = QStringLiteral("100002");
    call.state = state;
    call.transportState = transport;
    if (relay) {
        VoiceCallIceRouteSnapshot route;
        route.localCandidateType = QStringLiteral("relay");
        route.remoteCandidateType = QStringLiteral("relay");
        call.iceRoute = route;
    }
    return call;
}

// Takes the callee through a whole successful call.
void playSuccessfulCallee(AutomationTestRun &run)
{
    // Each phase is awaited before the next snapshot is set, because a snapshot replaces the one
    // before it and the run could miss a step. A failed check returns from this helper only, and
    // the calling test goes on.
    run.writePeerState(QStringLiteral("caller"), QStringLiteral("ready"), withUin(QStringLiteral("100002")));
    run.clock.clock.advance(500ms);
    QTRY_COMPARE(run.phase(), QStringLiteral("waiting_incoming"));
    run.services->setCall(runnerCallIn(ActiveCallState::incoming));
    QTRY_COMPARE(run.phase(), QStringLiteral("accepting"));
    // The run goes on from accepting when the call is active and its transport is connected; the
    // route then has relay candidates at both ends.
    run.services->setCall(runnerCallIn(ActiveCallState::active, VoiceCallTransportState::connected, true));
    QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
    // A call that ends after it was connected counts as success, not as a failure.
    run.services->setCall(runnerCallIn(ActiveCallState::ended));
    QTRY_COMPARE(run.phase(), QStringLiteral("success"));
}

// A caller still waiting for its peer ends, so that nothing of it outlives the test.
void endWaitingRun(AutomationTestRun &run)
{
    run.writePeerState(QStringLiteral("callee"), QStringLiteral("failed"));
    run.clock.clock.advance(500ms);
    // The exit code must be there before the clock moves again: the 200 ms delay starts with the
    // ending, so an earlier advance would not count towards it.
    QTRY_VERIFY(run.runner().exitCode());
    run.clock.clock.advance(200ms);
    QTRY_COMPARE(run.exitCodes, QList<int>{1});
}

} // namespace

// The runner's life: waits on other instances, a run that starts once, how it ends.
class TestAutomationRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty error marks the rows where the wait succeeds. Age decides before phase: a file of
    // 60,000 ms still counts, while one of 91,000 ms is ignored, so the stale failed file leads to
    // a timeout and not to its own "old run" error.
    void peerStates_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("undecodable");
        QTest::addColumn<QString>("error");

        const QString timedOut = QStringLiteral("Timed out waiting for peer ready from callee.");
        QTest::newRow("ready") << "ready" << withUin("100002") << qint64(0) << false << "";
        QTest::newRow("failed with error") << "failed" << QJsonObject{{"error", "boom"}} << qint64(0) << false
                                           << "Bad state: Peer callee failed while waiting for peer ready: boom";
        QTest::newRow("failed without error")
            << "failed" << QJsonObject{} << qint64(0) << false
            << "Bad state: Peer callee failed while waiting for peer ready: unknown error";
        QTest::newRow("stale failed file")
            << "failed" << QJsonObject{{"error", "old run"}} << qint64(91'000) << false << timedOut;
        QTest::newRow("stale ready file") << "ready" << withUin("100002") << qint64(91'000) << false << timedOut;
        QTest::newRow("recent enough") << "ready" << withUin("100002") << qint64(60'000) << false << "";
        QTest::newRow("provisioned is not ready")
            << "provisioned" << withUin("100002") << qint64(0) << false << timedOut;
        QTest::newRow("recovering is not ready")
            << "recovering_seed_session" << withUin("100002") << qint64(0) << false << timedOut;
        QTest::newRow("ready without uin") << "ready" << QJsonObject{} << qint64(0) << false << timedOut;
        QTest::newRow("undecodable") << "ready" << withUin("100002") << qint64(0) << true << timedOut;
    }

    void peerStates()
    {
        QFETCH(QString, phase);
        QFETCH(QJsonObject, extra);
        QFETCH(qint64, ageMs);
        QFETCH(bool, undecodable);
        QFETCH(QString, error);
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        run.writePeerState(QStringLiteral("callee"), phase, extra, ageMs);
        if (undecodable) {
            QFile file(
                AutomationRunFolder(run.config.rootDir, QStringLiteral("callee")).statePath(QStringLiteral("callee")));
            // Replaces the complete state file with a JSON object that is cut off. The wait must
            // treat it as a peer that is not ready yet and run into its time limit, not fail on
            // the parse error.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{\"phase\": \"ready\", ");
        }
        AutomationRecorder recorder(run.config);
        const AutomationWaits waits(recorder, run.services.get(), QDateTime::currentMSecsSinceEpoch());
        PendingTask<QJsonObject> wait(
            waits.waitForPeerState(&AutomationWaits::isPeerReady, QStringLiteral("peer ready")));
        // One advance serves all rows: it uses up the whole time limit where no fresh, usable
        // state exists, and a ready or failed peer ends the wait with its own result.
        run.clock.clock.advance(90s);
        QTRY_VERIFY(wait.isDone());
        QCOMPARE(wait.errorText(), error);
    }

    void callWaitTimesOut()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("callee"));
        AutomationRecorder recorder(run.config);
        const AutomationWaits waits(recorder, run.services.get(), QDateTime::currentMSecsSinceEpoch());
        // Accepts any call at all, and none is ever set, so only the time limit can end this wait.
        PendingTask<std::optional<ActiveCallSession>> wait(
            waits.waitForCallSnapshot([](const std::optional<ActiveCallSession> &call) { return call.has_value(); },
                                      QStringLiteral("incoming call")));
        run.clock.clock.advance(89s);
        // Gives a timeout that fires too early the chance to show; without this step the check
        // below could pass merely because no event had been handled.
        QCoreApplication::processEvents();
        QVERIFY(!wait.isDone());
        run.clock.clock.advance(1s);
        QTRY_VERIFY(wait.isDone());
        QCOMPARE(wait.errorText(), QStringLiteral("Timed out waiting for incoming call (callee)."));
        // The wait listens for call changes while it runs and must let go of its listener on a
        // timeout too.
        QCOMPARE(run.services->listenerCount(), 0);
    }

    void aFailedRunIsRecorded()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        run.writePeerState(QStringLiteral("callee"), QStringLiteral("failed"),
                           {{QStringLiteral("error"), QStringLiteral("no audio")}});
        // The peer's failure is already on disk, so the first look finds it and the clock need not
        // move, unlike in finishing().
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("failed"));
        const QString error = QStringLiteral("Bad state: Peer callee failed while waiting for peer ready: no audio");
        QCOMPARE(run.ownState().value(QLatin1String("error")).toString(), error);
        QCOMPARE(run.ownReport().value(QLatin1String("success")), QJsonValue(false));
        QCOMPARE(run.ownReport().value(QLatin1String("error")).toString(), error);
        // The text starts at the closing bracket so that the changing start of the trace line does
        // not matter, and the line break pins its end.
        QVERIFY(run.trace().contains(
            QStringLiteral("] trace_start role=caller forceRelay=true forceTurns=false diagnostics=false\n")));
        QVERIFY(run.trace().contains(QStringLiteral("] run_failed error=") + error + u'\n'));
        QCOMPARE(run.runner().exitCode(), std::optional<int>(1));
        // Still empty although the exit code is set, as the test's clock has not moved since the
        // failure.
        QVERIFY(run.exitCodes.isEmpty());
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }

    void aSecondAttachDoesNothing()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("ready"));
        QCOMPARE(run.ownState().value(QLatin1String("deviceId")).toString(), QStringLiteral("device-1"));
        run.start();
        // Counts the starts in the trace, since a second run would reach the same phase and could
        // not be told apart by it.
        QCOMPARE(run.trace().count(QStringLiteral("trace_start")), 1);
        QCOMPARE(run.services->listenerCount(), 2); // the call trace only
        endWaitingRun(run);
    }

    // The shell reported a failed bootstrap, then a retry brought a chat service after all: the
    // run has ended with the failure and does not start again.
    void anAttachAfterAReportedBootstrapFailureDoesNothing()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        // Takes effect within the call, without an attach: the phase is compared directly
        // afterwards, with no QTRY.
        run.runner().reportBootstrapFailure(std::make_exception_ptr(std::runtime_error("no server")));
        QCOMPARE(run.phase(), QStringLiteral("failed"));
        run.start();
        QVERIFY(!run.runner().isAttached());
        QCOMPARE(run.phase(), QStringLiteral("failed"));
        QVERIFY(!run.trace().contains(QStringLiteral("trace_start")));
        // No listener shows that the late start() did not even begin the call trace.
        QCOMPARE(run.services->listenerCount(), 0);
        QCOMPARE(run.runner().exitCode(), std::optional<int>(1));
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }

    void callTraceFollowsTheCall()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        run.start();
        QTRY_COMPARE(run.phase(), QStringLiteral("ready"));
        run.services->setCall(runnerCallIn(ActiveCallState::incoming));
        run.services->setRemoteDesktop(std::nullopt);
        // Matches only the start of the JSON, as more fields follow the call id; an absent remote
        // desktop has just the one field and is matched to the end of the line.
        QVERIFY(run.trace().contains(QStringLiteral("] call_state {\"present\":true,\"callId\":\"call-9\"")));
        QVERIFY(run.trace().contains(QStringLiteral("] remote_desktop_state {\"present\":false}\n")));
        endWaitingRun(run);
    }

    void finishing_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<bool>("autoExit");
        QTest::newRow("file run succeeds") << true << true << true;
        QTest::newRow("file run fails") << true << false << true;
        QTest::newRow("environment run succeeds") << false << true << true;
        QTest::newRow("no auto exit") << true << true << false;
    }

    void finishing()
    {
        QFETCH(bool, fromFile);
        QFETCH(bool, succeed);
        QFETCH(bool, autoExit);
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("callee"), autoExit);
        const QString configFile = run.root.filePath(QStringLiteral("automation.json"));
        QFile file(configFile);
        // The file exists in every row, so the environment run can show that a file it was not
        // configured from is left alone.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (fromFile) {
            // Must come before start(), so that the run knows its file from the beginning.
            run.config.configFilePath = configFile;
        }
        run.start();
        if (succeed) {
            playSuccessfulCallee(run);
        } else {
            run.writePeerState(QStringLiteral("caller"), QStringLiteral("failed"));
            // The file is written after the start, so the waiting run needs 500 ms on the clock to
            // look again.
            run.clock.clock.advance(500ms);
            QTRY_COMPARE(run.phase(), QStringLiteral("failed"));
        }
        // Tests whether the optional holds a value, so an exit code of 0 passes as well.
        QTRY_VERIFY(run.runner().exitCode());
        QCOMPARE(*run.runner().exitCode(), succeed ? 0 : 1);
        // A run configured from a file removes it at its end, whether it succeeded or failed.
        QCOMPARE(QFile::exists(configFile), !fromFile);
        run.clock.clock.advance(200ms);
        // An empty list matches at once in the row without auto exit, so events are handled first
        // to let an unwanted exit show.
        QCoreApplication::processEvents();
        QTRY_COMPARE(run.exitCodes, autoExit ? QList<int>{succeed ? 0 : 1} : QList<int>{});
    }
};

TALVO_TEST_MAIN(TestAutomationRunner)
#include "tst_automationrunner.moc"
