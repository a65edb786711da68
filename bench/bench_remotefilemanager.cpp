// Opening a folder of 10,000 files in the remote file manager dialog, from the folder row's tap to
// the first frame that shows its rows (the window's frameSwapped after the pane model's reset):
// the remote pane over a viewer and a host engine on loopback with full file access, beside the
// viewer engine's listRemoteDirectory of the same folder alone; the local pane beside
// listLocalDirectory of its folder alone. All four in one run.

#include "calls/rtc/GstSupport.h"
#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/RemoteDesktopTestFiles.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestPatternScreenSource.h"
#include "ui/remotefiles/RdFileListingModel.h"
#include "ui/remotefiles/RemoteDesktopFileManagerViewModel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <iostream>

// One World is built by main, setUp turns it into a connected session with the dialog open and
// full access granted, and the benchmarks then reach it through the global world pointer. The two
// pane benchmarks first go back to the parent folder outside the measured time, then pass
// openFolder the tap and report the frame time it returns. The other two time a single engine call
// on the same folders, which gives a base to set the pane figures against. The waits run the event
// loop, so listings, model resets and frames can arrive while a benchmark function is still on the
// stack.
Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_RemoteFilesPlugin)

using namespace RemoteDesktopTestFiles;

namespace {

constexpr int fileCount = 10000;
// The limit of a single wait, not of the run. A wait ends as soon as its condition holds, so a
// high limit costs nothing when all goes well.
constexpr int waitMs = 120000;
const QString folderName = QStringLiteral("ten-thousand");

// Members are destroyed in reverse order: the window goes before the QML engine, both before the
// peers whose engine the dialog uses, and the temporary folder last. vm is a plain pointer read
// from the dialog, so it must not be used once the window is gone.
struct World
{
    QTemporaryDir dir;
    std::unique_ptr<CallSignalRelay> relay;
    std::unique_ptr<RemoteDesktopTestPeer> viewer;
    std::unique_ptr<RemoteDesktopTestPeer> host;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    RemoteDesktopFileManagerViewModel *vm = nullptr;

    QString viewerHome() const { return dir.path() + "/viewer"; }
    QString hostHome() const { return dir.path() + "/host"; }
};
// Benchmark functions receive nothing but their State, so they find the set-up here. main points
// it at its own World before setUp and clears it after the last benchmark.
World *world = nullptr;

// Names are padded to five digits, file-00000.txt to file-09999.txt, so text order equals number
// order. Each file holds its own index as text, 1 to 4 bytes, which keeps the folder large in
// entries but small in data.
void fillFolder(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < fileCount; ++i) {
        QFile file(folder + QStringLiteral("/file-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(i));
    }
}

bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, waitMs);
}

// A linear search giving -1 when the name is absent. The benchmarks also use it inside their wait
// conditions, to tell that the parent's rows have arrived.
int rowNamed(RdFileListingModel *model, const QString &name)
{
    for (int row = 0; row < model->size(); ++row) {
        if (model->entryAt(row).name == name) {
            return row;
        }
    }
    return -1;
}

// Milliseconds from the tap to the pane's reset and to the first frame after it; negative when
// the rows never came.
struct Opening
{
    double resetMs = -1;
    double frameMs = -1;
};

// Taps the folder's row in a pane and measures until the first frame after the pane's reset.
Opening openFolder(RdFileListingModel *model, const std::function<void(int)> &tap)
{
    // The row is looked up anew on each call, since its position depends on the current listing. A
    // missing folder returns the negative defaults, which callers treat as failure.
    const int row = rowNamed(model, folderName);
    if (row < 0) {
        return {};
    }
    bool reset = false;
    qint64 resetNs = -1;
    qint64 frameNs = -1;
    QElapsedTimer timer;
    const auto resetConnection = QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
        reset = true;
        resetNs = timer.nsecsElapsed();
    });
    // Frames swapped between the tap and the reset still show the parent's rows, so they are
    // passed over until reset is set. After that the first frame counts and later ones leave
    // frameNs alone.
    const auto frameConnection = QObject::connect(world->window.get(), &QQuickWindow::frameSwapped, [&] {
        if (reset && frameNs < 0) {
            frameNs = timer.nsecsElapsed();
        }
    });
    // Started after both connections and right before the tap, so that a reset emitted from within
    // the tap itself would be measured too.
    timer.start();
    tap(row);
    const bool shown = waitUntil([&] { return frameNs >= 0; });
    // Both handlers hold references to this function's locals, so they must be cut before it
    // returns; a later frame would otherwise write into a dead stack frame.
    QObject::disconnect(resetConnection);
    QObject::disconnect(frameConnection);
    // A reset that left any other number of rows than the folder's files is not the wanted
    // opening, so its times are thrown away.
    if (!shown || model->size() != fileCount) {
        return {};
    }
    return {double(resetNs) / 1e6, double(frameNs) / 1e6};
}

void BM_OpenRemoteFolder(benchmark::State &state)
{
    RemoteDesktopFileManagerViewModel *vm = world->vm;
    const QString parent = world->hostHome() + "/Documents";
    double resetMs = 0;
    for (auto _ : state) {
        // The previous iteration left the pane inside the big folder, so each one starts by going
        // back up. This part is not in the reported time.
        vm->loadRemote(parent);
        // The location alone does not prove that the rows are in the model, and openFolder needs
        // the folder's row at once.
        if (!waitUntil([&] { return vm->remoteLocation() == parent && rowNamed(vm->remoteModel(), folderName) >= 0; })) {
            state.SkipWithError("the parent folder never listed");
            return;
        }
        // Gives work still queued by the parent's listing, such as its own frames, time to finish
        // before the tap is timed.
        QTest::qWait(50);
        const Opening opening = openFolder(vm->remoteModel(), [vm](int row) { vm->toggleRemoteEntry(row); });
        if (opening.frameMs < 0) {
            state.SkipWithError("the folder's rows never showed");
            return;
        }
        // The library takes seconds: a frame at 25 ms is passed as 0.025.
        state.SetIterationTime(opening.frameMs / 1000.0);
        resetMs += opening.resetMs;
    }
    state.counters["rows"] = vm->remoteModel()->size();
    // The mean time to the pane's reset, the rest of each iteration being the frame.
    state.counters["reset_ms"] = resetMs / double(state.iterations());
}

void BM_ListRemoteDirectoryAlone(benchmark::State &state)
{
    const QString folder = world->hostHome() + "/Documents/" + folderName;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The request is asynchronous, so run waits for its result and the measured time covers
        // the whole round trip to the host, without model or window.
        const RdDirectoryListing listing = TestAsync::run(world->viewer->engine().listRemoteDirectory(folder));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(listing);
    }
}

// Takes the same steps as BM_OpenRemoteFolder, but on the local pane and the viewer's home, whose
// folder has the same names and contents.
void BM_OpenLocalFolder(benchmark::State &state)
{
    RemoteDesktopFileManagerViewModel *vm = world->vm;
    const QString parent = world->viewerHome() + "/Documents";
    double resetMs = 0;
    for (auto _ : state) {
        vm->loadLocal(parent);
        if (!waitUntil([&] { return vm->localLocation() == parent && rowNamed(vm->localModel(), folderName) >= 0; })) {
            state.SkipWithError("the parent folder never listed");
            return;
        }
        QTest::qWait(50);
        const Opening opening = openFolder(vm->localModel(), [vm](int row) { vm->toggleLocalEntry(row); });
        if (opening.frameMs < 0) {
            state.SkipWithError("the folder's rows never showed");
            return;
        }
        state.SetIterationTime(opening.frameMs / 1000.0);
        resetMs += opening.resetMs;
    }
    state.counters["rows"] = vm->localModel()->size();
    // The mean time to the pane's reset, the rest of each iteration being the frame.
    state.counters["reset_ms"] = resetMs / double(state.iterations());
}

void BM_ListLocalDirectoryAlone(benchmark::State &state)
{
    const QString folder = world->viewerHome() + "/Documents/" + folderName;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // This call returns the listing directly, so no event loop wait is part of the time.
        const RdDirectoryListing listing = world->viewer->engine().listLocalDirectory(folder);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(listing);
    }
}

// Manual time reports what SetIterationTime was given, which leaves the return to the parent and
// the 50 ms pause out. The fixed count keeps the library from choosing one by itself.
BENCHMARK(BM_OpenRemoteFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ListRemoteDirectoryAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_OpenLocalFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ListLocalDirectoryAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Each step relies on the one before: folders, peers, joined relay, session, window, then access.
// On false the World may be half built, and main ends without running a benchmark.
bool setUp(World &w)
{
    const QString callId = QStringLiteral("rd-file-manager-bench");
    fillFolder(w.hostHome() + "/Documents/" + folderName);
    fillFolder(w.viewerHome() + "/Documents/" + folderName);
    w.relay = std::make_unique<CallSignalRelay>();
    // The peers get homes, data and temp folders of their own, because both engines live in this
    // one process and must not share files.
    w.viewer = std::make_unique<RemoteDesktopTestPeer>(
        w.relay->sendSignalFrom(CallSignalRelay::Side::caller),
        RemoteDesktopTestPeer::Setup{nullptr, nullptr, nullptr, rootsIn(w.viewerHome()), nullptr,
                                     ProfileRoots(w.dir.path() + "/viewer-data", w.dir.path() + "/viewer-temp")});
    w.host = std::make_unique<RemoteDesktopTestPeer>(
        w.relay->sendSignalFrom(CallSignalRelay::Side::callee),
        RemoteDesktopTestPeer::Setup{std::make_shared<TestPatternScreenSource>(), nullptr, nullptr, rootsIn(w.hostHome()),
                                     nullptr, ProfileRoots(w.dir.path() + "/host-data", w.dir.path() + "/host-temp")});
    w.relay->join(w.viewer->deliver(), w.host->deliver());
    // The host accepts first, so that it is already waiting when the viewer's start sends its
    // signals through the relay.
    TestAsync::run(w.host->engine().acceptAsHost(callId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
    TestAsync::run(w.viewer->engine().startAsViewer(callId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
    for (RemoteDesktopTestPeer *peer : {w.viewer.get(), w.host.get()}) {
        // The file channel has a state of its own, so an active session is not enough. The order
        // of the two tests matters: currentSession() is dereferenced only once the state is
        // active.
        if (!waitUntil([peer] {
                return peer->state() == std::optional(RdSessionState::active)
                       && peer->engine().currentSession()->fileChannelState == RdFileChannelState::ready;
            })) {
            std::cerr << "the session never became active\n";
            return false;
        }
    }

    w.qml.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&w.qml);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Talvo\nimport Talvo.RemoteFiles\n"
                      "ApplicationWindow { id: window; width: 1280; height: 820; visible: true\n"
                      "property QtObject engine\n"
                      "RemoteDesktopFileManagerDialog { objectName: \"fileManager\"; engine: window.engine }\n}",
                      QUrl(QStringLiteral("qrc:/bench/FileManager.qml")));
    w.window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (!w.window) {
        std::cerr << qPrintable(component.errorString()) << "\n";
        return false;
    }
    // The engine property is null while the component is created; the dialog's binding to
    // window.engine picks up the value set here, before the dialog is opened.
    w.window->setProperty("engine", QVariant::fromValue<QObject *>(&w.viewer->engine()));
    QObject *dialog = w.window->findChild<QObject *>(QStringLiteral("fileManager"));
    QMetaObject::invokeMethod(dialog, "open");
    if (!waitUntil([&] { return dialog->property("viewModel").value<RemoteDesktopFileManagerViewModel *>(); })) {
        return false;
    }
    w.vm = dialog->property("viewModel").value<RemoteDesktopFileManagerViewModel *>();
    // Opening the dialog leads to an access request on the host. The benchmark answers it in place
    // of a person, since the remote pane's roots are awaited next.
    if (!waitUntil([&] { return w.host->engine().pendingFileAccessRequest().has_value(); })) {
        std::cerr << "no file access request\n";
        return false;
    }
    w.host->engine().resolveIncomingFileAccessRequest(RdFileAccessMode::full);
    return waitUntil([&] { return w.vm->remoteListing() && w.vm->remoteListing()->isRoots && w.vm->localListing(); });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    GstSupport::ensureInitialized();
    // Declared after the application object, so the window and the QML engine are destroyed before
    // it.
    World w;
    world = &w;
    if (!setUp(w)) {
        std::cerr << "set-up failed\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world = nullptr;
    return 0;
}
