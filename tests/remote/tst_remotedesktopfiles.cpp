/*
 * Connects a viewer and a host peer through CallSignalRelay and drives their file channel with the
 * engines' methods, or with raw messages from RemoteDesktopServiceProbe where those methods would
 * not send them. The functions build on each other: access is first denied, then granted in full
 * for the copies, and readOnlyAccessRefusesUploads opens a new session whose grant the last two
 * functions use. Operations that overlap or should fail are launched with start(), polled until
 * done and read with failureOf. Subscriptions made in initTestCase collect prompts and transfer
 * snapshots for all of them.
 */
#include "platform/SharedRun.h"
#include "platform/StateError.h"
#include "remote/DesktopClipboardService.h"
#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "remote/RdMessageFraming.h"
#include "remote/RdMessageQueue.h"
#include "remote/RdPeerLink.h"
#include "support/RemoteDesktopServiceProbe.h"
#include "support/RemoteDesktopTestFiles.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestPatternScreenSource.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// A viewer and a host engine in one process on loopback, each with file roots of its own and the
// host sharing a test pattern: access to the host's files, listings, and copies both ways. One
// session serves the test functions in order; the process clock is a fake one, so that nothing
// times out unasked.

using namespace RemoteDesktopTestFiles;

namespace {

// Upper bound in real milliseconds for each wait. The QTRY macros return as soon as their
// condition holds, so the full minute passes only when something fails.
constexpr int filesWaitMs = 60000;
const QString filesCallId = QStringLiteral("rd-files");

template<typename T>
using Run = std::shared_ptr<SharedRun<T>>;

// Wraps the task so that the test can go on while it runs. The result can be asked for more than
// once: aGrantAnswersTheNextRequest reads it through failureOf and then again for the listing.
template<typename T>
Run<T> start(QCoro::Task<T> task)
{
    return std::make_shared<SharedRun<T>>(std::move(task));
}

// The text of the failure a finished run ended with; empty when it succeeded.
template<typename T>
QString failureOf(const Run<T> &run)
{
    // Waits without a bound of its own, so callers first wait for isDone() with a timeout. Only
    // TalvoError becomes text; other exceptions leave the helper.
    try {
        TestAsync::run(run->result());
    } catch (const TalvoError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestRemoteDesktopFiles : public QObject
{
    Q_OBJECT

private:
    // Created before the peers and released after them, so the process clock is the fake one for
    // as long as they live.
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    // The viewer engine's own timers, apart from the connection's watchdog on the process clock.
    FakeClock _viewerClock;
    QTemporaryDir _dir;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    // Each change of the host's prompt in order, with an empty entry when a prompt goes away.
    QList<std::optional<RdFileAccessRequest>> _requests;
    Subscription _requestSubscription;
    // Handed to the host's roots at setup and called when the host reads them. Being shared, it
    // can be filled in later by a test that needs something to happen while the host is in the
    // middle of a request.
    std::shared_ptr<std::function<void()>> _onHostRootsRead = std::make_shared<std::function<void()>>();
    // Called with every snapshot of the viewer's copies as it is recorded.
    std::shared_ptr<std::function<void(const RdFileTransferSnapshot &)>> _onTransfer =
        std::make_shared<std::function<void(const RdFileTransferSnapshot &)>>();

    RemoteDesktopService &_viewerEngine() { return _viewer->engine(); }
    RemoteDesktopService &_hostEngine() { return _host->engine(); }
    QString _hostHome() const { return _dir.path() + "/host"; }
    QString _viewerHome() const { return _dir.path() + "/viewer"; }
    // Names of the unfinished files on one side; `side` is "viewer" or "host", matching the
    // temporary folders given in initTestCase. A folder that does not exist yields an empty list,
    // the same as one with no files.
    QStringList _partials(const QString &side) const
    {
        return QDir(_dir.path() + u'/' + side + "-temp/rd-file-partials").entryList(QDir::Files);
    }
    // Grows over the whole run. Tests that look at the first snapshot or search the list clear it
    // before they start their copy.
    QList<RdFileTransferSnapshot> _transfers;
    Subscription _transferSubscription;

    // Counts the prompts since the start of the run and skips the empty entries that mark a
    // prompt's end.
    int _requestsShown() const
    {
        return int(std::count_if(_requests.begin(), _requests.end(), [](const auto &r) { return r.has_value(); }));
    }

    // Waits for the host's prompt and answers it.
    void _answer(RdFileAccessMode mode)
    {
        // The request crosses the connection first, so there may be no prompt yet when a test
        // calls this. Resolving needs one to be pending.
        QTRY_VERIFY_WITH_TIMEOUT(_hostEngine().pendingFileAccessRequest(), filesWaitMs);
        _hostEngine().resolveIncomingFileAccessRequest(mode);
    }


    // Waits until the current copy runs and has moved more than `bytes`.
    void _waitUntilRunningPast(qint64 bytes)
    {
        // Looks at the latest snapshot, so a copy that finishes before passing the mark would time
        // out here. The tests use files of 32 to 48 MiB to be caught while running.
        QTRY_VERIFY_WITH_TIMEOUT(!_transfers.isEmpty() && _transfers.last().state == RdFileTransferState::running
                                     && _transfers.last().offset > bytes,
                                 filesWaitMs);
    }

    // Cancels the copy once it runs; it fails with the cancellation text.
    void _cancelOnceRunning(const Run<QString> &run)
    {
        // Waits for the first moved bytes, so the cancellation meets a stream under way and not
        // one still being prepared.
        _waitUntilRunningPast(0);
        TestAsync::run(_viewerEngine().cancelFileTransfer());
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), QStringLiteral("Remote desktop file transfer cancelled."));
    }

    // The host's answers to raw messages of the viewer's probe: the first of the type for the request.
    std::optional<QJsonObject> _answerTo(const RemoteDesktopServiceProbe &probe, const QString &type,
                                         const QString &requestId) const
    {
        // Matches on the request id as well as the type, since one recording can hold answers to
        // several requests.
        for (const QJsonObject &message : probe.fileTextsOfType(type)) {
            if (message.value("req").toString() == requestId) {
                return message;
            }
        }
        return std::nullopt;
    }

    // The host's connection stops behind its back; the viewer hears nothing more, turns
    // reconnecting and, once its delay has passed, builds a new connection. `meanwhile` runs while
    // the viewer is away.
    void _loseTheConnection(const std::function<void()> &meanwhile)
    {
        TestAsync::run(RemoteDesktopServiceProbe(_hostEngine()).silenceConnection());
        // The watchdog counts seconds on the process clock; real time passes between them for
        // the packets still under way.
        for (int second = 0; second < 30 && _viewer->state() != RdSessionState::reconnecting; ++second) {
            // Thirty steps of one fake second, each with 50 ms of real time, take at most about
            // 1.5 s. The loop ends early once the viewer has noticed the loss.
            _fakeClock->clock.advance(std::chrono::milliseconds(1000));
            QTest::qWait(50);
        }
        QCOMPARE(_viewer->state(), std::optional(RdSessionState::reconnecting));
        meanwhile();
        // The delay runs on the viewer's own clock, which the loop above did not touch. The new
        // connection therefore cannot begin before `meanwhile` has returned.
        _viewerClock.advance(RdPeerLink::reconnectDelay);
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->state(), std::optional(RdSessionState::active), filesWaitMs);
        // An active session is not enough for file work: the host's file channel has to be ready
        // again as well.
        QTRY_COMPARE_WITH_TIMEOUT(_hostEngine().currentSession()->fileChannelState, RdFileChannelState::ready, filesWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _relay = std::make_unique<CallSignalRelay>();
        // The viewer shares no screen and gets a clock of its own, so a test can let its waits
        // expire without moving the process clock. Its data and temporary folders lie beside its
        // home and not in it.
        _viewer = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::caller),
            RemoteDesktopTestPeer::Setup{nullptr, nullptr, nullptr, rootsIn(_viewerHome()), &_viewerClock,
                                         ProfileRoots(_dir.path() + "/viewer-data", _dir.path() + "/viewer-temp")});
        _host = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::callee),
            RemoteDesktopTestPeer::Setup{std::make_shared<TestPatternScreenSource>(), nullptr, nullptr,
                                         rootsIn(_hostHome(), _onHostRootsRead), nullptr,
                                         ProfileRoots(_dir.path() + "/host-data", _dir.path() + "/host-temp")});
        // Needs both peers, and must come before the session starts, because the signals that set
        // up the connection go through the relay.
        _relay->join(_viewer->deliver(), _host->deliver());
        // Subscribed before the session begins, so that the prompt counts in the tests include the
        // very first one.
        _requestSubscription = _hostEngine().onFileAccessRequestChanged().subscribe(
            [this](const std::optional<RdFileAccessRequest> &request) { _requests.append(request); });

        _transferSubscription = _viewerEngine().onFileTransferChanged().subscribe(
            [this](const std::optional<RdFileTransferSnapshot> &snapshot) {
                if (snapshot) {
                    _transfers.append(*snapshot);
                    // A copy: the hook may replace itself.
                    if (const auto hook = *_onTransfer) {
                        hook(*snapshot);
                    }
                }
            });
        // The host accepts before the viewer starts, so the viewer's first signals meet a session
        // that is already there.
        TestAsync::run(_hostEngine().acceptAsHost(filesCallId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewerEngine().startAsViewer(filesCallId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        for (RemoteDesktopTestPeer *peer : {_viewer.get(), _host.get()}) {
            // The test functions send at once, so both sides must be active with their file
            // channels ready before the first of them runs.
            QTRY_COMPARE_WITH_TIMEOUT(peer->state(), std::optional(RdSessionState::active), filesWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(peer->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                      filesWaitMs);
        }
    }

    void cleanupTestCase()
    {
        // The subscriptions go first because their lambdas write into this object. Then follow the
        // peers, the relay they signal through, and last the clock.
        _requestSubscription = {};
        _transferSubscription = {};
        _viewer.reset();
        _host.reset();
        _relay.reset();
        _fakeClock.reset();
    }

    void accessDeniedFailsBothWaitingOperationsAndIsAskedAgain()
    {
        // Both listings begin before any access has been decided, so they wait for the same
        // answer: one prompt is shown and its refusal ends both.
        const auto first = start(_viewerEngine().listRemoteDirectory());
        const auto second = start(_viewerEngine().listRemoteDirectory(_hostHome()));
        _answer(RdFileAccessMode::none);
        QTRY_VERIFY_WITH_TIMEOUT(first->isDone() && second->isDone(), filesWaitMs);
        const QString denied = QStringLiteral("Remote desktop file access was denied by the host.");
        QCOMPARE(failureOf(first), denied);
        QCOMPARE(failureOf(second), denied);
        QCOMPARE(_requestsShown(), 1);
        QCOMPARE(_requests.first()->peerName, QStringLiteral("Viewer"));
        QCOMPARE(_requests.first()->callId, filesCallId);
        // The answer clears the prompt, which arrives as an empty entry after the request.
        QCOMPARE(_requests.last(), std::nullopt);
        QCOMPARE(_viewerEngine().currentSession()->fileAccessState, RdFileAccessState::denied);
        // The viewer remembers the refusal, while the host goes back to idle. That is what lets
        // the next function bring up a second prompt.
        QCOMPARE(_hostEngine().currentSession()->fileAccessState, RdFileAccessState::idle);
        QCOMPARE(_hostEngine().currentSession()->fileAccessMode, RdFileAccessMode::none);
    }

    void aGrantAnswersTheNextRequest()
    {
        const auto roots = start(_viewerEngine().listRemoteDirectory());
        _answer(RdFileAccessMode::full);
        QTRY_VERIFY_WITH_TIMEOUT(roots->isDone(), filesWaitMs);
        QCOMPARE(failureOf(roots), QString());
        // The count runs over the whole session: one prompt from the refused listings and one from
        // this function. The full access given here is what the copies below work under.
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
            // Numbers padded to four digits make the order by name the order by number, so
            // file-0000.txt is first and the comparison with the host's own listing is stable.
            writeFile(folder + QStringLiteral("/file-%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
        }
        const RdDirectoryListing listing = TestAsync::run(_viewerEngine().listRemoteDirectory(folder));
        QCOMPARE(listing.entries.size(), 3000);
        QCOMPARE(listing.entries.first().name, QStringLiteral("file-0000.txt"));
        QCOMPARE(listing.parentPath, std::optional(_hostHome() + "/Documents"));
        // Compares every field of all 3000 entries with what the host lists locally, so a piece
        // lost or swapped on the way would show.
        QCOMPARE(listing, _hostEngine().listLocalDirectory(folder));
    }

    void aListingTooLargeToSendFailsAtOnceWithItsCause()
    {
        // Entries with long paths: a few thousand of them pass what the viewer joins.
        QString folder = _hostHome() + "/Documents";
        // Each step adds 201 characters, a slash and 200 letters, until the path has at least
        // 3000. A single name stays below the usual limit of 255 bytes for a file name.
        while (folder.size() < 3000) {
            folder += u'/' + QString(200, u'd');
        }
        QDir().mkpath(folder);
        // Each entry carries its full path, so maxJoinedBytes / folder.size() entries reach the
        // limit by their paths alone. The extra 100 make up for the division rounding down.
        const int count = int(RdMessageFraming::maxJoinedBytes / folder.size()) + 100;
        for (int i = 0; i < count; ++i) {
            writeFile(folder + QStringLiteral("/f%1").arg(i), QByteArray());
        }
        const auto run = start(_viewerEngine().listRemoteDirectory(folder));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), QStringLiteral("Remote listing is too large to send: %1 entries.").arg(count));
        // Deletes the whole chain from its topmost folder, so Documents does not keep thousands of
        // files for the functions that follow.
        QVERIFY(QDir(_hostHome() + "/Documents/" + QString(200, u'd')).removeRecursively());
        // The channel goes on as before.
        QCOMPARE(TestAsync::run(_viewerEngine().listRemoteDirectory(_hostHome())).currentPath,
                 std::optional(_hostHome()));
    }

    void hostFailuresComeBackAsTheirText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The host's failure arrives with "Bad state: " in front. StateError::message() on the
        // local side has no such prefix, as the tests of the file-system helper show.
        QTest::newRow("outside") << "/" << "Bad state: Path is outside allowed file-manager roots: /";
        QTest::newRow("program folder") << "%1/.talvo" << "Bad state: Path is outside allowed file-manager roots: %1/.talvo";
        QTest::newRow("missing") << "%1/none" << "Bad state: Directory not found: %1/none";
    }

    void hostFailuresComeBackAsTheirText()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The folder has to exist, so that its refusal comes from the rule about the program's
        // folders and not from a missing path.
        QDir().mkpath(_hostHome() + "/.talvo");
        const auto run = start(_viewerEngine().listRemoteDirectory(QString(path).replace("%1", _hostHome())));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), QString(expected).replace("%1", _hostHome()));
    }

    void aListingAnsweredAfterItsWaitIsDropped()
    {
        // The host answers only after the viewer's 30 s have passed.
        *_onHostRootsRead = [this] { _viewerClock.advance(std::chrono::milliseconds(30000)); };
        // The hook runs while the host is handling this very request. The viewer's wait is
        // therefore over before the host can send its answer, without 30 s of real time going by.
        const auto run = start(_viewerEngine().listRemoteDirectory(_hostHome()));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), QStringLiteral("Remote listing timed out."));
        // The late answer changes nothing; the next listing works.
        const RdDirectoryListing listing = TestAsync::run(_viewerEngine().listRemoteDirectory(_hostHome()));
        QCOMPARE(listing.currentPath, std::optional(_hostHome()));
    }

    void copiesBothWaysAreByteExact()
    {
        // Three times 64 KiB plus 123 bytes, 196,731 in all, so the last piece is a short one.
        const QByteArray bytes = randomBytes(3 * 65536 + 123);
        const QString local = _viewerHome() + "/Documents/report.pdf";
        writeFile(local, bytes);
        _transfers.clear();
        const QString uploaded =
            TestAsync::run(_viewerEngine().copyLocalFileToRemote(local, _hostHome() + "/Documents"));
        QCOMPARE(uploaded, _hostHome() + "/Documents/report.pdf");
        // The uploaded report.pdf stays in the host's Documents, where later functions use it as a
        // small file to download.
        QCOMPARE(contentOf(uploaded), bytes);
        QCOMPARE(_transfers.first().state, RdFileTransferState::preparing);
        QCOMPARE(_transfers.last().state, RdFileTransferState::completed);
        QCOMPARE(_transfers.last().offset, bytes.size());
        // The history has the newest transfer first, and its entry equals the last snapshot that
        // was emitted.
        QCOMPARE(_viewerEngine().transferHistory().first(), _transfers.last());

        // A taken name gets a number.
        QCOMPARE(TestAsync::run(_viewerEngine().copyLocalFileToRemote(local, _hostHome() + "/Documents")),
                 _hostHome() + "/Documents/report (1).pdf");

        const QString downloaded =
            TestAsync::run(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads", uploaded));
        QCOMPARE(downloaded, _viewerHome() + "/Downloads/report.pdf");
        QCOMPARE(contentOf(downloaded), bytes);
        QCOMPARE(_viewerEngine().currentFileTransfer()->state, RdFileTransferState::completed);
        QCOMPARE(_viewerEngine().currentFileTransfer()->direction, RdFileTransferDirection::download);
        // Received bytes are kept in a partial file until the copy ends; after success neither
        // side may still hold one.
        QVERIFY(_partials("viewer").isEmpty());
        QVERIFY(_partials("host").isEmpty());
    }

    void anEmptyFileCrosses()
    {
        writeFile(_viewerHome() + "/Desktop/empty.txt", QByteArray());
        const QString uploaded = TestAsync::run(
            _viewerEngine().copyLocalFileToRemote(_viewerHome() + "/Desktop/empty.txt", _hostHome() + "/Desktop"));
        // The size alone would prove nothing, since QFileInfo::size() is 0 for a missing file too.
        QVERIFY(QFileInfo(uploaded).isFile());
        QCOMPARE(QFileInfo(uploaded).size(), 0);
    }

    void copiesOutsideTheRootsAreRefused_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // In these rows %h stands for the host's home and %d for the temporary folder around both
        // homes.
        QTest::newRow("upload into the program folder")
            << true << "%h/.talvo" << "Bad state: Path is outside allowed file-manager roots: %h/.talvo";
        // Documents/.. is the host's home and a further .. the folder around it, so the path ends
        // at %d/elsewhere. The host reports it in that cleaned form.
        QTest::newRow("upload climbing out")
            << true << "%h/Documents/../../elsewhere" << "Bad state: Path is outside allowed file-manager roots: %d/elsewhere";
        QTest::newRow("download from outside")
            << false << "%d/outside.bin" << "Bad state: Path is outside allowed file-manager roots: %d/outside.bin";
        QTest::newRow("download of a folder") << false << "%h/Documents" << "Bad state: File not found: %h/Documents";
    }

    void copiesOutsideTheRootsAreRefused()
    {
        QFETCH(bool, upload);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Takes the text by value because replace() changes the string it is called on.
        const auto fill = [this](QString text) { return text.replace("%h", _hostHome()).replace("%d", _dir.path()); };
        writeFile(_dir.path() + "/outside.bin", "secret");
        // Stays on the viewer's Desktop, where readOnlyAccessRefusesUploads takes it up again.
        writeFile(_viewerHome() + "/Desktop/a.txt", "a");
        const auto run = upload
            ? start(_viewerEngine().copyLocalFileToRemote(_viewerHome() + "/Desktop/a.txt", fill(path)))
            : start(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads", fill(path)));
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), fill(expected));
        QCOMPARE(_viewerEngine().currentFileTransfer()->state, RdFileTransferState::failed);
        // The refusal has to come before the target folder is created: an upload may make missing
        // folders, but not outside the roots.
        QVERIFY(!QFileInfo::exists(_dir.path() + "/elsewhere"));
        QVERIFY(_partials("host").isEmpty());
    }

    void aSecondCopyIsRefusedWhileOneRuns()
    {
        const QString local = _viewerHome() + "/Documents/big.bin";
        // 8 MiB keep the first copy busy while the second is asked for; no event loop of the test
        // runs between the two starts.
        writeFile(local, randomBytes(8 * 1024 * 1024));
        const auto first = start(_viewerEngine().copyLocalFileToRemote(local, _hostHome() + "/Downloads"));
        const auto second = start(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads",
                                                                        _hostHome() + "/Documents/report.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(second->isDone(), filesWaitMs);
        // One transfer at a time is allowed in either direction, so a download is refused while an
        // upload runs. The first copy must then still end with the right content.
        QCOMPARE(failureOf(second), QStringLiteral("Another remote desktop file transfer is already in progress."));
        QTRY_VERIFY_WITH_TIMEOUT(first->isDone(), filesWaitMs);
        QCOMPARE(failureOf(first), QString());
        QCOMPARE(contentOf(_hostHome() + "/Downloads/big.bin"), contentOf(local));
    }

    void aCancelledDownloadFailsAndLeavesNoPartialFile()
    {
        const QString remote = _hostHome() + "/Documents/large.bin";
        // Large enough that the cancellation arrives while the stream is still running.
        writeFile(remote, randomBytes(48 * 1024 * 1024));
        _transfers.clear();
        const auto run = start(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads", remote));
        _cancelOnceRunning(run);
        QCOMPARE(_viewerEngine().currentFileTransfer()->state, RdFileTransferState::failed);
        QVERIFY(_partials("viewer").isEmpty());
        // The target name may appear only after a complete copy, so a cancelled one leaves nothing
        // under Downloads.
        QVERIFY(!QFileInfo::exists(_viewerHome() + "/Downloads/large.bin"));
        // The host finishes its stream and then serves the next request.
        const QString again = TestAsync::run(
            _viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads", _hostHome() + "/Documents/report.pdf",
                                                  false, QStringLiteral("again.pdf")));
        QCOMPARE(again, _viewerHome() + "/Downloads/again.pdf");
    }

    void aPushIsCheckedByTheHostByteByByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sendDone");
        QTest::addColumn<QString>("expected");
        // Both rows announce 10 bytes. Here 20 arrive and no end message follows, so the host has
        // to object on the bytes themselves; in the next row 5 arrive and the shortfall shows at
        // the end message.
        QTest::newRow("more than announced")
            << QByteArray(20, 'x') << false << "Remote desktop file transfer received more bytes than announced.";
        QTest::newRow("fewer at the end")
            << QByteArray(5, 'x') << true << "Bad state: Remote desktop file transfer ended before all bytes arrived.";
    }

    void aPushIsCheckedByTheHostByteByByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sendDone);
        QFETCH(QString, expected);
        // The row's name becomes the request id, such as "more-than-announced", so answers to one
        // row cannot be taken for those to the other.
        const QString id = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        RemoteDesktopServiceProbe viewer(_viewerEngine());
        // Switched on before the first message, since an answer that came earlier would not be
        // found by _answerTo.
        viewer.recordFileTexts();
        viewer.sendFileJson({{"t", "fs_push_start"}, {"req", id}, {"dir", _hostHome() + "/Desktop"},
                             {"name", "counted.bin"}, {"size", 10}, {"resumeId", id}});
        // The bytes are sent without a request id, so the push has to be open on the host before
        // they follow.
        QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_push_ready", id), filesWaitMs);
        viewer.sendFileBytes(bytes);
        if (sendDone) {
            viewer.sendFileJson({{"t", "fs_push_done"}, {"req", id}});
        }
        QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_transfer_error", id), filesWaitMs);
        QCOMPARE(_answerTo(viewer, "fs_transfer_error", id)->value("error").toString(), expected);
        // An error must not be followed by a success for the same request, and neither the target
        // nor a partial file may remain.
        QVERIFY(!_answerTo(viewer, "fs_push_complete", id));
        QVERIFY(!QFileInfo::exists(_hostHome() + "/Desktop/counted.bin"));
        QVERIFY(_partials("host").isEmpty());
    }

    void aPeerSendingWhileAMessageIsHandledIsHeldToABound()
    {
        const QString id = QStringLiteral("flooding");
        RemoteDesktopServiceProbe viewer(_viewerEngine());
        viewer.recordFileTexts();
        // Announces 1 << 20 = 1,048,576 bytes, while the flood carries one byte in each message.
        // It is the number of waiting messages that is refused, not a size beyond the announced
        // one.
        viewer.sendFileJson({{"t", "fs_push_start"}, {"req", id}, {"dir", _hostHome() + "/Desktop"},
                             {"name", "flood.bin"}, {"size", 1 << 20}, {"resumeId", id}});
        QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_push_ready", id), filesWaitMs);
        // While the host handles a listing, the viewer sends more than the host keeps waiting.
        *_onHostRootsRead = [&] {
            // With `<=` the loop sends one message more than the queue's maximum.
            for (qsizetype i = 0; i <= RdMessageQueue::maxMessages; ++i) {
                viewer.sendFileBytes(QByteArray(1, 'x'));
            }
            // Waiting inside the hook keeps the host in the middle of the listing while events go
            // on being delivered, so the flood piles up behind it. The error has to arrive
            // although that message is not finished.
            QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_transfer_error", id), filesWaitMs);
        };
        // Starts the listing whose handling calls the hook. The hook refers to local variables, so
        // the wait for the result below also makes sure that it has run before they go.
        viewer.sendFileJson({{"t", "fs_list"}, {"req", "flooded-list"}, {"path", _hostHome()}});
        QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_list_result", "flooded-list"), filesWaitMs);
        const auto error = _answerTo(viewer, "fs_transfer_error", id);
        // Tells the host that the push is over before the first check, because a failed QVERIFY
        // returns at once and would leave the transfer open for later functions.
        viewer.sendFileJson({{"t", "fs_transfer_error"}, {"req", id}, {"error", "done"}});
        QVERIFY(error);
        QCOMPARE(error->value("error").toString(),
                 QStringLiteral("Remote desktop file messages arrived faster than they could be handled."));
        QTRY_VERIFY_WITH_TIMEOUT(_partials("host").isEmpty(), filesWaitMs);
        QVERIFY(!QFileInfo::exists(_hostHome() + "/Desktop/flood.bin"));
    }

    void aDownloadResumesAfterAReconnect_data()
    {
        QTest::addColumn<bool>("sourceChanges");
        QTest::addColumn<bool>("partialShrinks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same file") << false << false << QString();
        QTest::newRow("changed file") << true << false << "The remote file changed since the transfer started.";
        // The host is asked to go on from bytes the viewer no longer holds when its answer comes.
        QTest::newRow("shorter partial file")
            << false << true << "The remote file does not continue the partial download.";
    }

    void aDownloadResumesAfterAReconnect()
    {
        QFETCH(bool, sourceChanges);
        QFETCH(bool, partialShrinks);
        QFETCH(QString, expected);
        if (partialShrinks) {
            *_onTransfer = [this](const RdFileTransferSnapshot &snapshot) {
                // This snapshot marks the moment when the viewer has a connection again but not
                // yet the host's answer. Clearing the hook first makes the shortening happen once.
                if (snapshot.message == QStringLiteral("Reconnected. Resuming transfer…")) {
                    *_onTransfer = {};
                    // Earlier functions leave no partial files, so the first name in the folder
                    // belongs to this download.
                    const QString partial = _dir.path() + "/viewer-temp/rd-file-partials/" + _partials("viewer").value(0);
                    QFile(partial).resize(QFileInfo(partial).size() / 2);
                }
            };
        }
        // Gives for example "resumed-same-file.bin". A name for each row keeps a target from being
        // numbered because another row has already used it.
        const QString name = QStringLiteral("resumed-%1.bin").arg(QTest::currentDataTag()).replace(' ', '-');
        const QString source = _hostHome() + "/Documents/" + name;
        const QString target = _viewerHome() + "/Downloads/" + name;
        writeFile(source, randomBytes(32 * 1024 * 1024));
        _transfers.clear();
        const auto run = start(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads", source));
        // At least 1 MiB has arrived before the loss, so a resumed download can be told from one
        // that starts again at zero.
        _waitUntilRunningPast(1024 * 1024);
        _loseTheConnection([&] {
            if (sourceChanges) {
                QFile file(source);
                QVERIFY(file.open(QIODevice::Append));
                // Four more bytes change the size of the source, so the partial file on the viewer
                // no longer belongs to the same content and the download has to fail.
                file.write("more");
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), expected);
        const auto waiting = std::find_if(_transfers.begin(), _transfers.end(), [](const auto &snapshot) {
            return snapshot.message == QStringLiteral("Waiting for reconnect…");
        });
        QVERIFY(waiting != _transfers.end());
        // During the outage the copy is not failed but goes back to preparing, with its message
        // saying what it waits for.
        QCOMPARE(waiting->state, RdFileTransferState::preparing);
        // Holds for all rows: after success the partial file has become the target, after failure
        // it is discarded.
        QVERIFY(_partials("viewer").isEmpty());
        if (!expected.isEmpty()) {
            QCOMPARE(_transfers.last().state, RdFileTransferState::failed);
            QVERIFY(!QFileInfo::exists(target));
            return;
        }
        // The next attempt starts where the partial file ends.
        const auto resumed = std::find_if(waiting, _transfers.end(), [](const auto &snapshot) {
            return snapshot.state == RdFileTransferState::running;
        });
        QVERIFY(resumed != _transfers.end());
        QVERIFY2(resumed->offset >= 1024 * 1024, qPrintable(QString::number(resumed->offset)));
        QCOMPARE(_transfers.last().state, RdFileTransferState::completed);
        QCOMPARE(_transfers.last().offset, _transfers.last().size);
        // Comparing the whole content shows that the two parts join without a gap or an overlap.
        QCOMPARE(contentOf(target), contentOf(source));
    }

    // The viewer is the one writing when the host goes: its old connection fails under the
    // writes while the new one is built.
    void anUploadStartsAgainAfterAReconnect()
    {
        const QString source = _viewerHome() + "/Documents/restarted-upload.bin";
        writeFile(source, randomBytes(32 * 1024 * 1024));
        _transfers.clear();
        const auto run = start(_viewerEngine().copyLocalFileToRemote(source, _hostHome() + "/Downloads"));
        // The mark makes sure that the first attempt had got somewhere, so the offset 0 found
        // below really is a second start.
        _waitUntilRunningPast(1024 * 1024);
        _loseTheConnection([] {});
        QTRY_VERIFY_WITH_TIMEOUT(run->isDone(), filesWaitMs);
        QCOMPARE(failureOf(run), QString());
        const auto waiting = std::find_if(_transfers.begin(), _transfers.end(), [](const auto &snapshot) {
            return snapshot.message == QStringLiteral("Waiting for reconnect…");
        });
        QVERIFY(waiting != _transfers.end());
        // The host dropped what it had received with the old connection: the next attempt sends it all.
        const auto restarted = std::find_if(waiting, _transfers.end(), [](const auto &snapshot) {
            return snapshot.state == RdFileTransferState::running;
        });
        QVERIFY(restarted != _transfers.end());
        QCOMPARE(restarted->offset, qint64(0));
        QCOMPARE(_transfers.last().state, RdFileTransferState::completed);
        QCOMPARE(_transfers.last().offset, _transfers.last().size);
        // With everything sent anew, the file must hold the content once, without bytes left from
        // the first attempt.
        QCOMPARE(contentOf(_hostHome() + "/Downloads/restarted-upload.bin"), contentOf(source));
        QVERIFY(_partials("host").isEmpty());
    }

    void aCancelledUploadIsRecordedOnce()
    {
        const QString local = _viewerHome() + "/Documents/cancelled-upload.bin";
        writeFile(local, randomBytes(48 * 1024 * 1024));
        _transfers.clear();
        // Taken before the copy, because the history carries over from the functions before and
        // its length is compared below.
        const qsizetype before = _viewerEngine().transferHistory().size();
        const auto run = start(_viewerEngine().copyLocalFileToRemote(local, _hostHome() + "/Downloads"));
        _cancelOnceRunning(run);
        // The host answers the cancel; a later copy shows the history as it settled.
        TestAsync::run(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Downloads",
                                                             _hostHome() + "/Documents/report.pdf", false,
                                                             QStringLiteral("after-cancel.pdf")));
        const QList<RdFileTransferSnapshot> history = _viewerEngine().transferHistory();
        // Two transfers were added, the cancelled upload and the download after it, unless the
        // limit of 12 cuts the list. Starting from 11, for example, the result is 12 and not 13.
        QCOMPARE(history.size(), std::min<qsizetype>(before + 2, 12));
        QCOMPARE(history.at(0).name, QStringLiteral("after-cancel.pdf"));
        QCOMPARE(history.at(1).name, QStringLiteral("cancelled-upload.bin"));
        QCOMPARE(history.at(1).state, RdFileTransferState::failed);
        // A second record of the same cancellation would stand at index 2. The size is tested
        // first because at() needs an existing index.
        QVERIFY(history.size() < 3 || history.at(2).name != QStringLiteral("cancelled-upload.bin"));
    }

    void viewerClipboardFilesLandOnTheHostsClipboard()
    {
        const QString a = _viewerHome() + "/Documents/clip-a.txt";
        const QString b = _viewerHome() + "/Desktop/clip-b.bin";
        writeFile(a, "first");
        writeFile(b, randomBytes(70000));
        // Both clocks get the same time, so the number in the batch folder's name is known
        // whichever of them it is taken from.
        _fakeClock->clock.setNowMs(1'700'000'555'000);
        _viewerClock.setNowMs(1'700'000'555'000);
        // The list holds one path twice, one with blanks around it and one that is blank. Two
        // files remain, trimmed and in the order of their first appearance.
        TestAsync::run(_viewerEngine().syncClipboardFilesToRemote({a, " " + b + " ", a, "  "}));
        const QString batch = _hostHome() + "/Downloads/Talvo Clipboard/clipboard-from-viewer-1700000555000";
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().filePaths(),
                                  (QStringList{batch + "/clip-a.txt", batch + "/clip-b.bin"}), filesWaitMs);
        QCOMPARE(contentOf(batch + "/clip-b.bin"), contentOf(b));
    }

    void hostClipboardFilesInsideItsRootsLandOnTheViewersClipboard()
    {
        const QString inside = _hostHome() + "/Documents/shared.txt";
        writeFile(inside, "shared");
        writeFile(_dir.path() + "/outside.bin", "secret");
        DesktopClipboardService hostClipboard(_host->clipboard().channel());
        // The file outside the roots stands first, so passing over it must not stop the one after
        // it from being sent.
        QVERIFY(TestAsync::run(hostClipboard.setClipboardFilePaths({_dir.path() + "/outside.bin", inside})));
        TestAsync::run(_viewerEngine().requestRemoteClipboardToLocal());
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->clipboard().filePaths().size(), 1, filesWaitMs);
        const QString local = _viewer->clipboard().filePaths().first();
        // Only the start of the folder's name is compared, as the time at its end is not set by
        // this function.
        QVERIFY2(local.startsWith(_viewerHome() + "/Downloads/Talvo Clipboard/clipboard-from-host-"), qPrintable(local));
        QVERIFY(local.endsWith("/shared.txt"));
        QCOMPARE(contentOf(local), QByteArray("shared"));
    }

    void unaskedAndOutsideClipboardFilesAreIgnored()
    {
        // Remembered before the messages go out: the clipboards already hold files from the two
        // functions above, so "unchanged" is the check and not "empty".
        const QStringList viewerBefore = _viewer->clipboard().filePaths();
        const QStringList hostBefore = _host->clipboard().filePaths();
        // A manifest the viewer did not ask for, and a host naming files to the viewer.
        _hostEngine().sendControlMessage({{"t", "clipboard_files_manifest"}, {"paths", QJsonArray{_hostHome() + "/Documents/shared.txt"}}});
        _hostEngine().sendControlMessage({{"t", "clipboard_files"}, {"paths", QJsonArray{_viewerHome() + "/Documents/clip-a.txt"}}});
        // A viewer naming host files outside the host's roots.
        _viewerEngine().sendControlMessage({{"t", "clipboard_files"}, {"paths", QJsonArray{_dir.path() + "/outside.bin"}}});
        // Messages sent after them arrive after them.
        _hostEngine().sendControlMessage({{"t", "res"}, {"w", 777}, {"h", 555}});
        _viewerEngine().sendControlMessage({{"t", "clipboard"}, {"text", "marker"}});
        // One marker goes each way and has an effect that can be seen, a width of 777 on the
        // viewer and a text on the host. Once both show, the messages sent before them have
        // arrived too.
        QTRY_COMPARE_WITH_TIMEOUT(_viewerEngine().currentSession()->screenWidth, std::optional(777), filesWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().text(), QStringLiteral("marker"), filesWaitMs);
        // Gives a copy that one of the messages might have started some real time to show itself.
        QTest::qWait(200);
        QCOMPARE(_viewer->clipboard().filePaths(), viewerBefore);
        QCOMPARE(_host->clipboard().filePaths(), hostBefore);
        // The finished transfer of an earlier function may still be the current one, so its state
        // is examined and not merely its presence.
        QVERIFY(!_viewerEngine().currentFileTransfer()
                || _viewerEngine().currentFileTransfer()->state != RdFileTransferState::preparing);
    }

    void readOnlyAccessRefusesUploads()
    {
        // A new session: access is asked again.
        TestAsync::run(_viewerEngine().endSession(false));
        TestAsync::run(_hostEngine().endSession(false));
        // The same call id is used again, but the earlier grant does not carry over: the listing
        // below brings up a new prompt.
        TestAsync::run(_hostEngine().acceptAsHost(filesCallId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewerEngine().startAsViewer(filesCallId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        for (RemoteDesktopTestPeer *peer : {_viewer.get(), _host.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(peer->state(), std::optional(RdSessionState::active), filesWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(peer->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                      filesWaitMs);
        }
        const auto listing = start(_viewerEngine().listRemoteDirectory());
        _answer(RdFileAccessMode::readOnly);
        QTRY_VERIFY_WITH_TIMEOUT(listing->isDone(), filesWaitMs);
        QCOMPARE(failureOf(listing), QString());
        // The list is not cleared here; an unchanged length shows that no snapshot of any state
        // was emitted.
        const qsizetype before = _transfers.size();
        const auto upload = start(
            _viewerEngine().copyLocalFileToRemote(_viewerHome() + "/Desktop/a.txt", _hostHome() + "/Desktop"));
        QTRY_VERIFY_WITH_TIMEOUT(upload->isDone(), filesWaitMs);
        // The text has no "Bad state: " in front, unlike the failures that the host throws while
        // handling a path.
        QCOMPARE(failureOf(upload),
                 QStringLiteral("The host granted read-only file access for this remote desktop session."));
        // Nothing was sent: no transfer even began.
        QCOMPARE(_transfers.size(), before);
        // Downloads still work.
        QCOMPARE(TestAsync::run(_viewerEngine().copyRemoteFileToLocal(_viewerHome() + "/Desktop",
                                                                     _hostHome() + "/Documents/report.pdf")),
                 _viewerHome() + "/Desktop/report.pdf");
    }
    void aForcedPushUnderReadOnlyAccessIsRefused()
    {
        // The viewer's own engine would refuse this upload before sending, so the probe sends the
        // messages itself and the host's check is the one that is tested.
        RemoteDesktopServiceProbe viewer(_viewerEngine());
        viewer.recordFileTexts();
        viewer.sendFileJson({{"t", "fs_push_start"}, {"req", "forced"}, {"dir", _hostHome() + "/Desktop"},
                             {"name", "forced.bin"}, {"size", 4}, {"resumeId", "forced"}});
        // Sent without waiting for "fs_push_ready", which must not come. The four bytes match the
        // announced size, so the access mode is the one reason left for refusing.
        viewer.sendFileBytes("four");
        viewer.sendFileJson({{"t", "fs_push_done"}, {"req", "forced"}});
        QTRY_VERIFY_WITH_TIMEOUT(_answerTo(viewer, "fs_transfer_error", "forced"), filesWaitMs);
        QCOMPARE(_answerTo(viewer, "fs_transfer_error", "forced")->value("error").toString(),
                 QStringLiteral("The host granted read-only file access for this remote desktop session."));
        QVERIFY(!_answerTo(viewer, "fs_push_ready", "forced"));
        QVERIFY(!_answerTo(viewer, "fs_push_complete", "forced"));
        QVERIFY(!QFileInfo::exists(_hostHome() + "/Desktop/forced.bin"));
        QVERIFY(_partials("host").isEmpty());
    }

    void aRepeatedAccessRequestIsAnsweredWithoutAPrompt()
    {
        // Depends on the read-only grant of the session opened by readOnlyAccessRefusesUploads.
        // The count so far is kept to show that no further prompt appears.
        const int shown = _requestsShown();
        RemoteDesktopServiceProbe viewer(_viewerEngine());
        viewer.recordFileTexts();
        viewer.sendFileJson({{"t", "fs_access_request"}, {"callId", filesCallId}});
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.fileTextsOfType("fs_access_result").isEmpty(), filesWaitMs);
        // The host answers from the decision it already holds; "read_only" is how the mode is
        // written in the message.
        QCOMPARE(viewer.fileTextsOfType("fs_access_result").first().value("mode").toString(), QStringLiteral("read_only"));
        QCOMPARE(_requestsShown(), shown);
        QVERIFY(!_hostEngine().pendingFileAccessRequest());
        QCOMPARE(_hostEngine().currentSession()->fileAccessMode, RdFileAccessMode::readOnly);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopFiles)
#include "tst_remotedesktopfiles.moc"
