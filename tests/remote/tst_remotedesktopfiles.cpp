#include "platform/SharedRun.h"
#include "platform/StateError.h"
#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestPatternScreenSource.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A viewer and a host engine in one process on loopback, each with file roots of its own and the
// host sharing a test pattern: access to the host's files, listings, and copies both ways. One
// session serves the test functions in order; the process clock is a fake one, so that nothing
// times out unasked.

namespace {

constexpr int waitMs = 60000;
const QString callId = QStringLiteral("rd-files");

template<typename T>
using Run = std::shared_ptr<SharedRun<T>>;

template<typename T>
Run<T> start(QCoro::Task<T> task)
{
    return std::make_shared<SharedRun<T>>(std::move(task));
}

// The text of the failure a finished run ended with; empty when it succeeded.
template<typename T>
QString failureOf(const Run<T> &run)
{
    try {
        TestAsync::run(run->result());
    } catch (const TalvoError &error) {
        return error.message();
    }
    return QString();
}

// The roots of a profile folder; `onRead`, when set, runs (once) as they are next read.
RdFileRootsSource rootsIn(const QString &profile, std::shared_ptr<std::function<void()>> onRead = {})
{
    for (const char *folder : {"Desktop", "Documents", "Downloads"}) {
        QDir().mkpath(profile + u'/' + QLatin1String(folder));
    }
    return {[profile, onRead] {
                if (onRead && *onRead) {
                    std::exchange(*onRead, nullptr)();
                }
                return std::optional(profile);
            },
            [profile] { return QStringList{profile + "/.talvo"}; }};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestRemoteDesktopFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    // The viewer engine's own timers, apart from the connection's watchdog on the process clock.
    FakeClock _viewerClock;
    QTemporaryDir _dir;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    QList<std::optional<RdFileAccessRequest>> _requests;
    Subscription _requestSubscription;
    std::shared_ptr<std::function<void()>> _onHostRootsRead = std::make_shared<std::function<void()>>();

    RemoteDesktopService &_viewerEngine() { return _viewer->engine(); }
    RemoteDesktopService &_hostEngine() { return _host->engine(); }
    QString _hostHome() const { return _dir.path() + "/host"; }
    QString _viewerHome() const { return _dir.path() + "/viewer"; }

    int _requestsShown() const
    {
        return int(std::count_if(_requests.begin(), _requests.end(), [](const auto &r) { return r.has_value(); }));
    }

    // Waits for the host's prompt and answers it.
    void _answer(RdFileAccessMode mode)
    {
        QTRY_VERIFY_WITH_TIMEOUT(_hostEngine().pendingFileAccessRequest(), waitMs);
        _hostEngine().resolveIncomingFileAccessRequest(mode);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _relay = std::make_unique<CallSignalRelay>();
        _viewer = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::caller),
            RemoteDesktopTestPeer::Setup{nullptr, nullptr, nullptr, rootsIn(_viewerHome()), &_viewerClock});
        _host = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::callee),
            RemoteDesktopTestPeer::Setup{std::make_shared<TestPatternScreenSource>(), nullptr, nullptr,
                                         rootsIn(_hostHome(), _onHostRootsRead)});
        _relay->join(_viewer->deliver(), _host->deliver());
        _requestSubscription = _hostEngine().onFileAccessRequestChanged().subscribe(
            [this](const std::optional<RdFileAccessRequest> &request) { _requests.append(request); });

        TestAsync::run(_hostEngine().acceptAsHost(callId, {}, QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewerEngine().startAsViewer(callId, {}, QStringLiteral("Host"), 1002));
        for (RemoteDesktopTestPeer *peer : {_viewer.get(), _host.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(peer->state(), std::optional(RdSessionState::active), waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(peer->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                      waitMs);
        }
    }

    void cleanupTestCase()
    {
        _requestSubscription = {};
        _viewer.reset();
        _host.reset();
        _relay.reset();
        _fakeClock.reset();
    }

    void accessDeniedFailsBothWaitingOperationsAndIsAskedAgain()
    {
        const auto first = start(_viewerEngine().listRemoteDirectory());
        const auto second = start(_viewerEngine().listRemoteDirectory(_hostHome()));
        _answer(RdFileAccessMode::none);
        QTRY_VERIFY_WITH_TIMEOUT(first->isDone() && second->isDone(), waitMs);
        const QString denied = QStringLiteral("Remote desktop file access was denied by the host.");
        QCOMPARE(failureOf(first), denied);
        QCOMPARE(failureOf(second), denied);
        QCOMPARE(_requestsShown(), 1);
        QCOMPARE(_requests.first()->peerName, QStringLiteral("Viewer"));
        QCOMPARE(_requests.first()->callId, callId);
        QCOMPARE(_requests.last(), std::nullopt);
        QCOMPARE(_viewerEngine().currentSession()->fileAccessState, RdFileAccessState::denied);
        QCOMPARE(_hostEngine().currentSession()->fileAccessState, RdFileAccessState::idle);
        QCOMPARE(_hostEngine().currentSession()->fileAccessMode, RdFileAccessMode::none);
    }

    void aGrantAnswersTheNextRequest()
    {
        const auto roots = start(_viewerEngine().listRemoteDirectory());
        _answer(RdFileAccessMode::full);
        QTRY_VERIFY_WITH_TIMEOUT(roots->isDone(), waitMs);
        QCOMPARE(failureOf(roots), QString());
        QCOMPARE(_requestsShown(), 2);
        const RdDirectoryListing listing = TestAsync::run(roots->result());
        QVERIFY(listing.isRoots);
        QCOMPARE(listing.entries.size(), 4);
        QCOMPARE(listing.entries.last().path, _hostHome());
        QCOMPARE(_viewerEngine().currentSession()->fileAccessState, RdFileAccessState::granted);
        QCOMPARE(_viewerEngine().currentSession()->fileAccessMode, RdFileAccessMode::full);
        QCOMPARE(_hostEngine().currentSession()->fileAccessMode, RdFileAccessMode::full);
    }

    void aLargeFolderCrossesThroughTheFraming()
    {
        const QString folder = _hostHome() + "/Documents/many";
        QDir().mkpath(folder);
        for (int i = 0; i < 3000; ++i) {
            writeFile(folder + QStringLiteral("/file-%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
        }
        const RdDirectoryListing listing = TestAsync::run(_viewerEngine().listRemoteDirectory(folder));
        QCOMPARE(listing.entries.size(), 3000);
        QCOMPARE(listing.entries.first().name, QStringLiteral("file-0000.txt"));
        QCOMPARE(listing.parentPath, std::optional(_hostHome() + "/Documents"));
        QCOMPARE(listing, _hostEngine().listLocalDirectory(folder));
    }

    void hostFailuresComeBackAsTheirText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("outside") << "/" << "Bad state: Path is outside allowed file-manager roots: /";
        QTest::newRow("program folder") << "%1/.talvo" << "Bad state: Path is outside allowed file-manager roots: %1/.talvo";
        QTest::newRow("missing") << "%1/none" << "Bad state: Directory not found: %1/none";
    }

    void hostFailuresComeBackAsTheirText()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QDir().mkpath(_hostHome() + "/.talvo");
        const auto run = start(_viewerEngine().listRemoteDirectory(QString(path).replace("%1", _hostHome())));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), waitMs);
        QCOMPARE(failureOf(run), QString(expected).replace("%1", _hostHome()));
    }

    void aListingAnsweredAfterItsWaitIsDropped()
    {
        // The host answers only after the viewer's 30 s have passed.
        *_onHostRootsRead = [this] { _viewerClock.advance(std::chrono::milliseconds(30000)); };
        const auto run = start(_viewerEngine().listRemoteDirectory(_hostHome()));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), waitMs);
        QCOMPARE(failureOf(run), QStringLiteral("Remote listing timed out."));
        // The late answer changes nothing; the next listing works.
        const RdDirectoryListing listing = TestAsync::run(_viewerEngine().listRemoteDirectory(_hostHome()));
        QCOMPARE(listing.currentPath, std::optional(_hostHome()));
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopFiles)
#include "tst_remotedesktopfiles.moc"
