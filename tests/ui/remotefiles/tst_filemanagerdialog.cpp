/*
 * Runs the real dialog and view model against two live engines and compares the resulting files on
 * disk. The window, both peers and the session are made once and shared, so the order of the tests
 * matters. A host's denial is asked about again at the next opening, while a grant lasts for the
 * session; a test that needs a different answer after a grant calls _newSession() first. The usual
 * path is to open the dialog, answer on the host's engine, open a folder in each pane, select rows
 * and start a copy.
 */
#include "platform/SharedRun.h"
#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/QmlTestSupport.h"
#include "support/RemoteDesktopTestFiles.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestPatternScreenSource.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/remotefiles/RemoteDesktopFileManagerViewModel.h"
#include "ui/remotefiles/RemoteFilesTexts.h"
#include "ui/theme/ThemeNotifier.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, so their plugins must be named here for the imports in
// the test's QML to find them.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_RemoteFilesPlugin)

// The file manager dialog over a viewer and a host engine in one process on loopback, each with
// its own folders: access asked when the dialog opens, denied, read-only and full, and copies
// both ways checked on both disks. The QML loads with warnings as failures; with
// TALVO_SCREENSHOT_DIR set the states are saved as pictures.

using namespace RemoteDesktopTestFiles;

namespace {

// Only an upper limit: the waits end as soon as their condition holds.
constexpr int waitMs = 60000;
const QString callId = QStringLiteral("rd-file-manager");

} // namespace

class TestFileManagerDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    QQmlEngine _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Owned by the window and valid only as long as it is.
    QObject *_dialog = nullptr;

    QString _hostHome() const { return _dir.path() + "/host"; }
    QString _viewerHome() const { return _dir.path() + "/viewer"; }
    RemoteDesktopService &_hostEngine() { return _host->engine(); }

    // The host accepts first, so it is there to receive the viewer's first signals. An active
    // session doesn't yet mean a usable file channel, so each side is waited for twice. The name
    // and number given to each engine are those of its peer.
    void _startSession()
    {
        TestAsync::run(_host->engine().acceptAsHost(callId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer->engine().startAsViewer(callId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        for (RemoteDesktopTestPeer *peer : {_viewer.get(), _host.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(peer->state(), std::optional(RdSessionState::active), waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(peer->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                      waitMs);
        }
    }

    // Ends the session on both sides and starts another under the same call id. The access granted
    // before goes with the old session, so the host is asked again.
    void _newSession()
    {
        _closeDialog();
        TestAsync::run(_viewer->engine().endSession(false));
        TestAsync::run(_host->engine().endSession(false));
        _startSession();
    }

    // Returns null if no view model appears within five seconds, so callers check the result
    // before using it.
    RemoteDesktopFileManagerViewModel *_openDialog()
    {
        QMetaObject::invokeMethod(_dialog, "open");
        const auto viewModel = [this] {
            return _dialog->property("viewModel").value<RemoteDesktopFileManagerViewModel *>();
        };
        QTest::qWaitFor([&] { return viewModel() != nullptr; }, 5000);
        return viewModel();
    }

    // Waits until the view model is gone; otherwise the next _openDialog() could return the one
    // being closed.
    void _closeDialog()
    {
        QMetaObject::invokeMethod(_dialog, "close");
        QTRY_VERIFY(!_dialog->property("viewModel").value<RemoteDesktopFileManagerViewModel *>());
    }

    void _answer(RdFileAccessMode mode)
    {
        // The request has to travel from the viewer to the host first, so it isn't there yet right
        // after the dialog opens.
        QTRY_VERIFY_WITH_TIMEOUT(_hostEngine().pendingFileAccessRequest(), waitMs);
        _hostEngine().resolveIncomingFileAccessRequest(mode);
    }

    // Opens the named folder of each pane's roots and waits for both.
    void _openFolders(RemoteDesktopFileManagerViewModel *vm, const QString &local, const QString &remote)
    {
        // Both panes first list their roots by themselves. Waiting for that keeps a late first
        // listing from mixing with the folders asked for next.
        QTRY_VERIFY_WITH_TIMEOUT(vm->localListing() && vm->remoteListing() && vm->remoteListing()->isRoots, waitMs);
        vm->loadLocal(_viewerHome() + u'/' + local);
        vm->loadRemote(_hostHome() + u'/' + remote);
        QTRY_COMPARE_WITH_TIMEOUT(vm->localLocation(), _viewerHome() + u'/' + local, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(vm->remoteLocation(), _hostHome() + u'/' + remote, waitMs);
    }

    // Toggles each matching row, so a row that is already selected would be deselected. Names that
    // aren't listed are passed over silently, which makes it necessary to have the folder loaded
    // first.
    static void _select(RdFileListingModel *model, const QStringList &names,
                        const std::function<void(int)> &toggle)
    {
        for (int row = 0; row < model->size(); ++row) {
            if (names.contains(model->entryAt(row).name)) {
                toggle(row);
            }
        }
    }

    // Drags local files over the item's centre and drops them, as the desktop's drag and drop
    // delivers them to the window; says whether the drop was taken.
    bool _dropOnto(QQuickItem *item, const QList<QUrl> &urls)
    {
        // The events only point to this data, so it has to outlive all three; sendEvent() delivers
        // each before it returns.
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        // Qt Quick gives a drop only to an area that the drag has entered before, so the enter and
        // move events can't be left out.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(_window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(_window.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(_window.get(), &drop);
        return drop.isAccepted();
    }

    void _shot(const QString &name)
    {
        // Lets running animations come to rest, so the picture doesn't catch a half-open popup.
        QTest::qWait(150);
        const QString language = LocaleNotifier::instance().value().value_or(QStringLiteral("en"));
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("filemanager-%1-%2").arg(name, language));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QQuickStyle::setStyle(QStringLiteral("Material"));
        const QString language = qEnvironmentVariable("TALVO_TEST_LANGUAGE", QStringLiteral("en"));
        AppLocalizations::instance();
        LocaleNotifier::instance().setValue(language);
        // The theme follows the language, so one run in each language also covers both themes.
        ThemeNotifier::instance().setValue(language == u"ru" ? ThemeMode::dark : ThemeMode::light);
        _relay = std::make_unique<CallSignalRelay>();
        // The viewer needs no screen source; the host gets a test pattern. Each peer has its own
        // home, data and temporary folders, so a file found on one side can only have come there
        // by a copy.
        _viewer = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::caller),
            RemoteDesktopTestPeer::Setup{nullptr, nullptr, nullptr, rootsIn(_viewerHome()), nullptr,
                                         ProfileRoots(_dir.path() + "/viewer-data", _dir.path() + "/viewer-temp")});
        _host = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::callee),
            RemoteDesktopTestPeer::Setup{std::make_shared<TestPatternScreenSource>(), nullptr, nullptr,
                                         rootsIn(_hostHome()), nullptr,
                                         ProfileRoots(_dir.path() + "/host-data", _dir.path() + "/host-temp")});
        // Needs both peers, as it connects each one's signals to the other, and has to come before
        // the session starts or the first signals would have nowhere to go.
        _relay->join(_viewer->deliver(), _host->deliver());
        _startSession();

        _engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "import Talvo\nimport Talvo.RemoteFiles\n"
                          "ApplicationWindow { id: window; width: 1280; height: 820; visible: true\n"
                          "property QtObject engine\n"
                          "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                          "Material.primary: AppTheme.colors.primary\n"
                          "Material.accent: AppTheme.colors.primary\n"
                          "Material.background: AppTheme.colors.screenBackground\n"
                          "Material.foreground: AppTheme.colors.bodyLarge\n"
                          "color: AppTheme.colors.screenBackground\n"
                          "RemoteDesktopFileManagerDialog { objectName: \"fileManager\"; engine: window.engine }\n}",
                          QUrl(QStringLiteral("qrc:/test/FileManager.qml")));
        _window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(_window, qPrintable(component.errorString()));
        // Set after the window is created; the dialog's binding to window.engine picks it up. It
        // must be in place before the dialog is first opened.
        _window->setProperty("engine", QVariant::fromValue<QObject *>(&_viewer->engine()));
        _dialog = _window->findChild<QObject *>(QStringLiteral("fileManager"));
        QVERIFY(_dialog);
    }

    void init() { QmlTestSupport::failOnQmlWarning(); }

    void cleanupTestCase()
    {
        // The window goes first because its dialog uses the viewer's engine, and the relay last
        // because both peers send through it.
        _window.reset();
        _viewer.reset();
        _host.reset();
        _relay.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::system);
    }

    void aDenialShowsTheEnginesText()
    {
        RemoteDesktopFileManagerViewModel *vm = _openDialog();
        QVERIFY(vm);
        // Opened before the host answers: the remote pane waits with the host's prompt open.
        QTRY_COMPARE_WITH_TIMEOUT(vm->accessChipText(), RemoteFilesTexts::waitingForAccess(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_hostEngine().pendingFileAccessRequest(), waitMs);
        QVERIFY(vm->remoteLoading() || vm->remoteShowsStatus());
        _shot(QStringLiteral("waiting"));
        _answer(RdFileAccessMode::none);
        QTRY_COMPARE_WITH_TIMEOUT(vm->remoteError(),
                                  QStringLiteral("Bad state: Remote desktop file access was denied by the host."), waitMs);
        QCOMPARE(vm->accessChipText(), RemoteFilesTexts::accessDenied());
        // The denial concerns the host's files only: the local pane still lists its roots.
        QVERIFY(vm->localListing() && vm->localListing()->isRoots);
        _shot(QStringLiteral("denied"));
        _closeDialog();
    }

    void readOnlyAccessCopiesOnlyToLocal()
    {
        writeFile(_hostHome() + "/Documents/plan.txt", "the plan");
        writeFile(_hostHome() + "/Documents/notes.bin", randomBytes(300000, 7));
        // Together with the two copied files this makes the three entries expected in the local
        // folder at the end.
        writeFile(_viewerHome() + "/Documents/mine.txt", "mine");
        RemoteDesktopFileManagerViewModel *vm = _openDialog();
        QVERIFY(vm);
        // The session is the one whose request was denied in the test before; a denial doesn't
        // stick, so the host is asked once more.
        _answer(RdFileAccessMode::readOnly);
        _openFolders(vm, "Downloads", "Documents");
        QCOMPARE(vm->accessChipText(), RemoteFilesTexts::readOnlyAccess());
        QVERIFY(vm->showsReadOnlyNote());
        _select(vm->remoteModel(), {"plan.txt", "notes.bin"}, [vm](int row) { vm->toggleRemoteEntry(row); });
        // The local pane moves on after the remote files were selected, which must not lose that
        // selection.
        vm->loadLocal(_viewerHome() + "/Documents");
        QTRY_COMPARE_WITH_TIMEOUT(vm->localLocation(), _viewerHome() + "/Documents", waitMs);
        _select(vm->localModel(), {"mine.txt"}, [vm](int row) { vm->toggleLocalEntry(row); });
        // mine.txt is selected, so it is the read-only access that forbids sending and not an
        // empty selection.
        QVERIFY(!vm->canSendToRemote());
        QVERIFY(vm->canCopyToLocal());
        _shot(QStringLiteral("read-only"));
        vm->copySelectedToLocal();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->batchRunning(), waitMs);
        QCOMPARE(contentOf(_viewerHome() + "/Documents/plan.txt"), QByteArray("the plan"));
        QCOMPARE(contentOf(_viewerHome() + "/Documents/notes.bin"), contentOf(_hostHome() + "/Documents/notes.bin"));
        // The local folder is listed again with the copies.
        QTRY_COMPARE_WITH_TIMEOUT(vm->localModel()->size(), 3, waitMs);
        _closeDialog();
    }

    void keepBothAndOverwriteWithFullAccess()
    {
        // The test before was granted read-only access, and that would last for the rest of its
        // session.
        _newSession();
        writeFile(_hostHome() + "/Desktop/a.txt", "old a");
        writeFile(_hostHome() + "/Desktop/a (1).txt", "old a1");
        writeFile(_hostHome() + "/Desktop/b.txt", "old b");
        writeFile(_viewerHome() + "/Desktop/a.txt", "new a");
        writeFile(_viewerHome() + "/Desktop/b.txt", "new b");
        RemoteDesktopFileManagerViewModel *vm = _openDialog();
        QVERIFY(vm);
        _answer(RdFileAccessMode::full);
        _openFolders(vm, "Desktop", "Desktop");
        _select(vm->localModel(), {"a.txt", "b.txt"}, [vm](int row) { vm->toggleLocalEntry(row); });
        QVERIFY(vm->canSendToRemote());
        vm->copySelectedToRemote();
        QTRY_COMPARE(vm->conflictName(), QStringLiteral("a.txt"));
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("conflictOverwrite")));
        _shot(QStringLiteral("conflict"));
        // Both a.txt and "a (1).txt" are taken on the host, so keeping both has to go on to "a
        // (2).txt" and leave the two old files as they were.
        vm->answerConflict(int(RdConflictChoice::keepBoth));
        // The batch stops at each conflict in turn: b.txt is asked about only after a.txt has been
        // answered.
        QTRY_COMPARE_WITH_TIMEOUT(vm->conflictName(), QStringLiteral("b.txt"), waitMs);
        vm->answerConflict(int(RdConflictChoice::replace));
        QTRY_VERIFY_WITH_TIMEOUT(!vm->batchRunning(), waitMs);
        QCOMPARE(contentOf(_hostHome() + "/Desktop/a.txt"), QByteArray("old a"));
        QCOMPARE(contentOf(_hostHome() + "/Desktop/a (1).txt"), QByteArray("old a1"));
        QCOMPARE(contentOf(_hostHome() + "/Desktop/a (2).txt"), QByteArray("new a"));
        QCOMPARE(contentOf(_hostHome() + "/Desktop/b.txt"), QByteArray("new b"));
        // a.txt, "a (1).txt", "a (2).txt" and b.txt: the replaced file adds no entry.
        QTRY_COMPARE_WITH_TIMEOUT(vm->remoteModel()->size(), 4, waitMs);
        _closeDialog();
    }

    void aCancelDuringABatchLeavesTheFirstFileAndStartsNoMore()
    {
        QStringList names;
        for (int i = 1; i <= 5; ++i) {
            names.append(QStringLiteral("part%1.bin").arg(i));
            // 24 MiB each, so that a transfer lasts long enough to be caught in progress. The seed
            // differs for each file, so a mix-up of two files would show in the comparison.
            writeFile(_viewerHome() + "/Documents/" + names.last(), randomBytes(24 * 1024 * 1024, quint32(i)));
        }
        RemoteDesktopFileManagerViewModel *vm = _openDialog();
        QVERIFY(vm);
        // No answer is given here: the full access granted in the test before still holds in this
        // session.
        _openFolders(vm, "Documents", "Downloads");
        _select(vm->localModel(), names, [vm](int row) { vm->toggleLocalEntry(row); });
        QSignalSpy notices(vm, &RemoteDesktopFileManagerViewModel::notice);
        vm->copySelectedToRemote();
        // Waits until one file is done and the next has visibly begun, so the cancel falls in the
        // middle of the second. One done means the banner counts file 2 of 5.
        QTRY_VERIFY_WITH_TIMEOUT(vm->batchDone() == 1 && vm->bannerStats().contains(RemoteFilesTexts::statsOf()) && vm->bannerProgress() > 0,
                                 waitMs);
        QCOMPARE(vm->bannerCount(), RemoteFilesTexts::fileOfTotal(2, 5));
        QVERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("cancelTransferButton"))->isVisible());
        _shot(QStringLiteral("batch"));
        vm->cancelCurrentTransfer();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->batchRunning(), waitMs);
        // The cancel ends the whole batch with a single notice, not one for each file that was
        // still to come.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Bad state: Remote desktop file transfer cancelled."));
        QCOMPARE(contentOf(_hostHome() + "/Downloads/part1.bin"), contentOf(_viewerHome() + "/Documents/part1.bin"));
        // The file under way may have landed whole just before the cancel reached the host; it is never
        // left cut short under its own name.
        const QString second = _hostHome() + "/Downloads/part2.bin";
        QVERIFY(!QFileInfo::exists(second) || contentOf(second) == contentOf(_viewerHome() + "/Documents/part2.bin"));
        for (int i = 3; i <= 5; ++i) {
            QVERIFY(!QFileInfo::exists(_hostHome() + QStringLiteral("/Downloads/part%1.bin").arg(i)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!vm->historyRows().isEmpty(), waitMs);
        // The cancelled transfer is the latest one and stands in the first row, marked as not
        // completed.
        QCOMPARE(vm->historyRows().first().toMap().value("completed").toBool(), false);
        _shot(QStringLiteral("history"));
        _closeDialog();
    }

    void aDropOntoTheRemotePaneSendsOnlyWithFullAccess_data()
    {
        QTest::addColumn<RdFileAccessMode>("access");
        QTest::addColumn<bool>("sent");
        QTest::newRow("full") << RdFileAccessMode::full << true;
        QTest::newRow("read-only") << RdFileAccessMode::readOnly << false;
    }
    void aDropOntoTheRemotePaneSendsOnlyWithFullAccess()
    {
        QFETCH(RdFileAccessMode, access);
        QFETCH(bool, sent);
        // The row's tag is part of the name, so each row drops a folder of its own.
        const QString dropped = _viewerHome() + "/Desktop/dropped-" + QTest::currentDataTag();
        writeFile(dropped + "/top.txt", "top");
        // One file lies a level deeper. Both are expected directly in the target folder, as
        // top.txt and deep.bin, without the folders they came from.
        writeFile(dropped + "/inner/deep.bin", randomBytes(200000, 11));
        const QString target = _hostHome() + "/Downloads/";
        // A fresh session for each row, because the access granted in the first would otherwise
        // carry over to the second.
        _newSession();
        RemoteDesktopFileManagerViewModel *vm = _openDialog();
        QVERIFY(vm);
        _answer(access);
        _openFolders(vm, "Desktop", "Downloads");
        QQuickItem *remotePane = QmlTestSupport::findItem(_window.get(), QStringLiteral("remotePane"));
        QVERIFY(remotePane);
        // The drop is aimed at the pane's centre, so the layout should have come to rest first.
        QTest::qWait(200);

        QCOMPARE(_dropOnto(remotePane, {QUrl::fromLocalFile(dropped)}), sent);
        if (sent) {
            // Small files may be through between two looks, so a finished copy counts as a start
            // too. Without this wait the next one could pass before the batch had even begun.
            QTRY_VERIFY_WITH_TIMEOUT(vm->batchRunning() || QFileInfo::exists(target + "deep.bin"), waitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!vm->batchRunning(), waitMs);
            QCOMPARE(contentOf(target + "top.txt"), QByteArray("top"));
            QCOMPARE(contentOf(target + "deep.bin"), contentOf(dropped + "/inner/deep.bin"));
        } else {
            // Nothing signals a copy that doesn't happen, so a wrongly started one is given a
            // moment to show itself.
            QTest::qWait(300);
            QVERIFY(!vm->batchRunning());
            QVERIFY(!QFileInfo::exists(target + "top.txt"));
            QVERIFY(!QFileInfo::exists(target + "deep.bin"));
        }
        _closeDialog();
        // Both rows use the same target folder: files left by the first would fail the second's
        // check that nothing arrived. Removing a file that isn't there does no harm.
        QFile::remove(target + "top.txt");
        QFile::remove(target + "deep.bin");
    }
};

TALVO_TEST_MAIN(TestFileManagerDialog)
#include "tst_filemanagerdialog.moc"
