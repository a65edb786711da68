/*
 * Holds what the file manager dialog shows and carries out its actions through a port. _start()
 * copies the port's current state and subscribes to its changes; from then on each delivery
 * replaces a snapshot and emits changed(), on which the text and flag getters are read anew.
 * Listings run as detached coroutines that check on return whether they are still wanted. A copy
 * in either direction goes through _runBatch(), which hands the files to RdBatchTransfer; that
 * reports back through _askConflict(), _batchStepDone() and _batchEnded(), the last of which
 * reloads the target folder.
 */
#include "ui/remotefiles/RemoteDesktopFileManagerViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "remote/RemoteDesktopFileSystemHelper.h"
#include "remote/RemoteDesktopService.h"
#include "ui/remotefiles/RdBatchTransfer.h"
#include "ui/remotefiles/RdDroppedFiles.h"
#include "ui/remotefiles/RdFileManagerPort.h"
#include "ui/remotefiles/RdTransferText.h"
#include "ui/remotefiles/RemoteFilesTexts.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr int historyShown = 6;

// The paths of the listing's file entries.
// The selected paths that the listing still holds as files.
QSet<QString> stillListed(const QSet<QString> &selection, const RdDirectoryListing &listing)
{
    QSet<QString> kept;
    if (selection.isEmpty()) {
        return kept;
    }
    for (const RdFileEntry &entry : listing.entries) {
        if (!entry.isDirectory && selection.contains(entry.path)) {
            kept.insert(entry.path);
        }
    }
    return kept;
}

// The names a batch has to treat as taken in its target folder. Folders are left out, and a
// missing listing gives an empty set.
QSet<QString> fileNames(const std::optional<RdDirectoryListing> &listing)
{
    QSet<QString> names;
    for (const RdFileEntry &entry : listing ? listing->entries : QList<RdFileEntry>()) {
        if (!entry.isDirectory) {
            names.insert(entry.name);
        }
    }
    return names;
}

// A listing without a current path is the list of roots, which is no place to copy a file to. The
// copy methods rely on this check before they dereference currentPath.
bool showsFolder(const std::optional<RdDirectoryListing> &listing)
{
    return listing && listing->currentPath;
}

// Any state other than completed and failed, and no transfer at all, gives "secondary".
QString toneOf(const std::optional<RdFileTransferSnapshot> &transfer)
{
    if (transfer && transfer->state == RdFileTransferState::completed) {
        return QStringLiteral("primary");
    }
    if (transfer && transfer->state == RdFileTransferState::failed) {
        return QStringLiteral("error");
    }
    return QStringLiteral("secondary");
}

} // namespace

RemoteDesktopFileManagerViewModel::RemoteDesktopFileManagerViewModel(QObject *parent) : QObject(parent) {}

RemoteDesktopFileManagerViewModel::RemoteDesktopFileManagerViewModel(std::shared_ptr<RdFileManagerPort> port,
                                                                     QObject *parent)
    : QObject(parent)
{
    _start(std::move(port));
}

// Closing also answers an open conflict question, so a batch waiting for it is not left suspended
// for good.
RemoteDesktopFileManagerViewModel::~RemoteDesktopFileManagerViewModel()
{
    close();
}

void RemoteDesktopFileManagerViewModel::setEngine(QObject *engine)
{
    // Setting the same engine again must not restart the subscriptions and both listings.
    if (engine == _engine) {
        return;
    }
    _engine = engine;
    Q_EMIT engineChanged();
    if (auto *service = qobject_cast<RemoteDesktopService *>(engine)) {
        _start(std::make_shared<RdEngineFileManagerPort>(service));
    }
}

// Takes the current values before subscribing, so the dialog has content without waiting for the
// first change. With the channel not yet ready the remote load only empties its pane; _onSession()
// starts the real one later.
void RemoteDesktopFileManagerViewModel::_start(std::shared_ptr<RdFileManagerPort> port)
{
    _port = std::move(port);
    // Has to be set before the loads below, which return at once while it is false.
    _shown = true;
    _transfer = _port->currentFileTransfer();
    _session = _port->currentSession();
    _history = _port->transferHistory();
    _transferSubscription = _port->onFileTransferChanged().subscribe(
        [this](const std::optional<RdFileTransferSnapshot> &transfer) {
            if (_shown) {
                _transfer = transfer;
                Q_EMIT changed();
            }
        });
    _historySubscription =
        _port->onFileTransferHistoryChanged().subscribe([this](const QList<RdFileTransferSnapshot> &history) {
            if (_shown) {
                _history = history;
                Q_EMIT changed();
            }
        });
    _sessionSubscription = _port->onStateChanged().subscribe(
        [this](const std::optional<RdSessionSnapshot> &session) { _onSession(session); });
    Q_EMIT changed();
    loadLocal();
    loadRemote();
}

void RemoteDesktopFileManagerViewModel::_onSession(const std::optional<RdSessionSnapshot> &session)
{
    if (!_shown) {
        return;
    }
    // Read before _session is replaced, since the old state is what tells a channel that just
    // became ready from one that already was.
    const bool wasReady = _session && _session->fileChannelState == RdFileChannelState::ready;
    _session = session;
    Q_EMIT changed();
    // Loads the roots once, on the step to ready. A channel that drops and comes back while a
    // listing is there keeps that listing, so the user stays in the same folder.
    if (session && session->fileChannelState == RdFileChannelState::ready && !wasReady && !_remote.listing
        && !_remote.loading) {
        loadRemote();
    }
}

void RemoteDesktopFileManagerViewModel::close()
{
    // Cleared first, so that whatever runs as a result of the steps below already finds the dialog
    // closed.
    _shown = false;
    _transferSubscription.cancel();
    _historySubscription.cancel();
    _sessionSubscription.cancel();
    // Taking the answer out of the member makes a second close(), such as the destructor's, find
    // nothing to complete. An empty answer is the same as a dismissed question.
    if (auto answer = std::exchange(_conflictAnswer, std::nullopt)) {
        _conflictName.clear();
        answer->complete(std::nullopt);
    }
}

QVariantMap RemoteDesktopFileManagerViewModel::texts() const
{
    using namespace RemoteFilesTexts;
    return {{QStringLiteral("title"), fileManager()},
            {QStringLiteral("local"), local()},
            {QStringLiteral("remote"), remote()},
            {QStringLiteral("roots"), roots()},
            {QStringLiteral("up"), up()},
            {QStringLiteral("refresh"), refresh()},
            {QStringLiteral("clearSelection"), clearSelection()},
            {QStringLiteral("dropHint"), dropHint()},
            {QStringLiteral("sendToRemote"), sendToRemote()},
            {QStringLiteral("copyToLocal"), copyToLocal()},
            {QStringLiteral("readOnly"), readOnlyAccess()},
            {QStringLiteral("transferInProgress"), transferInProgress()},
            {QStringLiteral("cancelTransfer"), cancelTransfer()},
            {QStringLiteral("recentTransfers"), recentTransfers()},
            {QStringLiteral("fileAlreadyExists"), fileAlreadyExists()},
            {QStringLiteral("skip"), skip()},
            {QStringLiteral("keepBoth"), keepBoth()},
            {QStringLiteral("overwrite"), overwrite()}};
}

// ---------------------------------------------------------------------------------------------
// Status

RdFileAccessMode RemoteDesktopFileManagerViewModel::_accessMode() const
{
    // Without a session this is none, which turns off both copy directions and dropping.
    return _session ? _session->fileAccessMode : RdFileAccessMode::none;
}

bool RemoteDesktopFileManagerViewModel::_transferActive() const
{
    // Preparing counts too, so the dialog is busy and offers Cancel before the first byte has
    // moved.
    return _transfer
        && (_transfer->state == RdFileTransferState::preparing || _transfer->state == RdFileTransferState::running);
}

QString RemoteDesktopFileManagerViewModel::channelChipText() const
{
    return channelReady() ? RemoteFilesTexts::channelReady() : RemoteFilesTexts::channelConnecting();
}

QString RemoteDesktopFileManagerViewModel::localSelectionText() const
{
    return _local.selection.isEmpty() ? QString() : RemoteFilesTexts::selectedCount(localSelectionCount());
}

QString RemoteDesktopFileManagerViewModel::remoteSelectionText() const
{
    return _remote.selection.isEmpty() ? QString() : RemoteFilesTexts::selectedCount(remoteSelectionCount());
}

QString RemoteDesktopFileManagerViewModel::conflictText() const
{
    return _conflictName.isEmpty() ? QString() : RemoteFilesTexts::alreadyExistsInFolder(_conflictName);
}

QString RemoteDesktopFileManagerViewModel::accessChipText() const
{
    if (!_session) {
        return {};
    }
    // Two steps: the access state decides unless access is granted, and only then does the mode
    // matter. Granted with mode none falls through both switches to the general "granted" text.
    switch (_session->fileAccessState) {
    case RdFileAccessState::idle:
    case RdFileAccessState::requesting:
        return RemoteFilesTexts::waitingForAccess();
    case RdFileAccessState::denied:
        return RemoteFilesTexts::accessDenied();
    case RdFileAccessState::granted:
        break;
    }
    switch (_session->fileAccessMode) {
    case RdFileAccessMode::full:
        return RemoteFilesTexts::fullAccess();
    case RdFileAccessMode::readOnly:
        return RemoteFilesTexts::readOnlyAccess();
    case RdFileAccessMode::none:
        break;
    }
    return RemoteFilesTexts::accessGranted();
}

QString RemoteDesktopFileManagerViewModel::accessChipTone() const
{
    if (!_session) {
        return {};
    }
    // Idle and requesting share their text in accessChipText() but differ here, "neutral" against
    // "secondary".
    switch (_session->fileAccessState) {
    case RdFileAccessState::idle:
        return QStringLiteral("neutral");
    case RdFileAccessState::requesting:
        return QStringLiteral("secondary");
    case RdFileAccessState::denied:
        return QStringLiteral("error");
    case RdFileAccessState::granted:
        break;
    }
    return QStringLiteral("primary");
}

QString RemoteDesktopFileManagerViewModel::remoteStatusText() const
{
    if (!_session) {
        return {};
    }
    // The channel comes first: until it is ready, the access state is not looked at.
    if (_session->fileChannelState != RdFileChannelState::ready) {
        return RemoteFilesTexts::channelConnecting();
    }
    switch (_session->fileAccessState) {
    case RdFileAccessState::requesting:
        return RemoteFilesTexts::waitingForAccess();
    case RdFileAccessState::denied:
        return RemoteFilesTexts::accessDenied();
    case RdFileAccessState::granted:
        if (_session->fileAccessMode == RdFileAccessMode::full) {
            return RemoteFilesTexts::fullAccess();
        }
        if (_session->fileAccessMode == RdFileAccessMode::readOnly) {
            return RemoteFilesTexts::readOnlyAccess();
        }
        break;
    // Idle gives no text, as does granted with mode none. remoteShowsStatus() is then false, and
    // the pane shows its ordinary empty text.
    case RdFileAccessState::idle:
        break;
    }
    return {};
}

QString RemoteDesktopFileManagerViewModel::_location(const Pane &pane) const
{
    return pane.listing && pane.listing->currentPath ? *pane.listing->currentPath : RemoteFilesTexts::roots();
}

QString RemoteDesktopFileManagerViewModel::localEmptyText() const
{
    // Also given before the first listing has arrived, not just for a folder without entries.
    return !_local.listing || _local.listing->entries.isEmpty() ? RemoteFilesTexts::folderIsEmpty() : QString();
}

QString RemoteDesktopFileManagerViewModel::remoteEmptyText() const
{
    if (_remote.listing && !_remote.listing->entries.isEmpty()) {
        return {};
    }
    // With full access an empty pane invites a drop instead of only saying that it is empty.
    return acceptsDrops() ? RemoteFilesTexts::dropHint() : RemoteFilesTexts::folderIsEmpty();
}

void RemoteDesktopFileManagerViewModel::setDropHighlight(bool highlight)
{
    // Drag events may repeat the same value, and each changed() makes every bound property be read
    // again.
    if (highlight != _dropHighlight) {
        _dropHighlight = highlight;
        Q_EMIT changed();
    }
}

bool RemoteDesktopFileManagerViewModel::canSendToRemote() const
{
    // Sending writes on the remote side and so needs full access, plus an open remote folder as
    // the target.
    return !_local.selection.isEmpty() && showsFolder(_remote.listing) && _accessMode() == RdFileAccessMode::full
        && !transferBusy();
}

bool RemoteDesktopFileManagerViewModel::canCopyToLocal() const
{
    // Copying here only reads from the remote side, so read-only access is enough; the open folder
    // needed is the local one.
    return !_remote.selection.isEmpty() && showsFolder(_local.listing) && _accessMode() != RdFileAccessMode::none
        && !transferBusy();
}

// ---------------------------------------------------------------------------------------------
// Banner and history

QString RemoteDesktopFileManagerViewModel::bannerTitle() const
{
    // The banner is also visible while a batch runs without a transfer snapshot, and then has no
    // name or direction to show.
    if (!_transfer) {
        return RemoteFilesTexts::transferInProgress();
    }
    return _transfer->direction == RdFileTransferDirection::upload ? RemoteFilesTexts::uploading(_transfer->name)
                                                                    : RemoteFilesTexts::downloading(_transfer->name);
}

QString RemoteDesktopFileManagerViewModel::bannerCount() const
{
    // Counts the file under way, not those finished: with 1 of 3 done it shows file 2 of 3. A
    // single file gets no count.
    return _batchTotal > 1 ? RemoteFilesTexts::fileOfTotal(_batchDone + 1, _batchTotal) : QString();
}

double RemoteDesktopFileManagerViewModel::bannerProgress() const
{
    // Without a known size there is nothing to divide by; -1 asks for the bar without a value.
    if (!_transfer || _transfer->size <= 0) {
        return -1;
    }
    // The clamp keeps the bar within its ends if the offset passes the size, as with a file that
    // grew: 120 of 100 gives 1.0, not 1.2.
    return std::clamp(double(_transfer->offset) / double(_transfer->size), 0.0, 1.0);
}

QString RemoteDesktopFileManagerViewModel::bannerStats() const
{
    return _transfer ? RdTransferText::statistics(*_transfer, Clock::instance().nowMs()) : QString();
}

QString RemoteDesktopFileManagerViewModel::bannerMessage() const
{
    return _transfer ? _transfer->message.value_or(QString()) : QString();
}

QString RemoteDesktopFileManagerViewModel::bannerTone() const
{
    return toneOf(_transfer);
}

QVariantList RemoteDesktopFileManagerViewModel::historyRows() const
{
    // Read once, so all rows are reckoned at the same moment.
    const qint64 now = Clock::instance().nowMs();
    QVariantList rows;
    // Takes the front of the list; mid() copes with a history shorter than that.
    for (const RdFileTransferSnapshot &transfer : _history.mid(0, historyShown)) {
        rows.append(QVariantMap{{QStringLiteral("completed"), transfer.state == RdFileTransferState::completed},
                                {QStringLiteral("name"), transfer.name},
                                {QStringLiteral("stats"), RdTransferText::statistics(transfer, now)},
                                {QStringLiteral("target"), transfer.targetPath.value_or(QString())}});
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Browsing

void RemoteDesktopFileManagerViewModel::loadLocal(const QString &path)
{
    // An empty string stands for "no path" towards QML, while the port takes an empty optional for
    // it.
    startDetached(_load(false, path.isEmpty() ? std::nullopt : std::optional(path)),
                  QStringLiteral("remoteFiles.loadLocal"));
}

void RemoteDesktopFileManagerViewModel::loadRemote(const QString &path)
{
    startDetached(_load(true, path.isEmpty() ? std::nullopt : std::optional(path)),
                  QStringLiteral("remoteFiles.loadRemote"));
}

void RemoteDesktopFileManagerViewModel::goUpLocal()
{
    // The check guards the dereference: at the roots, or before any listing, there is no parent
    // path.
    if (localCanGoUp()) {
        loadLocal(*_local.listing->parentPath);
    }
}

void RemoteDesktopFileManagerViewModel::goUpRemote()
{
    if (remoteCanGoUp()) {
        loadRemote(*_remote.listing->parentPath);
    }
}

void RemoteDesktopFileManagerViewModel::refreshLocal()
{
    // At the roots, or with no listing yet, this comes down to an empty path, so the roots are
    // listed again.
    loadLocal(_local.listing ? _local.listing->currentPath.value_or(QString()) : QString());
}

void RemoteDesktopFileManagerViewModel::refreshRemote()
{
    loadRemote(_remote.listing ? _remote.listing->currentPath.value_or(QString()) : QString());
}

// One load for either pane. It may be suspended while the user opens another folder, closes the
// dialog or destroys the view model, so nothing of the object is touched after the wait until that
// has been checked.
QCoro::Task<> RemoteDesktopFileManagerViewModel::_load(bool remote, std::optional<QString> path)
{
    if (!_port || !_shown) {
        co_return;
    }
    Pane &pane = remote ? _remote : _local;
    RdFileListingModel &model = remote ? _remoteModel : _localModel;
    if (remote && !channelReady()) {
        // Makes a request still on its way outdated, so it cannot fill the pane after it was
        // emptied. That request will then not reset the loading flag either, so it is done here.
        ++pane.generation;
        pane.loading = false;
        pane.error.clear();
        pane.listing.reset();
        model.setListing({});
        Q_EMIT changed();
        co_return;
    }
    // The listing asked for last is the one shown, whichever answer comes first.
    const quint64 generation = ++pane.generation;
    pane.loading = true;
    pane.error.clear();
    Q_EMIT changed();
    // Own copies for the time of the wait: the guarded pointer tells whether the view model still
    // exists, and the shared port stays alive even if the view model goes.
    QPointer<RemoteDesktopFileManagerViewModel> self(this);
    const auto port = _port;
    std::optional<RdDirectoryListing> listing;
    QString failure;
    try {
        if (remote) {
            listing = co_await port->listRemoteDirectory(path);
        } else {
            listing = co_await port->listLocalDirectory(path);
        }
    } catch (...) {
        // Only noted here and shown after the checks below, so a failure of an outdated request
        // does not appear in the pane.
        failure = describeException(std::current_exception());
    }
    // The pointer is tested first, because _shown and the pane are part of the object it guards.
    if (!self || !_shown || pane.generation != generation) {
        co_return;
    }
    if (listing) {
        pane.listing = listing;
        model.setListing(listing->entries);
        // Reads the old selection against the new listing. On a failure this branch is skipped,
        // and the previous listing and selection stay in place beside the error.
        _setSelection(remote, stillListed(pane.selection, *listing));
    } else {
        pane.error = failure;
    }
    pane.loading = false;
    Q_EMIT changed();
}

void RemoteDesktopFileManagerViewModel::toggleLocalEntry(int row)
{
    _toggle(false, row);
}

void RemoteDesktopFileManagerViewModel::toggleRemoteEntry(int row)
{
    _toggle(true, row);
}

void RemoteDesktopFileManagerViewModel::_toggle(bool remote, int row)
{
    const RdFileListingModel &model = remote ? _remoteModel : _localModel;
    // The row comes from the view and may be from before the last listing, so it is checked
    // against the model's present size.
    if (row < 0 || row >= model.size()) {
        return;
    }
    const RdFileEntry entry = model.entryAt(row);
    if (entry.isDirectory) {
        // Done before the load, so files of the folder being left cannot be copied while the next
        // listing is on its way.
        _setSelection(remote, {});
        remote ? loadRemote(entry.path) : loadLocal(entry.path);
        return;
    }
    QSet<QString> selection = (remote ? _remote : _local).selection;
    // remove() tells whether the path was there: if so it is now deselected, if not it is added.
    if (!selection.remove(entry.path)) {
        selection.insert(entry.path);
    }
    _setSelection(remote, std::move(selection));
}

void RemoteDesktopFileManagerViewModel::clearLocalSelection()
{
    _setSelection(false, {});
}

void RemoteDesktopFileManagerViewModel::clearRemoteSelection()
{
    _setSelection(true, {});
}

// Writes the pane's set, which the copy methods read, and the model's, which marks the rows,
// together; changing only one would let the rows differ from what gets copied.
void RemoteDesktopFileManagerViewModel::_setSelection(bool remote, QSet<QString> selection)
{
    (remote ? _remote : _local).selection = selection;
    (remote ? _remoteModel : _localModel).setSelection(selection);
    Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------
// Transfers

void RemoteDesktopFileManagerViewModel::copySelectedToRemote()
{
    if (!showsFolder(_remote.listing) || _local.selection.isEmpty() || _accessMode() != RdFileAccessMode::full
        || _batchRunning) {
        return;
    }
    QStringList sources = _local.selection.values();
    // A QSet has no fixed order; sorting makes the files go in path order each time. The names are
    // built after it, so both lists match index by index.
    std::sort(sources.begin(), sources.end());
    QStringList names;
    for (const QString &source : sources) {
        names.append(RemoteDesktopFileSystemHelper::displayNameForPath(source));
    }
    _runBatch(true, sources, names, *_remote.listing->currentPath);
}

void RemoteDesktopFileManagerViewModel::copySelectedToLocal()
{
    if (!showsFolder(_local.listing) || !_remote.listing || _remote.selection.isEmpty() || _batchRunning) {
        return;
    }
    QStringList sources;
    QStringList names;
    // Walking the listing gives the files in listed order and takes their names from the entries,
    // so no remote path has to be taken apart.
    for (const RdFileEntry &entry : _remote.listing->entries) {
        if (!entry.isDirectory && _remote.selection.contains(entry.path)) {
            sources.append(entry.path);
            names.append(entry.name);
        }
    }
    _runBatch(false, sources, names, *_local.listing->currentPath);
}

void RemoteDesktopFileManagerViewModel::sendDroppedToRemote(const QList<QUrl> &urls)
{
    // Comes before the checks, since the drag is over even when the drop is refused.
    setDropHighlight(false);
    if (!showsFolder(_remote.listing) || transferBusy() || _accessMode() != RdFileAccessMode::full) {
        return;
    }
    const QStringList files = RdDroppedFiles::collect(urls);
    if (files.isEmpty()) {
        return;
    }
    // Dropped files become the local selection, replacing the earlier one, so the drop takes the
    // same way as the button. They need not be in the folder the local pane shows.
    _setSelection(false, QSet<QString>(files.begin(), files.end()));
    copySelectedToRemote();
}

void RemoteDesktopFileManagerViewModel::_runBatch(bool upload, QStringList sources, QStringList names, QString target)
{
    QList<RdBatchItem> items;
    // Expects both lists to have the same length, with names.at(i) belonging to sources.at(i).
    for (qsizetype i = 0; i < sources.size(); ++i) {
        items.append({sources.at(i), names.at(i)});
    }
    // Taken from the listing as it is now, so it reflects the target folder when it was last read.
    const QSet<QString> taken = fileNames(upload ? _remote.listing : _local.listing);
    _batchRunning = true;
    _cancelRequested = false;
    _batchTotal = int(items.size());
    _batchDone = 0;
    _batchUpload = upload;
    // Remembered for _batchEnded(), because the user may open another folder in the pane while the
    // batch runs.
    _batchTarget = target;
    Q_EMIT changed();
    const auto port = _port;
    // Captures the port and the target by value and not this object, so a copy does not depend on
    // what the panes show by then.
    RdBatchTransfer::Copy copy = [port, upload, target](RdBatchItem item, RdResolvedConflict resolved) {
        if (upload) {
            return port->copyLocalFileToRemote(item.source, target, resolved.name, resolved.overwrite);
        }
        return port->copyRemoteFileToLocal(item.source, target, resolved.name, resolved.overwrite);
    };
    startDetached(RdBatchTransfer::run(std::make_unique<RdBatchTransfer>(this, std::move(items), taken, copy)),
                  QStringLiteral("remoteFiles.batch"));
}

void RemoteDesktopFileManagerViewModel::_batchStepDone()
{
    // Counting goes on after the dialog was closed; only the signal is left out.
    ++_batchDone;
    if (_shown) {
        Q_EMIT changed();
    }
}

void RemoteDesktopFileManagerViewModel::_batchEnded()
{
    _batchRunning = false;
    // Reset here as well as at the start, so a cancel of this batch cannot carry over to the next.
    _cancelRequested = false;
    _batchTotal = 0;
    _batchDone = 0;
    Q_EMIT changed();
    // Lists the folder written to, so the new files appear, and brings the pane back to it if the
    // user had moved on. After close() the load returns without doing anything.
    _batchUpload ? loadRemote(_batchTarget) : loadLocal(_batchTarget);
}

void RemoteDesktopFileManagerViewModel::cancelCurrentTransfer()
{
    if (!transferBusy() || !_port) {
        return;
    }
    // The port's cancel concerns the transfer, not the list of files behind it; the flag records
    // the wish for the batch as a whole.
    if (_batchRunning) {
        _cancelRequested = true;
    }
    startDetached(_port->cancelFileTransfer(), QStringLiteral("remoteFiles.cancel"));
}

// Suspends the batch until answerConflict() or close() completes the answer. The coroutine waits
// on its own handle, so those two can empty the member before they complete it.
QCoro::Task<std::optional<RdConflictChoice>> RemoteDesktopFileManagerViewModel::_askConflict(QString name)
{
    Completer<std::optional<RdConflictChoice>> answer;
    // Both members are set before the signal, so an answer given straight from its handlers
    // already finds the question open.
    _conflictAnswer = answer;
    _conflictName = name;
    Q_EMIT changed();
    co_return co_await answer;
}

void RemoteDesktopFileManagerViewModel::answerConflict(int choice)
{
    // Emptied on taking, so a second click or a dismissal after the answer does nothing.
    auto answer = std::exchange(_conflictAnswer, std::nullopt);
    if (!answer) {
        return;
    }
    // The question is cleared before completing, since the batch may go on at once and ask about
    // the next file; clearing afterwards would wipe out that new question.
    _conflictName.clear();
    Q_EMIT changed();
    // The range check relies on keepBoth being the lowest and skip the highest value of the enum.
    // Anything outside, such as -1, becomes an empty answer.
    answer->complete(choice >= int(RdConflictChoice::keepBoth) && choice <= int(RdConflictChoice::skip)
                         ? std::optional(RdConflictChoice(choice))
                         : std::nullopt);
}
