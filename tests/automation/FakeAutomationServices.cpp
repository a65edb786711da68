/*
 * Replaces the application's services in automation tests with scripted answers and a log. Most
 * requests append a line of text to a shared action list and return a value the test set
 * beforehand; they don't move a call or session forward by themselves. A test does that through
 * the setters, which store a state and pass it to the subscribed listeners. File transfers do copy
 * real files, using local folders in place of the remote machine's. No coroutine here awaits
 * anything, so each runs through without a pause.
 */
#include "FakeAutomationServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Registers a listener for later changes; the current state is not delivered. Ids only count up,
// so an old subscription can't remove a newer listener.
template<typename T>
Subscription FakeAutomationServices::_listen(const std::shared_ptr<Listeners<T>> &listeners, Listener<T> listener) const
{
    const int id = _nextListener++;
    listeners->emplace(id, std::move(listener));
    // Holds the listener map weakly, so a subscription that outlives this object finds nothing to
    // erase and does no harm.
    return Subscription([weak = std::weak_ptr(listeners), id] {
        if (const auto held = weak.lock()) {
            held->erase(id);
        }
    });
}

namespace {

template<typename Map, typename T>
void emitTo(const Map &listeners, const T &value)
{
    // Listeners may subscribe or unsubscribe while being called, which would upset a loop over the
    // live map, so the loop runs over a copy. One added meanwhile first hears the next value.
    const auto copy = *listeners;
    for (const auto &[id, listener] : copy) {
        // Skips listeners removed during this round: if listener 1 drops listener 2, the copy
        // still holds 2 but the live map doesn't, so 2 isn't called.
        if (listeners->count(id)) {
            listener(value);
        }
    }
}

} // namespace

void FakeAutomationServices::setCall(std::optional<ActiveCallSession> value)
{
    // Stored before the listeners run, so one that reads the field sees the new state. Setting an
    // equal value notifies them again.
    call = value;
    emitTo(_callListeners, value);
}

void FakeAutomationServices::setRemoteDesktop(std::optional<RdSessionSnapshot> value)
{
    remoteDesktop = value;
    emitTo(_rdListeners, value);
}

// Nothing is stored, so only listeners subscribed at this moment learn of the request. An empty
// optional is passed on like any other value.
void FakeAutomationServices::raiseFileAccessRequest(std::optional<RdFileAccessRequest> request)
{
    emitTo(_fileListeners, request);
}

Subscription FakeAutomationServices::onCallStateChanged(Listener<std::optional<ActiveCallSession>> listener) const
{
    return _listen(_callListeners, std::move(listener));
}

Subscription
FakeAutomationServices::onRemoteDesktopStateChanged(Listener<std::optional<RdSessionSnapshot>> listener) const
{
    return _listen(_rdListeners, std::move(listener));
}

Subscription
FakeAutomationServices::onFileAccessRequestChanged(Listener<std::optional<RdFileAccessRequest>> listener) const
{
    return _listen(_fileListeners, std::move(listener));
}

QCoro::Task<> FakeAutomationServices::addContact(qint64 uin)
{
    actions.append(QStringLiteral("addContact ") + QString::number(uin));
    co_return;
}

QCoro::Task<qint64> FakeAutomationServices::startPm(qint64 uin, QString title)
{
    actions.append(QStringLiteral("startPm ") + QString::number(uin) + QStringLiteral(" ") + title);
    co_return pmConversationId;
}

// Only logs and returns the prepared id, which remote desktop sessions share. The call state stays
// as it was until the test calls setCall().
QCoro::Task<QString> FakeAutomationServices::startVoiceCall(qint64 conversationId)
{
    actions.append(QStringLiteral("startVoiceCall ") + QString::number(conversationId));
    co_return nextCallId;
}

QCoro::Task<QString> FakeAutomationServices::startRemoteDesktop(qint64 conversationId)
{
    actions.append(QStringLiteral("startRemoteDesktop ") + QString::number(conversationId));
    co_return nextCallId;
}

QCoro::Task<> FakeAutomationServices::acceptCall(QString callId)
{
    actions.append(QStringLiteral("acceptCall ") + callId);
    co_return;
}

QCoro::Task<> FakeAutomationServices::hangupCall(QString callId)
{
    actions.append(QStringLiteral("hangupCall ") + callId);
    co_return;
}

QCoro::Task<> FakeAutomationServices::resolveFileAccessRequest(RdFileAccessMode mode)
{
    // Kept as a typed value in a list of its own, not in the action log.
    resolvedModes.append(mode);
    co_return;
}

// The same entries come back for every path; only isRoots tells whether the roots were asked for.
QCoro::Task<RdDirectoryListing> FakeAutomationServices::listLocalDirectory(std::optional<QString> path)
{
    RdDirectoryListing listing;
    listing.isRoots = !path;
    listing.entries = localRoots;
    co_return listing;
}

QCoro::Task<RdDirectoryListing> FakeAutomationServices::listRemoteDirectory(std::optional<QString> path)
{
    RdDirectoryListing listing;
    listing.isRoots = !path;
    if (!path) {
        // A folder that was never set up gives an empty listing, not an error.
        listing.entries = remoteRoots;
    } else if (const auto folder = remoteFolders.find(*path); folder != remoteFolders.end()) {
        listing.entries = folder->second;
    }
    co_return listing;
}

QCoro::Task<> FakeAutomationServices::copyLocalFileToRemote(QString localPath, QString remoteDirectory)
{
    actions.append(QStringLiteral("upload ") + QFileInfo(localPath).fileName() + QStringLiteral(" ") + remoteDirectory);
    // at() throws for a remote directory without a folder on disk, so a test must map it first.
    // With "C:/in" mapped to "/tmp/r", uploading a.txt writes /tmp/r/a.txt and lists it as
    // C:/in/a.txt.
    const QString onDisk = remoteFolderOnDisk.at(remoteDirectory) + u'/' + QFileInfo(localPath).fileName();
    QFile::copy(localPath, onDisk);
    RdFileEntry entry;
    entry.name = QFileInfo(localPath).fileName();
    entry.path = remoteDirectory + u'/' + entry.name;
    // Lets a test have the file arrive on disk while the remote listing doesn't show it.
    if (!hideUploads) {
        remoteFolders[remoteDirectory].append(entry);
    }
    co_return;
}

QCoro::Task<> FakeAutomationServices::copyRemoteFileToLocal(QString localDirectory, QString remotePath)
{
    actions.append(QStringLiteral("download ") + remotePath + QStringLiteral(" ") + localDirectory);
    const QString name = QFileInfo(remotePath).fileName();
    // Cuts off the name and the slash before it: "C:/in/a.txt" has 11 characters, the name 5, so
    // the first 5 remain, "C:/in". That has to be a key of the folder map.
    const QString folder = remotePath.left(remotePath.size() - name.size() - 1);
    QFile::copy(remoteFolderOnDisk.at(folder) + u'/' + name, localDirectory + u'/' + name);
    co_return;
}

QCoro::Task<QList<LocalConversation>> FakeAutomationServices::conversations()
{
    co_return storedConversations;
}

QCoro::Task<> FakeAutomationServices::syncConversationRoster()
{
    actions.append(QStringLiteral("syncConversationRoster"));
    co_return;
}

std::optional<ActiveGroupVoiceRoom> FakeAutomationServices::groupVoiceRoom(qint64 conversationId) const
{
    const auto room = rooms.find(conversationId);
    // Returns a copy, so a caller has to ask again to see later joins.
    return room == rooms.end() ? std::nullopt : std::optional(room->second);
}

QCoro::Task<> FakeAutomationServices::syncGroupVoiceRoom(qint64 conversationId)
{
    actions.append(QStringLiteral("syncGroupVoiceRoom ") + QString::number(conversationId));
    co_return;
}

QCoro::Task<GroupCallRoomResult> FakeAutomationServices::createGroupVoiceRoom(qint64 conversationId)
{
    actions.append(QStringLiteral("createGroupVoiceRoom ") + QString::number(conversationId));
    ActiveGroupVoiceRoom room;
    room.roomId = createdRoom.roomId;
    room.conversationId = conversationId;
    // Comes from the prepared result, not from the participants, of which there is just this role.
    // A test can thus report a room as fuller than its list. An earlier room of the same
    // conversation is replaced.
    room.participantCount = createdRoom.participantCount;
    room.participants.insert(ownUin, GroupVoiceRoomParticipant{ownUin, {}});
    rooms[conversationId] = room;
    co_return createdRoom;
}

bool FakeAutomationServices::isJoined(const ActiveGroupVoiceRoom &room) const
{
    return room.participants.contains(ownUin);
}

QCoro::Task<> FakeAutomationServices::joinGroupVoiceRoom(QString roomId)
{
    actions.append(QStringLiteral("joinGroupVoiceRoom ") + roomId);
    // Rooms are keyed by conversation, so the room id has to be searched for. An unknown id is
    // logged and changes nothing.
    for (auto &[id, room] : rooms) {
        if (room.roomId == roomId) {
            room.participants.insert(ownUin, GroupVoiceRoomParticipant{ownUin, {}});
            // Counted afresh from the list: a room set up with a count of 5 but two other
            // participants has 3 after joining. Joining again doesn't raise it.
            room.participantCount = static_cast<int>(room.participants.size());
        }
    }
    co_return;
}

QCoro::Task<> FakeAutomationServices::ensureGroupVoiceRoomMediaConnected(QString roomId)
{
    actions.append(QStringLiteral("ensureMedia ") + roomId);
    co_return;
}

QCoro::Task<> FakeAutomationServices::endGroupVoiceRoom(QString roomId)
{
    // The room stays in the map, so groupVoiceRoom() still returns it until the test removes it.
    actions.append(QStringLiteral("endGroupVoiceRoom ") + roomId);
    co_return;
}
