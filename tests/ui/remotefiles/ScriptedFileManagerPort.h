/*
 * Lets a test play the far side of the file manager. Each operation is a coroutine that either
 * finishes at once or suspends on a Completer, which is queued until the test releases, fails or
 * cancels it. The hold flags are read when a call is made, so they must be set beforehand;
 * changing one later doesn't affect calls already waiting. State set by the test is both stored
 * and published, which keeps the getters and the streams in step.
 */
#pragma once

#include "platform/Completer.h"
#include "platform/EventFeed.h"
#include "platform/StateError.h"
#include "ui/remotefiles/RdFileManagerPort.h"

#include <QHash>
#include <QList>
#include <QStringList>

// A file manager port whose every call the test sees and, when it holds them, answers: listings
// come from folders the test fills (a missing one fails), copies write nothing and end at once or
// when released, and the feeds publish what the test sets.
class ScriptedFileManagerPort final : public RdFileManagerPort
{
public:
    // One requested copy, in the order asked. `upload` is true from local to remote; `source` is a
    // file's path, while `target` is the directory and `name` the file name to use there.
    struct Copy
    {
        bool upload;
        QString source;
        QString target;
        QString name;
        bool overwrite;
    };

    // Keyed by the exact path asked for. A call without a path looks under QString(), so the
    // listing of the roots belongs there.
    QHash<QString, RdDirectoryListing> localFolders;
    QHash<QString, RdDirectoryListing> remoteFolders;
    QList<Copy> copies;
    int cancels = 0;
    // Listings of the remote pane wait until released, in the order asked.
    bool holdRemoteListings = false;
    // Copies wait until released.
    bool holdCopies = false;

    void setSession(std::optional<RdSessionSnapshot> session)
    {
        // Stored before it is published, so a listener that calls currentSession() from its
        // handler already gets the new value. The other two setters keep the same order.
        _session = std::move(session);
        _sessions.publish(_session);
    }
    void setTransfer(std::optional<RdFileTransferSnapshot> transfer)
    {
        _transfer = std::move(transfer);
        _transfers.publish(_transfer);
    }
    void setHistory(QList<RdFileTransferSnapshot> history)
    {
        _history = std::move(history);
        _histories.publish(_history);
    }
    int heldListings() const { return int(_heldListings.size()); }
    // Answers the held remote listing at that position with the folder's listing.
    void releaseListing(int index)
    {
        // Any position may be answered, which lets a test deliver replies out of order. Taking one
        // moves the rest up: with three held, releasing 1 makes the old 2 the new 1.
        auto held = _heldListings.takeAt(index);
        // The folder is looked up now and not when it was asked for, so a test may change it in
        // between. It must exist by now, since a missing one throws from here into the test.
        held.second.complete(_listing(remoteFolders, held.first));
    }
    int heldCopies() const { return int(_heldCopies.size()); }
    void releaseCopy(const QString &failure = QString())
    {
        // Answers the oldest held copy, so there must be at least one. With no failure text the
        // copy succeeds; any other text reaches the caller as a StateError.
        auto held = _heldCopies.takeFirst();
        failure.isEmpty() ? held.complete(true) : held.completeError(StateError(failure));
    }

    QCoro::Task<RdDirectoryListing> listLocalDirectory(std::optional<QString> path) override
    {
        co_return _listing(localFolders, path.value_or(QString()));
    }
    QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path) override
    {
        if (!holdRemoteListings) {
            co_return _listing(remoteFolders, path.value_or(QString()));
        }
        Completer<RdDirectoryListing> answer;
        // The queued Completer and the one awaited below stand for the same answer: completing the
        // queued one resumes this call.
        _heldListings.append({path.value_or(QString()), answer});
        co_return co_await answer;
    }
    QCoro::Task<> copyLocalFileToRemote(QString localPath, QString remoteDirectory, QString targetFileName,
                                        bool overwrite) override
    {
        // Noted before any waiting, so a test sees the copy while it is still held.
        copies.append({true, localPath, remoteDirectory, targetFileName, overwrite});
        co_await _copied();
    }
    QCoro::Task<> copyRemoteFileToLocal(QString remotePath, QString localDirectory, QString targetFileName,
                                        bool overwrite) override
    {
        copies.append({false, remotePath, localDirectory, targetFileName, overwrite});
        co_await _copied();
    }
    QCoro::Task<> cancelFileTransfer() override
    {
        ++cancels;
        // The list is emptied before anything is completed, because a resumed caller may start
        // another copy and append to it during the loop. Held listings aren't touched by a cancel.
        for (auto &held : std::exchange(_heldCopies, {})) {
            held.completeError(StateError(QStringLiteral("Remote desktop file transfer cancelled.")));
        }
        co_return;
    }

    std::optional<RdSessionSnapshot> currentSession() const override { return _session; }
    std::optional<RdFileTransferSnapshot> currentFileTransfer() const override { return _transfer; }
    QList<RdFileTransferSnapshot> transferHistory() const override { return _history; }
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const override { return _sessions.stream(); }
    EventStream<std::optional<RdFileTransferSnapshot>> onFileTransferChanged() const override
    {
        return _transfers.stream();
    }
    EventStream<QList<RdFileTransferSnapshot>> onFileTransferHistoryChanged() const override
    {
        return _histories.stream();
    }

private:
    static RdDirectoryListing _listing(const QHash<QString, RdDirectoryListing> &folders, const QString &path)
    {
        if (!folders.contains(path)) {
            throw StateError(QStringLiteral("Directory not found: ") + path);
        }
        return folders.value(path);
    }
    QCoro::Task<> _copied()
    {
        if (holdCopies) {
            Completer<bool> done;
            _heldCopies.append(done);
            co_await done;
        }
    }

    std::optional<RdSessionSnapshot> _session;
    std::optional<RdFileTransferSnapshot> _transfer;
    QList<RdFileTransferSnapshot> _history;
    EventFeed<std::optional<RdSessionSnapshot>> _sessions;
    EventFeed<std::optional<RdFileTransferSnapshot>> _transfers;
    EventFeed<QList<RdFileTransferSnapshot>> _histories;
    QList<QPair<QString, Completer<RdDirectoryListing>>> _heldListings;
    QList<Completer<bool>> _heldCopies;
};
