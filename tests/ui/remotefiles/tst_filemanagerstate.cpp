/*
 * Drives a RemoteDesktopFileManagerViewModel against a ScriptedFileManagerPort whose folders,
 * session, transfer and history are filled in by hand. Many tests go through _open, which puts
 * both panes into a folder, then select rows, start a batch and compare the copies the port
 * recorded with what the view model shows. Listings and copies may finish later through the event
 * loop, so their results are awaited with the QTRY macros, and the port can hold them until a test
 * releases them. The port is set up before the view model is built, because the view model starts
 * loading the roots by itself.
 */
#include "ScriptedFileManagerPort.h"
#include "support/TestRegistry.h"
#include "ui/remotefiles/RemoteDesktopFileManagerViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The file manager's state over a scripted port: chips and status texts by session state, when
// the copy buttons work, which listing a pane shows, and batches with their conflict questions,
// cancelling, closing and drops.

namespace {

// The path is joined with a slash, so the folder must not end in one. A name may itself hold a
// slash: "one/b.txt" in /l gives /l/one/b.txt.
RdFileEntry file(const QString &folder, const QString &name, qint64 size = 10)
{
    return RdFileEntry{name, folder + u'/' + name, false, size, 0, false};
}

RdFileEntry folder(const QString &parent, const QString &name)
{
    // A folder carries no size at all, which differs from a file of size 0.
    return RdFileEntry{name, parent + u'/' + name, true, std::nullopt, 0, false};
}

RdDirectoryListing listing(const QString &path, QList<RdFileEntry> entries)
{
    // The second field is "/" whatever the path, so even the listing of /r/sub carries it.
    return RdDirectoryListing{path, QStringLiteral("/"), std::move(entries), false};
}

// A roots listing has no current path, and its single entry is a folder leading to the given path.
// Tests tell roots from an opened folder by that absent currentPath.
RdDirectoryListing roots(const QString &path)
{
    return RdDirectoryListing{std::nullopt, std::nullopt, {RdFileEntry{"Home", path, true, std::nullopt, 0, true}},
                              true};
}

// Call, role and active state are the same for each snapshot; tests vary only the channel, the
// access and the mode.
RdSessionSnapshot session(RdFileChannelState channel, RdFileAccessState access, RdFileAccessMode mode)
{
    RdSessionSnapshot snapshot;
    snapshot.callId = QStringLiteral("call");
    snapshot.role = RdRole::viewer;
    snapshot.state = RdSessionState::active;
    snapshot.fileChannelState = channel;
    snapshot.fileAccessState = access;
    snapshot.fileAccessMode = mode;
    return snapshot;
}

RdSessionSnapshot fullAccess()
{
    return session(RdFileChannelState::ready, RdFileAccessState::granted, RdFileAccessMode::full);
}

// Only state and name are set, so a test that needs sizes or times has to fill them in itself.
RdFileTransferSnapshot transfer(RdFileTransferState state)
{
    RdFileTransferSnapshot snapshot;
    snapshot.state = state;
    snapshot.name = QStringLiteral("x.bin");
    return snapshot;
}

// Flattens the recorded copies, in their recorded order, to target names. A trailing "!" marks a
// copy that was told to overwrite, so "a.txt!" and "a.txt" are different results.
QStringList names(const QList<ScriptedFileManagerPort::Copy> &copies)
{
    QStringList result;
    for (const auto &copy : copies) {
        result.append(copy.name + (copy.overwrite ? "!" : ""));
    }
    return result;
}

} // namespace

class TestFileManagerState : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedFileManagerPort> _port;
    std::unique_ptr<RemoteDesktopFileManagerViewModel> _vm;

    // A local folder /l with the given files and a remote folder /r with the given entries, both shown.
    void _open(const QStringList &localFiles, const QList<RdFileEntry> &remoteEntries,
               RdSessionSnapshot snapshot = fullAccess())
    {
        QList<RdFileEntry> local;
        for (const QString &name : localFiles) {
            local.append(file(QStringLiteral("/l"), name));
        }
        // The null path is the key under which the port finds the roots, and each pane's root
        // entry leads to the folder inserted next.
        _port->localFolders.insert(QString(), roots(QStringLiteral("/l")));
        _port->localFolders.insert(QStringLiteral("/l"), listing(QStringLiteral("/l"), local));
        _port->remoteFolders.insert(QString(), roots(QStringLiteral("/r")));
        _port->remoteFolders.insert(QStringLiteral("/r"), listing(QStringLiteral("/r"), remoteEntries));
        _port->setSession(snapshot);
        // Built last, so that its first load already finds the session and the folders in place.
        _vm = std::make_unique<RemoteDesktopFileManagerViewModel>(_port);
        QTRY_VERIFY(_vm->localListing() && _vm->remoteListing());
        // Row 0 of the roots is the Home folder, so toggling it opens that folder instead of
        // selecting it.
        _vm->toggleLocalEntry(0);
        _vm->toggleRemoteEntry(0);
        // The roots are still a valid listing, so waiting for a listing alone would pass too
        // early; only an opened folder has a current path.
        QTRY_VERIFY(_vm->localListing()->currentPath && _vm->remoteListing()->currentPath);
    }

    // Works by toggling, so naming a file that is already selected would deselect it. A name that
    // isn't in the pane is skipped without a failure.
    void _selectLocal(const QStringList &names)
    {
        for (int row = 0; row < _vm->localModel()->size(); ++row) {
            if (names.contains(_vm->localModel()->entryAt(row).name)) {
                _vm->toggleLocalEntry(row);
            }
        }
    }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row too, so no row sees folders, copies or
    // cancels left by another.
    void init() { _port = std::make_shared<ScriptedFileManagerPort>(); }
    void cleanup()
    {
        // The view model goes first, while the test still keeps the port alive.
        _vm.reset();
        _port.reset();
    }

    void chipsAndStatusFollowTheSession_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("channelChip");
        QTest::addColumn<QString>("accessChip");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("status");
        // Enums travel as int to fit the int columns. The texts go through fromUtf8 because some
        // hold a non-ASCII ellipsis.
        const auto row = [](const char *name, RdFileChannelState channel, RdFileAccessState access,
                            RdFileAccessMode mode, const char *channelChip, const char *accessChip, const char *tone,
                            const char *status) {
            QTest::newRow(name) << int(channel) << int(access) << int(mode) << QString::fromUtf8(channelChip)
                                << QString::fromUtf8(accessChip) << tone << QString::fromUtf8(status);
        };
        using C = RdFileChannelState;
        using A = RdFileAccessState;
        using M = RdFileAccessMode;
        // The access chip already speaks of waiting while the channel connects, but the status
        // text names the channel, since nothing can be approved before it is ready.
        row("connecting", C::connecting, A::idle, M::none, "File channel connecting…",
            "Waiting for host file access approval", "neutral", "File channel connecting…");
        // Idle and requesting share one access chip text; they differ in tone and in that only a
        // request under way gives a status text.
        row("idle", C::ready, A::idle, M::none, "File channel ready", "Waiting for host file access approval",
            "neutral", "");
        row("requesting", C::ready, A::requesting, M::none, "File channel ready",
            "Waiting for host file access approval", "secondary", "Waiting for host file access approval");
        row("denied", C::ready, A::denied, M::none, "File channel ready", "File access denied", "error",
            "File access denied");
        row("full", C::ready, A::granted, M::full, "File channel ready", "Full file access", "primary",
            "Full file access");
        row("read-only", C::ready, A::granted, M::readOnly, "File channel ready", "Read-only file access", "primary",
            "Read-only file access");
        // Granted access with no mode falls back to a general chip and leaves the status empty.
        row("granted without mode", C::ready, A::granted, M::none, "File channel ready", "File access granted",
            "primary", "");
    }

    void chipsAndStatusFollowTheSession()
    {
        QFETCH(int, channel);
        QFETCH(int, access);
        QFETCH(int, mode);
        // The session is set before the view model exists, so this covers the state read at
        // construction and not a later change.
        _port->setSession(session(RdFileChannelState(channel), RdFileAccessState(access), RdFileAccessMode(mode)));
        RemoteDesktopFileManagerViewModel vm(_port);
        QVERIFY(vm.hasSession());
        QTEST(vm.channelChipText(), "channelChip");
        QTEST(vm.accessChipText(), "accessChip");
        QTEST(vm.accessChipTone(), "tone");
        QTEST(vm.remoteStatusText(), "status");
    }

    void withoutASessionThereAreNoChipsAndNoStatus()
    {
        RemoteDesktopFileManagerViewModel vm(_port);
        QVERIFY(!vm.hasSession());
        QCOMPARE(vm.remoteStatusText(), QString());
        // The note depends on the absence of full access, so it shows even when there is no
        // session.
        QVERIFY(vm.showsReadOnlyNote());
        QVERIFY(!vm.remoteListing());
    }

    void copyButtonsNeedASelectionAFolderAccessAndNoTransfer_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("targetIsFolder");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("transferState");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<bool>("canCopy");
        // No transfer state has this value; the test sets no transfer for a negative one.
        const int none = -1;
        using M = RdFileAccessMode;
        using S = RdFileTransferState;
        QTest::newRow("all there, full") << true << true << int(M::full) << none << true << true;
        // Read-only access blocks writing to the remote side only, so copying to the local side
        // stays possible.
        QTest::newRow("read-only") << true << true << int(M::readOnly) << none << false << true;
        QTest::newRow("no selection") << false << true << int(M::full) << none << false << false;
        // Both panes go back to the roots here, which leaves neither direction a folder to write
        // into.
        QTest::newRow("target shows roots") << true << false << int(M::full) << none << false << false;
        QTest::newRow("preparing") << true << true << int(M::full) << int(S::preparing) << false << false;
        QTest::newRow("running") << true << true << int(M::full) << int(S::running) << false << false;
        // A finished transfer stays in the port's snapshot but no longer blocks the buttons, and a
        // failed one counts as finished too.
        QTest::newRow("completed") << true << true << int(M::full) << int(S::completed) << true << true;
        QTest::newRow("failed") << true << true << int(M::full) << int(S::failed) << true << true;
    }

    void copyButtonsNeedASelectionAFolderAccessAndNoTransfer()
    {
        QFETCH(bool, selected);
        QFETCH(bool, targetIsFolder);
        QFETCH(int, mode);
        QFETCH(int, transferState);
        _open({"a.txt"}, {file("/r", "b.txt")},
              session(RdFileChannelState::ready, RdFileAccessState::granted, RdFileAccessMode(mode)));
        if (selected) {
            _vm->toggleLocalEntry(0);
            _vm->toggleRemoteEntry(0);
        }
        if (!targetIsFolder) {
            // Loading without a path returns a pane to its roots. The wait below is needed because
            // the old folder can stay shown until the answer comes.
            _vm->loadLocal();
            _vm->loadRemote();
            QTRY_VERIFY(!_vm->localListing()->currentPath && !_vm->remoteListing()->currentPath);
        }
        if (transferState >= 0) {
            _port->setTransfer(transfer(RdFileTransferState(transferState)));
        }
        QTEST(_vm->canSendToRemote(), "canSend");
        QTEST(_vm->canCopyToLocal(), "canCopy");
        // The note follows the mode alone: selection, target and transfer differ between rows
        // without changing it.
        QCOMPARE(_vm->showsReadOnlyNote(), mode != int(RdFileAccessMode::full));
    }

    void theListingAskedForLastIsShown()
    {
        // Must be set before the view model is built, because its own request for the roots is one
        // of the three held below.
        _port->holdRemoteListings = true;
        _port->remoteFolders.insert(QString(), roots(QStringLiteral("/r")));
        _port->remoteFolders.insert(QStringLiteral("/old"), listing(QStringLiteral("/old"), {}));
        _port->remoteFolders.insert(QStringLiteral("/new"), listing(QStringLiteral("/new"), {}));
        _port->setSession(fullAccess());
        _vm = std::make_unique<RemoteDesktopFileManagerViewModel>(_port);
        _vm->loadRemote(QStringLiteral("/old"));
        _vm->loadRemote(QStringLiteral("/new"));
        // In order of asking: 0 is the roots from construction, 1 is /old, 2 is /new.
        QCOMPARE(_port->heldListings(), 3);
        // The newest answers first; the older ones come later and are dropped.
        _port->releaseListing(2);
        QTRY_COMPARE(_vm->remoteLocation(), QStringLiteral("/new"));
        // Loading ends with the newest answer, although two older requests are still open.
        QVERIFY(!_vm->remoteLoading());
        _port->releaseListing(1);
        _port->releaseListing(0);
        // The location is already right, so a QTRY check would pass at once; the fixed wait gives
        // the late answers time to do damage.
        QTest::qWait(20);
        QCOMPARE(_vm->remoteLocation(), QStringLiteral("/new"));
    }

    void aFolderTapClearsTheSelectionAndARefreshKeepsFilesStillThere()
    {
        _open({"a.txt", "b.txt", "c.txt"}, {folder("/r", "sub"), file("/r", "x.txt")});
        _selectLocal({"a.txt", "b.txt"});
        QCOMPARE(_vm->localSelectionCount(), 2);
        QCOMPARE(_vm->localSelectionText(), QStringLiteral("2 selected"));
        QVERIFY(_vm->localModel()->data(_vm->localModel()->index(0), RdFileListingModel::selectedRole).toBool());
        // b.txt went away meanwhile.
        _port->localFolders.insert(QStringLiteral("/l"),
                                   listing(QStringLiteral("/l"), {file("/l", "a.txt"), file("/l", "c.txt")}));
        _vm->refreshLocal();
        // The selection holds full paths, not rows. That is why a.txt survives the new listing
        // while b.txt, which is no longer in it, drops out.
        QTRY_COMPARE(_vm->localSelection(), QSet<QString>{QStringLiteral("/l/a.txt")});
        // A folder never joins the selection; opening it clears the pane's selection.
        _vm->toggleRemoteEntry(1);
        QCOMPARE(_vm->remoteSelectionCount(), 1);
        _port->remoteFolders.insert(QStringLiteral("/r/sub"), listing(QStringLiteral("/r/sub"), {}));
        _vm->toggleRemoteEntry(0);
        // Checked without waiting: the selection is cleared by the tap itself, not by the arrival
        // of the new listing.
        QCOMPARE(_vm->remoteSelectionCount(), 0);
        QTRY_COMPARE(_vm->remoteLocation(), QStringLiteral("/r/sub"));
        // An empty remote folder with full access offers the drop.
        QCOMPARE(_vm->remoteEmptyText(), QStringLiteral("Drop files here to send them to the remote machine"));
    }

    void aFailedListingShowsItsTextAndTheChannelTurningReadyLoadsTheRoots()
    {
        _port->localFolders.insert(QString(), roots(QStringLiteral("/l")));
        _port->remoteFolders.insert(QString(), roots(QStringLiteral("/r")));
        // With the channel still connecting the remote pane shows a status in place of a listing,
        // even though the port has the roots ready.
        _port->setSession(session(RdFileChannelState::connecting, RdFileAccessState::idle, RdFileAccessMode::none));
        _vm = std::make_unique<RemoteDesktopFileManagerViewModel>(_port);
        QVERIFY(_vm->remoteShowsStatus());
        QCOMPARE(_vm->remoteStatusText(), QStringLiteral("File channel connecting…"));
        // Local listings don't depend on the remote channel. This path was never given to the
        // port, so asking for it fails.
        _vm->loadLocal(QStringLiteral("/missing"));
        QTRY_COMPARE(_vm->localError(), QStringLiteral("Bad state: Directory not found: /missing"));
        // Nobody calls loadRemote here; the change of session alone has to start the load.
        _port->setSession(fullAccess());
        QTRY_VERIFY(_vm->remoteListing());
        QVERIFY(_vm->remoteListing()->isRoots);
    }

    void conflictsAskAndAnswer_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("written");
        // Both a.txt and a (1).txt exist on the remote side, so the first free number is 2.
        QTest::newRow("keep both") << int(RdConflictChoice::keepBoth) << QStringList{"a (2).txt"};
        QTest::newRow("overwrite") << int(RdConflictChoice::replace) << QStringList{"a.txt!"};
        QTest::newRow("skip") << int(RdConflictChoice::skip) << QStringList{};
        // A value of -1 means no choice was made and ends like skip: the batch goes on without
        // writing the file.
        QTest::newRow("click outside") << -1 << QStringList{};
    }

    void conflictsAskAndAnswer()
    {
        QFETCH(int, choice);
        _open({"a.txt"}, {file("/r", "a.txt"), file("/r", "a (1).txt"), folder("/r", "b.txt")});
        _selectLocal({"a.txt"});
        _vm->copySelectedToRemote();
        // The question is up as soon as the copy call returns, so no wait is needed. The batch
        // counts as running while it is open.
        QCOMPARE(_vm->conflictName(), QStringLiteral("a.txt"));
        QCOMPARE(_vm->conflictText(), QStringLiteral("\"a.txt\" already exists in this folder."));
        QVERIFY(_vm->batchRunning());
        _vm->answerConflict(choice);
        QTRY_VERIFY(!_vm->batchRunning());
        QTEST(names(_port->copies), "written");
        // An answered question must leave no name behind, or the dialog would still have something
        // to ask.
        QCOMPARE(_vm->conflictName(), QString());
    }

    void twoFilesOfOneNameAskTwiceAndAFolderOfThatNameIsNoConflict()
    {
        _port->localFolders.insert(QString(), roots(QStringLiteral("/l")));
        // The two rows have different names in the pane but the same last path segment, and it is
        // that segment a copy is named after.
        _open({"one/b.txt", "two/b.txt"}, {folder("/r", "b.txt")});
        _selectLocal({"one/b.txt", "two/b.txt"});
        _vm->copySelectedToRemote();
        // The folder named b.txt takes no name: the first goes through, the second asks.
        QTRY_COMPARE(_vm->conflictName(), QStringLiteral("b.txt"));
        QCOMPARE(_port->copies.size(), 1);
        QCOMPARE(_port->copies.first().source, QStringLiteral("/l/one/b.txt"));
        // The first copy's name now counts as taken, so the second file gets number 1.
        _vm->answerConflict(int(RdConflictChoice::keepBoth));
        QTRY_VERIFY(!_vm->batchRunning());
        QCOMPARE(names(_port->copies), (QStringList{"b.txt", "b (1).txt"}));
    }

    void aCancelStopsTheBatchAfterTheRunningFile()
    {
        _open({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}, {});
        _selectLocal({"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"});
        // Holding the copies keeps the batch at a known file, so the counts below can be compared
        // without a race.
        _port->holdCopies = true;
        // Attached before the batch starts, so that no notice can slip past it.
        QSignalSpy notices(_vm.get(), &RemoteDesktopFileManagerViewModel::notice);
        _vm->copySelectedToRemote();
        QCOMPARE(_vm->bannerCount(), QStringLiteral("File 1 of 5"));
        QVERIFY(_vm->canCancel());
        _port->releaseCopy();
        QTRY_COMPARE(_port->copies.size(), 2);
        QCOMPARE(_vm->bannerCount(), QStringLiteral("File 2 of 5"));
        // The second copy is still held at this point. Cancelling ends it and the batch, so files
        // 3 to 5 never reach the port.
        _vm->cancelCurrentTransfer();
        QTRY_VERIFY(!_vm->batchRunning());
        QCOMPARE(_port->cancels, 1);
        QCOMPARE(_port->copies.size(), 2);
        // The whole batch reports its cancel once, not once for each file left over.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Bad state: Remote desktop file transfer cancelled."));
        QCOMPARE(_vm->bannerCount(), QString());
    }

    void aClosedDialogsBatchGoesOnUntilAQuestion()
    {
        _open({"a.txt", "b.txt", "c.txt"}, {file("/r", "c.txt")});
        _selectLocal({"a.txt", "b.txt", "c.txt"});
        _port->holdCopies = true;
        _vm->copySelectedToRemote();
        // Closing leaves the held copy and the queue alone: b.txt still starts after a.txt is
        // released.
        _vm->close();
        _port->releaseCopy();
        QTRY_COMPARE(_port->copies.size(), 2);
        _port->releaseCopy();
        // c.txt exists on the remote side and would need a question. The test expects nothing to
        // happen, so it can only wait a moment and then look.
        QTest::qWait(20);
        QCOMPARE(names(_port->copies), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(_vm->conflictName(), QString());
    }

    void aBatchOfOneShowsNoCount()
    {
        _open({"a.txt"}, {});
        _selectLocal({"a.txt"});
        _port->holdCopies = true;
        _vm->copySelectedToRemote();
        QVERIFY(_vm->bannerVisible());
        QCOMPARE(_vm->bannerCount(), QString());
        QCOMPARE(_vm->bannerTitle(), QStringLiteral("Transfer in progress"));
        // While the only copy is held the banner gives -1, which keeps it apart from a real
        // progress of 0.
        QCOMPARE(_vm->bannerProgress(), -1.0);
        _port->releaseCopy();
        QTRY_VERIFY(!_vm->batchRunning());
    }

    void theHistoryShowsTheSixNewest()
    {
        QList<RdFileTransferSnapshot> history;
        for (int i = 0; i < 12; ++i) {
            // One failed entry sits at index 1, inside the six that are shown, so its completed
            // flag can be checked.
            RdFileTransferSnapshot done = transfer(i == 1 ? RdFileTransferState::failed : RdFileTransferState::completed);
            done.name = QStringLiteral("f%1").arg(i);
            history.append(done);
        }
        _open({}, {});
        _port->setHistory(history);
        const QVariantList rows = _vm->historyRows();
        // The port's list is taken from the front, so its order counts as newest first: f0 to f5
        // stay and f6 to f11 are left out.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.first().toMap().value("name").toString(), QStringLiteral("f0"));
        QCOMPARE(rows.at(1).toMap().value("completed").toBool(), false);
        QCOMPARE(rows.last().toMap().value("name").toString(), QStringLiteral("f5"));
    }

    void aDroppedFolderArrivesFlatAndReplacesTheSelection()
    {
        QTemporaryDir dir;
        // One file at each of three depths, to show that the walk goes all the way down.
        for (const char *path : {"drop/a.txt", "drop/sub/b.txt", "drop/sub/deeper/c.txt"}) {
            QDir().mkpath(QFileInfo(dir.filePath(path)).path());
            QFile f(dir.filePath(path));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The link points back to the dropped folder. A walk that followed it would meet the same
        // files again and again, so exactly three copies prove it is not followed.
        QVERIFY(QFile::link(dir.path() + "/drop", dir.path() + "/drop/sub/loop"));
        _open({"x.txt"}, {});
        _selectLocal({"x.txt"});
        _vm->sendDroppedToRemote({QUrl::fromLocalFile(dir.filePath("drop"))});
        QTRY_VERIFY(!_vm->batchRunning());
        // Only the file names remain; sub and deeper leave no trace in the target.
        QCOMPARE(names(_port->copies), (QStringList{"a.txt", "b.txt", "c.txt"}));
        for (const auto &copy : _port->copies) {
            QCOMPARE(copy.target, QStringLiteral("/r"));
        }
        // The three dropped files become the local selection although they lie outside the folder
        // shown.
        QCOMPARE(_vm->localSelectionCount(), 3);
        QVERIFY(!_vm->localSelection().contains(QStringLiteral("/l/x.txt")));
    }

    void aDropWhileBusyOrOntoTheRootsDoesNothing()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("a.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QList<QUrl> urls{QUrl::fromLocalFile(dir.filePath("a.txt"))};
        _open({}, {});
        // First case: the remote pane shows a folder, so only the running transfer can turn the
        // drop away.
        _port->setTransfer(transfer(RdFileTransferState::running));
        _vm->sendDroppedToRemote(urls);
        // Ends the busy state, so that the second drop can be refused only because the roots are
        // shown.
        _port->setTransfer(transfer(RdFileTransferState::completed));
        _vm->loadRemote();
        QTRY_VERIFY(!_vm->remoteListing()->currentPath);
        _vm->sendDroppedToRemote(urls);
        // Gives a wrongly started batch time to reach the port before the copies are checked.
        QTest::qWait(20);
        QVERIFY(_port->copies.isEmpty());
        QCOMPARE(_vm->localSelectionCount(), 0);
    }
};

// The class is declared in this source file, so its moc output has to be included here as well.
TALVO_TEST_MAIN(TestFileManagerState)
#include "tst_filemanagerstate.moc"
