#include "calls/rtc/OffLoopWork.h"
#include "calls/rtc/OffLoopWorkers.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QProcess>
#include <QTest>

#include <cstdio>
#include <thread>

// Blocking work off the event loop that outlives the wait for it: counted until it really ends, and
// waited for when the application object goes, so that it never runs on under a process that is
// tearing its libraries down.

namespace {

using namespace std::chrono_literals;

std::optional<bool> runSlowWorkPastItsLimit(std::chrono::milliseconds workTakes)
{
    const std::function<bool()> work = [workTakes] {
        std::this_thread::sleep_for(workTakes);
        std::fputs("work done\n", stdout);
        std::fflush(stdout);
        return true;
    };
    return TestAsync::run(runOffEventLoop(work, 10ms));
}

// A process of its own whose application object ends while its worker is still asleep.
int endWithAWorkerAtWork(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        if (runSlowWorkPastItsLimit(500ms)) {
            return 3;
        }
    }
    std::fputs("application gone\n", stdout);
    std::fflush(stdout);
    return 0;
}

const bool exitCommandRegistered = TestRegistry::addCommand("--off-loop-exit", endWithAWorkerAtWork);

} // namespace

class TestOffLoopWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aWorkerPastItsLimitIsCountedUntilItEnds()
    {
        QVERIFY(!runSlowWorkPastItsLimit(300ms).has_value());
        QVERIFY(!OffLoopWorkers::waitUntilIdle(0ms));
        QVERIFY(OffLoopWorkers::waitUntilIdle(10s));
    }

    void theApplicationObjectWaitsForItsWorkersAsItGoes()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--off-loop-exit")});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("work done\napplication gone\n"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestOffLoopWork)
#include "tst_offloopwork.moc"
