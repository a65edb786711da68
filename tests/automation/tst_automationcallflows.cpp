/*
 * Drives the call and remote desktop flows against scripted services and a fake clock, one role at
 * a time. The test plays both the peer, by writing its state, and the services, by changing the
 * call or session; then it waits for the phase the runner publishes. Most steps follow one another
 * strictly: change the input, wait for the phase, and just then change the next input. The file
 * transfer tests skip the runner and call RemoteDesktopSmokeFlow directly on temporary folders.
 * Outcomes are read from the state, the report, the action log and the exit codes.
 */
#include "AutomationTestRun.h"
#include "automation/RemoteDesktopSmokeFlow.h"
#include "platform/StateError.h"
#include "support/PendingTask.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Text here because the state files and calls carry it so; sessionIn() converts it to a number for
// the session snapshot.
const QString peerUin = QStringLiteral("100002");

// Builds the call snapshot for a given state. Id "call-1" and conversation 42 equal the defaults
// of FakeAutomationServices, so the snapshot looks like the call the flow itself started.
ActiveCallSession flowCallIn(ActiveCallState state, bool relayConnected = false, CallMediaType media = CallMediaType::voice)
{
    ActiveCallSession call;
    call.callId = QStringLiteral("call-1");
    call.conversationId = 42;
    call.peerUin = peerUin;
    call.mediaType = media;
    call.state = state;
    // Transport and route are filled in for an active call alone, so a ringing or ended call
    // carries no route that could count as a relay. relayConnected has no effect in the other
    // states.
    if (state == ActiveCallState::active) {
        call.transportState = VoiceCallTransportState::connected;
        VoiceCallIceRouteSnapshot route;
        // Just the local side varies; the remote candidate stays srflx. With relayConnected the
        // summary reads "relay -> srflx, protocol=udp", otherwise the route is host to srflx and
        // has no relay on either side.
        route.localCandidateType = relayConnected ? QStringLiteral("relay") : QStringLiteral("host");
        route.remoteCandidateType = QStringLiteral("srflx");
        route.protocol = QStringLiteral("udp");
        call.iceRoute = route;
    }
    return call;
}

// Session snapshot for the same call id and peer as flowCallIn(), so that a flow can match the
// session to the call it accepted.
RdSessionSnapshot sessionIn(RdRole role, RdSessionState state)
{
    RdSessionSnapshot snapshot;
    snapshot.callId = QStringLiteral("call-1");
    snapshot.peerUin = peerUin.toLongLong();
    snapshot.role = role;
    snapshot.state = state;
    snapshot.screenWidth = 1280;
    snapshot.screenHeight = 720;
    return snapshot;
}

// A directory entry marked as a root, the kind of entry pickPreferredFileRoot() chooses from in
// these tests.
RdFileEntry folder(const QString &name, const QString &path)
{
    RdFileEntry entry;
    entry.name = name;
    entry.path = path;
    entry.isDirectory = true;
    entry.isRoot = true;
    return entry;
}

// Extra fields for the peer's state. `extra` is a copy, so the caller's object stays as it was,
// and a "uin" already in it is replaced by the peer's.
QJsonObject peerAt(const QString &phase, QJsonObject extra = {})
{
    extra.insert(QStringLiteral("uin"), peerUin);
    return extra;
}

// Runs one role's flow through the runner and steps the peer along with the test.
void startWithPeerReady(AutomationTestRun &run, const QString &peerRole)
{
    // Written before the start, so the peer is already ready when the flow first looks for it and
    // the test needs no extra step to get past that wait.
    run.writePeerState(peerRole, QStringLiteral("ready"), peerAt(QStringLiteral("ready")));
    run.start();
}

} // namespace

// The call and remote desktop scenarios over scripted services.
class TestAutomationCallFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Full success path of the caller. The flow must see its own relay route, then the peer's
    // confirmation, then the end of the call, before it reports success.
    void callerSucceedsOverARelay()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("caller"));
        startWithPeerReady(run, QStringLiteral("callee"));
        // Phases change asynchronously, so the test waits with QTRY_COMPARE, which keeps the event
        // loop running. Reaching "ringing" also means the three actions below have been logged and
        // can be compared at once.
        QTRY_COMPARE(run.phase(), QStringLiteral("ringing"));
        QCOMPARE(run.services->actions,
                 (QStringList{"addContact 100002", "startPm 100002 TURN callee 100002", "startVoiceCall 42"}));
        run.services->setCall(flowCallIn(ActiveCallState::active, true));
        QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
        QCOMPARE(run.ownState().value(QLatin1String("routeSummary")).toString(),
                 QStringLiteral("relay -> srflx, protocol=udp"));
        // The peer confirms its own relay as well; relayVerified is passed as an extra field next
        // to the uin.
        run.writePeerState(QStringLiteral("callee"), QStringLiteral("connected"),
                           peerAt(QStringLiteral("connected"), {{QStringLiteral("relayVerified"), true}}));
        // Flow time moves just by these calls. Together they add 3.5 s of fake time, after which
        // the connected flow must have gone on to hang up.
        run.clock.clock.advance(500ms);
        run.clock.clock.advance(3s);
        QTRY_COMPARE(run.phase(), QStringLiteral("hanging_up"));
        QCOMPARE(run.services->actions.last(), QStringLiteral("hangupCall call-1"));
        // Hanging up is not the end: the flow stays in "hanging_up" until the services show the
        // call gone.
        run.services->setCall(std::nullopt);
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        const QJsonObject report = run.ownReport();
        // Pins the size of the report, so a field added to or dropped from it has to be reflected
        // here.
        QCOMPARE(report.keys().size(), 10);
        QCOMPARE(report.value(QLatin1String("success")), QJsonValue(true));
        QCOMPARE(report.value(QLatin1String("callId")).toString(), QStringLiteral("call-1"));
        QCOMPARE(report.value(QLatin1String("relayVerified")), QJsonValue(true));
        QVERIFY(!report.contains(QLatin1String("lastCall"))); // the call has gone
        QCOMPARE(run.runner().exitCode(), std::optional<int>(0));
        // The exit code is set on the runner together with success, but is delivered to exitCodes
        // after a delay; 200 ms of fake time releases it.
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
    }

    // An active call is not enough for this scenario. The callee gets a connected call whose route
    // is host to srflx, and must fail instead of treating it as verified.
    void aCallWithoutARelayRouteTimesOut()
    {
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("callee"));
        startWithPeerReady(run, QStringLiteral("caller"));
        QTRY_COMPARE(run.phase(), QStringLiteral("waiting_incoming"));
        run.services->setCall(flowCallIn(ActiveCallState::incoming));
        QTRY_COMPARE(run.phase(), QStringLiteral("accepting"));
        run.services->setCall(flowCallIn(ActiveCallState::active, false));
        // Jumps past the wait for a relay in one step; no real time passes for the 90 s.
        run.clock.clock.advance(90s);
        QTRY_COMPARE(run.phase(), QStringLiteral("failed"));
        QCOMPARE(run.ownState().value(QLatin1String("error")).toString(),
                 QStringLiteral("Timed out waiting for accepted relay-connected call (callee)."));
        // The call is still present in the services when the flow fails, so the error state
        // describes it, and shows that the missing relay was the reason.
        QCOMPARE(run.ownState().value(QLatin1String("lastCall")).toObject().value(QLatin1String("iceRouteRelay")),
                 QJsonValue(false));
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{1});
    }

    // `answered` is the id of the call that must be accepted. In the third row the first call,
    // call-1, is a remote desktop request, so the voice call after it gets call-2 to tell the two
    // apart.
    void theCalleeAnswersVoiceAndVideoButNotARequestForTheScreen_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("answered");
        QTest::newRow("voice") << int(CallMediaType::voice) << "call-1";
        QTest::newRow("video") << int(CallMediaType::video) << "call-1";
        QTest::newRow("remote desktop, then voice") << int(CallMediaType::remoteDesktop) << "call-2";
    }
    // Runs the callee from waiting to success for each kind of first call. Voice and video are
    // accepted straight away, while a remote desktop request must leave the flow waiting for the
    // next call.
    void theCalleeAnswersVoiceAndVideoButNotARequestForTheScreen()
    {
        QFETCH(int, first);
        QFETCH(QString, answered);
        AutomationTestRun run(DesktopAutomationScenario::liveTurnCall, QStringLiteral("callee"));
        startWithPeerReady(run, QStringLiteral("caller"));
        QTRY_COMPARE(run.phase(), QStringLiteral("waiting_incoming"));
        run.services->setCall(flowCallIn(ActiveCallState::incoming, false, CallMediaType(first)));
        // Works on a copy of the snapshot and changes its id alone, so the later states belong to
        // the call that was answered.
        const auto withId = [&answered](ActiveCallSession call) {
            call.callId = answered;
            return call;
        };
        if (first == int(CallMediaType::remoteDesktop)) {
            // Left ringing until it goes; the peer's voice call after it is the one answered.
            run.services->setCall(flowCallIn(ActiveCallState::missed, false, CallMediaType::remoteDesktop));
            run.services->setCall(withId(flowCallIn(ActiveCallState::incoming)));
        }
        QTRY_COMPARE(run.phase(), QStringLiteral("accepting"));
        // The filter keeps every accept in the log, so this proves both the right id and that
        // there was exactly one. For the third row it means call-1 was never accepted.
        QCOMPARE(run.services->actions.filter(QStringLiteral("acceptCall")), QStringList{QStringLiteral("acceptCall ") + answered});
        run.services->setCall(withId(flowCallIn(ActiveCallState::active, true)));
        QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
        // Here the call stays visible in the state "ended", whereas the caller's test removes it
        // entirely; either way the flow takes it as the end of the call.
        run.services->setCall(withId(flowCallIn(ActiveCallState::ended)));
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        QCOMPARE(run.ownReport().value(QLatin1String("callId")).toString(), answered);
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
    }

    // Follows the host through one session while file requests arrive at the wrong time, from the
    // wrong call and finally from the accepted call. Just the last may be given full access.
    void hostGrantsFilesOnlyToTheAcceptedCall()
    {
        AutomationTestRun run(DesktopAutomationScenario::remoteDesktopSmoke, QStringLiteral("host"));
        startWithPeerReady(run, QStringLiteral("viewer"));
        QTRY_COMPARE(run.phase(), QStringLiteral("waiting_incoming"));
        // Carries the id of the call that is accepted later, yet comes before any acceptance, so
        // it must be answered with none. A matching id alone does not grant access.
        run.services->raiseFileAccessRequest(RdFileAccessRequest{QStringLiteral("call-1"), QStringLiteral("early")});
        run.services->setCall(flowCallIn(ActiveCallState::incoming, false, CallMediaType::voice));
        QCOMPARE(run.phase(), QStringLiteral("waiting_incoming")); // only remote desktop requests are accepted
        run.services->setCall(flowCallIn(ActiveCallState::incoming, false, CallMediaType::remoteDesktop));
        QTRY_COMPARE(run.phase(), QStringLiteral("accepting"));
        QCOMPARE(run.services->actions.last(), QStringLiteral("acceptCall call-1"));
        // Sent after the acceptance of call-1: call-2 is refused because its id differs, and the
        // next request, for call-1, gets full access. Along with the early one this gives none,
        // none, full.
        run.services->raiseFileAccessRequest(RdFileAccessRequest{QStringLiteral("call-2"), QStringLiteral("other")});
        run.services->raiseFileAccessRequest(RdFileAccessRequest{QStringLiteral("call-1"), QStringLiteral("viewer")});
        QTRY_COMPARE(run.services->resolvedModes,
                     (QList<RdFileAccessMode>{RdFileAccessMode::none, RdFileAccessMode::none, RdFileAccessMode::full}));
        // The accepted call is not counted as connected until the remote desktop session itself is
        // active in the host role.
        run.services->setRemoteDesktop(sessionIn(RdRole::host, RdSessionState::active));
        QTRY_COMPARE(run.phase(), QStringLiteral("connected"));
        // Both the call and the session are ended before the flow is expected to report success.
        run.services->setCall(flowCallIn(ActiveCallState::ended, false, CallMediaType::remoteDesktop));
        run.services->setRemoteDesktop(sessionIn(RdRole::host, RdSessionState::ended));
        QTRY_COMPARE(run.phase(), QStringLiteral("success"));
        // The session was set to ended just above, yet the report must say "active": it records
        // the state in which the session worked, not the one it closed with.
        QCOMPARE(run.ownReport().value(QLatin1String("remoteDesktopState")).toString(), QStringLiteral("active"));
        QCOMPARE(run.services->listenerCount(), 2); // the file request subscription ended with the flow
        run.clock.clock.advance(200ms);
        QTRY_COMPARE(run.exitCodes, QList<int>{0});
    }

    // Each row gives the roots on offer, the paths already taken and the path that must be picked.
    // An empty `picked` means that no root qualifies and an error is expected.
    void pickingRoots_data()
    {
        QTest::addColumn<QList<RdFileEntry>>("entries");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("picked");
        // Listed in the reverse of the preferred order, so picking simply the first entry would
        // give "/h" and fail the first row, which wants "/w".
        const QList<RdFileEntry> roots{folder("Home", "/h"), folder("Documents", "/d"), folder("Downloads", "/w")};
        QTest::newRow("first preferred") << roots << QStringList{} << "/w";
        // Exclusion goes by path, not by name: with "/w" taken, Downloads drops out and Documents,
        // next in preference, gives "/d".
        QTest::newRow("next preferred") << roots << QStringList{"/w"} << "/d";
        // Music is not among the preferred names, so the choice falls back to whatever folder is
        // left.
        QTest::newRow("any other folder") << QList<RdFileEntry>{folder("Music", "/m")} << QStringList{} << "/m";
        QTest::newRow("none left") << QList<RdFileEntry>{folder("Downloads", "/w")} << QStringList{"/w"} << "";
    }

    void pickingRoots()
    {
        QFETCH(QList<RdFileEntry>, entries);
        QFETCH(QStringList, excluded);
        QFETCH(QString, picked);
        const QStringList preferred{QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Home")};
        // A StateError is the expected result for the row without a usable root, so the catch
        // checks that the row wanted it and that the message is the exact one.
        try {
            QCOMPARE(RemoteDesktopSmokeFlow::pickPreferredFileRoot(entries, preferred, excluded).path, picked);
        } catch (const StateError &error) {
            QVERIFY(picked.isEmpty());
            QCOMPARE(error.message(), QStringLiteral("No allowed remote-desktop file-manager roots found."));
        }
    }

    // The transfer needs two different local roots, one to upload from and one to download into.
    // The second row offers a single one to show how the flow fails without it.
    void fileRoundTrip_data()
    {
        QTest::addColumn<bool>("oneLocalRoot");
        QTest::newRow("shared file system") << false;
        QTest::newRow("one local root") << true;
    }

    // Runs the transfer on real files: write a source in Downloads, upload it to the host's
    // Desktop, find it in the listing, download it to Documents, then clean up locally.
    void fileRoundTrip()
    {
        QFETCH(bool, oneLocalRoot);
        AutomationTestRun run(DesktopAutomationScenario::remoteDesktopSmoke, QStringLiteral("viewer"));
        QTemporaryDir disk;
        // The flow writes and copies real files, so the folders must exist on disk before it
        // starts.
        for (const char *name : {"Downloads", "Documents", "Desktop"}) {
            QVERIFY(QDir(disk.path()).mkpath(QString::fromLatin1(name)));
        }
        const QString downloads = disk.filePath(QStringLiteral("Downloads"));
        const QString documents = disk.filePath(QStringLiteral("Documents"));
        const QString desktop = disk.filePath(QStringLiteral("Desktop"));
        // Downloads is the upload source, so with this root alone nothing remains for the download
        // once it is excluded.
        run.services->localRoots = {folder("Downloads", downloads)};
        if (!oneLocalRoot) {
            run.services->localRoots.append({folder("Documents", documents), folder("Desktop", desktop)});
        }
        // Host and viewer on one disk: the host's Desktop is the viewer's Desktop.
        run.services->remoteRoots = {folder("Desktop", desktop), folder("Downloads", downloads)};
        // Sends uploads for the remote Desktop to the real Desktop folder; remote and local path
        // are the same string here because both sides share the disk.
        run.services->remoteFolderOnDisk[desktop] = desktop;
        // run.start() is not called: the test puts together the recorder, the waits and the flow
        // itself, to exercise the file transfer without a peer or a call.
        AutomationRecorder recorder(run.config);
        recorder.folder().ensureDirectories();
        // Holds the services through a plain pointer; `run`, which owns them, is declared earlier
        // and so outlives the waits and the flow.
        const AutomationWaits waits(recorder, run.services.get(), 0);
        RemoteDesktopSmokeFlow flow(AutomationFlowContext{recorder, waits, *run.services, run.session});
        // Keeps the running coroutine together with its result or error text, so that the test can
        // wait for it in the event loop.
        PendingTask<RemoteDesktopFileTransferResult> transfer(flow.exerciseFileTransfer());
        QTRY_VERIFY(transfer.isDone());
        // The second pick, with Downloads excluded, finds no root, so the flow ends with the same
        // error that pickingRoots() checks for "none left".
        if (oneLocalRoot) {
            QCOMPARE(transfer.errorText(),
                     QStringLiteral("Bad state: No allowed remote-desktop file-manager roots found."));
            return;
        }
        QCOMPARE(transfer.errorText(), QString());
        // The file name carries the fake time. Nothing advances the clock in this test, so reading
        // it now gives the stamp the flow used.
        const QString name = QStringLiteral("talvo-rd-smoke-%1.txt").arg(run.clock.clock.nowMs());
        QCOMPARE(transfer.value().fileName, name);
        const QByteArray content = QStringLiteral(R"({"scenario":"remote_desktop_smoke","role":"viewer","stamp":%1})")
                                       .arg(run.clock.clock.nowMs())
                                       .toUtf8();
        // The size is counted in UTF-8 bytes, which is why `content` is a QByteArray and not a
        // QString.
        QCOMPARE(transfer.value().bytes, content.size());
        // One upload, then one download in the opposite direction and into another local folder,
        // so the downloaded copy cannot be mistaken for the source.
        QCOMPARE(run.services->actions,
                 (QStringList{"upload " + name + " " + desktop, "download " + desktop + "/" + name + " " + documents}));
        // The viewer's source and download are gone; the path the host's listing named stays.
        QVERIFY(!QFile::exists(downloads + u'/' + name));
        QVERIFY(!QFile::exists(documents + u'/' + name));
        QFile uploaded(desktop + u'/' + name);
        QVERIFY(uploaded.open(QIODevice::ReadOnly));
        QCOMPARE(uploaded.readAll(), content);
        // The match starts at the bracket that closes the line's prefix and ends with the newline,
        // so the message must be complete while the prefix stays open.
        QVERIFY(run.trace().contains(
            QStringLiteral("] remote_desktop file_transfer success bytes=%1 file=%2\n").arg(content.size()).arg(name)));
    }

    // The upload succeeds but never appears in the host's listing. The flow must report that file
    // by name and still remove its local source.
    void anUploadNotListedFailsAndCleansUp()
    {
        AutomationTestRun run(DesktopAutomationScenario::remoteDesktopSmoke, QStringLiteral("viewer"));
        // Two separate disks this time, so cleaning up on the viewer's side can be told apart from
        // what is left on the host.
        QTemporaryDir local;
        QTemporaryDir host;
        QVERIFY(QDir(local.path()).mkpath(QStringLiteral("a")) && QDir(local.path()).mkpath(QStringLiteral("b")));
        run.services->localRoots = {folder("Downloads", local.filePath("a")), folder("Documents", local.filePath("b"))};
        run.services->remoteRoots = {folder("Desktop", QStringLiteral("/host/desk"))};
        // "/host/desk" is just a label the flow sees as the remote path; the map redirects the
        // upload into the host's temporary folder.
        run.services->remoteFolderOnDisk[QStringLiteral("/host/desk")] = host.path();
        run.services->hideUploads = true;
        AutomationRecorder recorder(run.config);
        const AutomationWaits waits(recorder, run.services.get(), 0);
        RemoteDesktopSmokeFlow flow(AutomationFlowContext{recorder, waits, *run.services, run.session});
        PendingTask<RemoteDesktopFileTransferResult> transfer(flow.exerciseFileTransfer());
        QTRY_VERIFY(transfer.isDone());
        const QString name = QStringLiteral("talvo-rd-smoke-%1.txt").arg(run.clock.clock.nowMs());
        QCOMPARE(transfer.errorText(),
                 QStringLiteral("Bad state: Uploaded file was not visible in remote listing: ") + name);
        // The source is gone from the viewer even though the transfer failed, whereas the uploaded
        // copy remains on the host.
        QCOMPARE(QDir(local.filePath("a")).entryList(QDir::Files), QStringList{});
        QCOMPARE(QDir(host.path()).entryList(QDir::Files), QStringList{name});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file rather than in a header.
TALVO_TEST_MAIN(TestAutomationCallFlows)
#include "tst_automationcallflows.moc"
