/*
 * Runs one side of a remote desktop session and, from the viewer's side, a file round trip through
 * it. Both sides wait for the peer's ready state; the viewer then requests the session and the
 * host accepts it. The host's published "connected" state lets the viewer start the transfer,
 * during which the host answers file access requests from a callback. The viewer hangs up after
 * the file came back unchanged, and both record success once the session has ended. Failures are
 * thrown out of the flow, with the viewer's own test files removed first.
 */
#include "automation/RemoteDesktopSmokeFlow.h"

#include "automation/LiveTurnCallFlow.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/Log.h"
#include "platform/OrderedJsonObject.h"
#include "platform/StateError.h"

#include <QFile>

using namespace std::chrono_literals;
using AutomationCallChecks::hasEnded;
using AutomationCallChecks::peerUinOf;

namespace {

const QString viewerRole = QStringLiteral("viewer");

using SessionCondition = AutomationWaits::SnapshotCondition<RdSessionSnapshot>;

// The role is compared too, so a session in which this side has the opposite part does not pass,
// even under the same call id.
bool isActiveSession(const std::optional<RdSessionSnapshot> &snapshot, const QString &callId, RdRole role)
{
    return snapshot && snapshot->callId == callId && snapshot->role == role
        && snapshot->state == RdSessionState::active;
}

// No session counts as ended, so this holds before the session starts as well. Both roles use it
// only after they have seen the session active.
bool hasSessionEnded(const std::optional<RdSessionSnapshot> &snapshot, const QString &callId)
{
    return !snapshot || snapshot->callId != callId || snapshot->state == RdSessionState::ended;
}

// A short write is a failure, as the upload would otherwise send a truncated file. The flush hands
// Qt's buffer to the system here, where an error can still be reported; the destructor that closes
// the file could not throw it.
void writeFlushed(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush()) {
        throw FileSystemException(QStringLiteral("Cannot write the smoke file: ") + file.errorString(), path);
    }
}

// Only this side's own files: a path the host's listing names is the host's and stays.
void deleteQuietly(const QStringList &paths)
{
    // The result of each removal is ignored: a listed file may never have been created, and
    // cleanup must not hide the failure that led to it.
    for (const QString &path : paths) {
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }
}

} // namespace

// The order of preferredNames outranks the order of the listing: for entries Desktop, Downloads
// and the names Downloads, Desktop, the result is Downloads. If no preferred name is present, the
// first allowed directory is taken; with none left it throws.
RdFileEntry RemoteDesktopSmokeFlow::pickPreferredFileRoot(const QList<RdFileEntry> &entries,
                                                          const QStringList &preferredNames,
                                                          const QStringList &excludedPaths)
{
    // Exclusion compares path text exactly, so two spellings of one folder count as different
    // folders.
    const auto allowed = [&](const RdFileEntry &entry) {
        return entry.isDirectory && !excludedPaths.contains(entry.path);
    };
    for (const QString &name : preferredNames) {
        for (const RdFileEntry &entry : entries) {
            if (allowed(entry) && entry.name == name) {
                return entry;
            }
        }
    }
    for (const RdFileEntry &entry : entries) {
        if (allowed(entry)) {
            return entry;
        }
    }
    throw StateError(QStringLiteral("No allowed remote-desktop file-manager roots found."));
}

QCoro::Task<> RemoteDesktopSmokeFlow::run()
{
    const QJsonObject peer = co_await _context.waits.waitForPeerState(
        &AutomationWaits::isPeerReady, QStringLiteral("peer ready"), AutomationWaits::remoteDesktopTimeout);
    const qint64 peerUin = peerUinOf(peer);
    // Any role other than "viewer" acts as the host.
    if (_context.role() == viewerRole) {
        co_await _runViewer(peerUin);
    } else {
        co_await _runHost(peerUin);
    }
}

QCoro::Task<> RemoteDesktopSmokeFlow::_runViewer(qint64 peerUin)
{
    AutomationRecorder &recorder = _context.recorder;
    AutomationServices &services = _context.services;
    const QString peer = QString::number(peerUin);
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.peerUin = peer;
    recorder.writeState(QStringLiteral("waiting_counterpart"), values);
    recorder.trace(QStringLiteral("remote_desktop viewer add_contact uin=") + peer);
    co_await services.addContact(peerUin);
    QString title = QStringLiteral("Remote Desktop host ") + peer;
    const qint64 conversationId = co_await services.startPm(peerUin, std::move(title));
    recorder.trace(QStringLiteral("remote_desktop viewer pm_started conv=") + QString::number(conversationId));
    values.conversationId = conversationId;
    recorder.writeState(QStringLiteral("requesting_remote_desktop"), values);
    const QString callId = co_await services.startRemoteDesktop(conversationId);
    recorder.trace(QStringLiteral("remote_desktop viewer request_started call=") + callId);
    // Conditions are locals: GCC 12 may destroy temporaries of a co_await expression twice.
    const SessionCondition viewing = [callId](const std::optional<RdSessionSnapshot> &snapshot) {
        return isActiveSession(snapshot, callId, RdRole::viewer);
    };
    const SessionCondition ended = [callId](const std::optional<RdSessionSnapshot> &snapshot) {
        return hasSessionEnded(snapshot, callId);
    };
    // Both fields come from the state the host writes after its own session became active; the
    // phase alone is not enough.
    const AutomationWaits::StateCondition hostConnected = [](const QJsonObject &state) {
        return state.value(QLatin1String("phase")).toString() == QLatin1String("connected")
            && state.value(QLatin1String("remoteDesktopState")).toString() == QLatin1String("active");
    };
    const auto active = co_await _context.waits.waitForRemoteDesktopSnapshot(
        QStringLiteral("remote desktop viewer active session"), viewing);
    // The call id enters the published values only now, so the "requesting_remote_desktop" state
    // does not carry it. The screen size is taken from this first active snapshot and not updated
    // later.
    values.callId = callId;
    values.remoteDesktopState = rdSessionStateName(active->state);
    values.screenWidth = active->screenWidth;
    values.screenHeight = active->screenHeight;
    recorder.writeState(QStringLiteral("connected"), values);
    // The viewer's session can turn active before the host's. Starting the transfer earlier could
    // send file requests to a host that is not hosting yet.
    co_await _context.waits.waitForPeerState(hostConnected, QStringLiteral("remote desktop host connected state"),
                                             AutomationWaits::remoteDesktopTimeout);
    // Has to run before the hangup, because listing and copying on the remote side go through the
    // live session. A failed check throws, so the lines that mark the transfer as verified are
    // reached only after a full round trip.
    const RemoteDesktopFileTransferResult transfer = co_await exerciseFileTransfer();
    co_await Clock::instance().sleep(3s);
    values.fileTransferVerified = true;
    values.fileTransferBytes = transfer.bytes;
    values.fileTransferFileName = transfer.fileName;
    recorder.writeState(QStringLiteral("hanging_up"), values);
    co_await services.hangupCall(callId);
    // Success is recorded after the session is seen to end, not when the hangup request returns,
    // so a session that fails to close fails the run.
    co_await _context.waits.waitForRemoteDesktopSnapshot(QStringLiteral("remote desktop viewer termination"), ended,
                                                         true);
    recorder.writeState(QStringLiteral("success"), values);
    recorder.writeReport(true, values);
}

QCoro::Task<> RemoteDesktopSmokeFlow::_runHost(qint64 peerUin)
{
    AutomationRecorder &recorder = _context.recorder;
    AutomationServices &services = _context.services;
    // Full access goes only to the viewer of the call this host accepted; any other request gets none.
    auto acceptedCallId = std::make_shared<QString>();
    // Registered before the host starts waiting, so a request cannot arrive without a handler. The
    // callback and this coroutine share the accepted id through the pointer; while it is still
    // empty, every request is refused.
    Subscription fileRequests = services.onFileAccessRequestChanged(
        [&services, acceptedCallId](const std::optional<RdFileAccessRequest> &request) {
            // The callback also runs with no request, when there is nothing to answer.
            if (!request) {
                return;
            }
            // The test for an empty id matters before a call is accepted: without it, a request
            // with an empty call id would equal the unset one and be granted full access.
            const bool ours = !acceptedCallId->isEmpty() && request->callId == *acceptedCallId;
            // The callback cannot await, so the answer runs detached. A refusal is sent as well,
            // so the requester gets an answer instead of being left pending.
            startDetached(services.resolveFileAccessRequest(ours ? RdFileAccessMode::full : RdFileAccessMode::none),
                          QStringLiteral("desktopAutomation.fileAccess"));
        });
    const QString peer = QString::number(peerUin);
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.peerUin = peer;
    recorder.writeState(QStringLiteral("waiting_incoming"), values);
    recorder.trace(QStringLiteral("remote_desktop host waiting_incoming peer=") + peer);
    // Media type and peer are both checked: a voice call from the viewer, or a desktop request
    // from anybody else, is left unanswered.
    const AutomationWaits::SnapshotCondition<ActiveCallSession> requestFromPeer =
        [peer](const std::optional<ActiveCallSession> &call) {
            return call && call->state == ActiveCallState::incoming && call->mediaType == CallMediaType::remoteDesktop
                && call->peerUin == peer;
        };
    const auto incoming =
        co_await _context.waits.waitForCallSnapshot(requestFromPeer, QStringLiteral("incoming remote desktop request"),
                                                    false, AutomationWaits::remoteDesktopTimeout);
    // Shared with the callback before acceptCall is awaited. If it were set afterwards, a file
    // request arriving right after the acceptance would be refused.
    const QString callId = incoming->callId;
    *acceptedCallId = callId;
    values.callId = callId;
    values.conversationId = incoming->conversationId;
    recorder.writeState(QStringLiteral("accepting"), values);
    recorder.trace(QStringLiteral("remote_desktop host accepting call=") + callId);
    co_await services.acceptCall(callId);
    const SessionCondition hosting = [callId](const std::optional<RdSessionSnapshot> &snapshot) {
        return isActiveSession(snapshot, callId, RdRole::host);
    };
    const SessionCondition ended = [callId](const std::optional<RdSessionSnapshot> &snapshot) {
        return hasSessionEnded(snapshot, callId);
    };
    const AutomationWaits::SnapshotCondition<ActiveCallSession> callEnded =
        [callId](const std::optional<ActiveCallSession> &call) { return hasEnded(call, callId); };
    const auto active = co_await _context.waits.waitForRemoteDesktopSnapshot(
        QStringLiteral("remote desktop host active session"), hosting);
    values.remoteDesktopState = rdSessionStateName(active->state);
    // The viewer waits for this phase and session state before it starts the file transfer, so
    // both have to be published before the host settles into waiting for the end.
    recorder.writeState(QStringLiteral("connected"), values);
    // The call is awaited first and with the long limit, since the viewer's whole file transfer
    // and its 3 second pause fall into this wait. The session should follow the call closely, so
    // its wait comes second.
    co_await _context.waits.waitForCallSnapshot(callEnded,
                                                QStringLiteral("remote desktop caller hangup / terminal state"), true,
                                                AutomationWaits::remoteDesktopTimeout);
    co_await _context.waits.waitForRemoteDesktopSnapshot(QStringLiteral("remote desktop host termination"), ended,
                                                         true);
    recorder.writeState(QStringLiteral("success"), values);
    recorder.writeReport(true, values);
}

// Proves both directions with one small file: write it locally, upload it, find it in the remote
// listing, download it to another local folder and compare the bytes. Any failed step throws after
// the local files have been deleted.
QCoro::Task<RemoteDesktopFileTransferResult> RemoteDesktopSmokeFlow::exerciseFileTransfer()
{
    AutomationRecorder &recorder = _context.recorder;
    AutomationServices &services = _context.services;
    recorder.trace(QStringLiteral("remote_desktop file_transfer start role=") + _context.role());
    const RdDirectoryListing localRoots = co_await services.listLocalDirectory(std::nullopt);
    const RdDirectoryListing remoteRoots = co_await services.listRemoteDirectory(std::nullopt);
    // The three picks depend on one another, as each excludes the paths chosen before it. With
    // Downloads, Documents and Desktop at the same paths on both sides, the source is Downloads,
    // the target Desktop and the download folder Documents.
    const RdFileEntry source = pickPreferredFileRoot(
        localRoots.entries,
        {QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Home")});
    // When both instances run on one machine, the remote listing can name the very folder the
    // source lies in. Excluding it keeps the upload from being written onto its own source.
    const RdFileEntry target = pickPreferredFileRoot(
        remoteRoots.entries,
        {QStringLiteral("Desktop"), QStringLiteral("Documents"), QStringLiteral("Downloads"), QStringLiteral("Home")},
        {source.path});
    // The download uses the same file name, so it needs a folder of its own: in the source folder
    // it would overwrite the original, and the comparison would prove nothing.
    const RdFileEntry download = pickPreferredFileRoot(
        localRoots.entries,
        {QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Downloads"), QStringLiteral("Home")},
        {source.path, target.path});

    // The time in milliseconds goes into both the name and the content, so a file left over from
    // an earlier run is neither found in the listing nor equal in the comparison.
    const qint64 stamp = Clock::instance().nowMs();
    const QString fileName = QStringLiteral("talvo-rd-smoke-") + QString::number(stamp) + QStringLiteral(".txt");
    OrderedJsonObject smoke;
    smoke.insert(u"scenario", QStringLiteral("remote_desktop_smoke"))
        .insert(u"role", _context.role())
        .insert(u"stamp", stamp);
    const QByteArray content = smoke.toCompactJson();
    const QString sourcePath = source.path + u'/' + fileName;
    const QString downloadPath = download.path + u'/' + fileName;
    QStringList written;
    std::exception_ptr failure;
    try {
        // Listed before it is written, so that a file left half written by a failure is deleted
        // too.
        written.append(sourcePath);
        writeFlushed(sourcePath, content);
        recorder.trace(QStringLiteral("remote_desktop file_transfer upload source=") + sourcePath
                       + QStringLiteral(" targetDir=") + target.path);
        co_await services.copyLocalFileToRemote(sourcePath, target.path);
        std::optional<QString> targetFolder = target.path;
        const RdDirectoryListing uploaded = co_await services.listRemoteDirectory(std::move(targetFolder));
        // The upload is looked up by name in a fresh listing, and a directory of that name does
        // not count. The entry also supplies the host's own path for the download, which is not
        // assembled here.
        const auto remote =
            std::find_if(uploaded.entries.begin(), uploaded.entries.end(),
                         [&](const RdFileEntry &entry) { return !entry.isDirectory && entry.name == fileName; });
        if (remote == uploaded.entries.end()) {
            throw StateError(QStringLiteral("Uploaded file was not visible in remote listing: ") + fileName);
        }
        recorder.trace(QStringLiteral("remote_desktop file_transfer download remote=") + remote->path
                       + QStringLiteral(" targetDir=") + download.path);
        // Listed before the copy starts, so a partial download is also removed.
        written.append(downloadPath);
        co_await services.copyRemoteFileToLocal(download.path, remote->path);
        // Opened inside the try block so that it is closed again before the cleanup; Windows would
        // refuse to delete a file that is still open.
        QFile downloaded(downloadPath);
        if (!downloaded.open(QIODevice::ReadOnly)) {
            throw StateError(QStringLiteral("Downloaded file was not materialized locally: ") + downloadPath);
        }
        // The whole content is compared, so a file that is truncated, longer or altered fails even
        // though it exists under the right name.
        if (downloaded.readAll() != content) {
            throw StateError(QStringLiteral("Downloaded file content did not match source."));
        }
        recorder.trace(QStringLiteral("remote_desktop file_transfer success bytes=") + QString::number(content.size())
                       + QStringLiteral(" file=") + fileName);
    } catch (...) {
        // Kept rather than handled here, so that success and failure share the cleanup below; the
        // original exception is then thrown on with its type intact.
        failure = std::current_exception();
    }
    deleteQuietly(written);
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The size of the source content is also the size of the download, as the two were found
    // equal.
    co_return RemoteDesktopFileTransferResult{fileName, content.size()};
}
