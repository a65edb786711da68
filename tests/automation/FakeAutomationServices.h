/*
 * Scripted implementation of AutomationServices that lets a test drive the call, remote desktop,
 * file and group call flows without a network. State getters such as activeCall() hand back the
 * public fields, while changes made during a run go through the setters, which also run the
 * listeners. Work the flows request is logged as plain text in `actions`, in the style
 * "startVoiceCall 42", so a test can compare whole sequences. Listeners live in three separate
 * registries, one per kind of event, with ids drawn from one shared counter member.
 */
#pragma once

#include "automation/AutomationServices.h"

#include <QStringList>

#include <map>
#include <memory>

// Scripted services: the test sets the call, session, room and media values (each change reaches
// the listeners at once), answers what the flows ask for, and reads back what they did.
class FakeAutomationServices final : public AutomationServices
{
public:
    // ---- what the test sets ----
    void setCall(std::optional<ActiveCallSession> call);
    void setRemoteDesktop(std::optional<RdSessionSnapshot> snapshot);
    // No member keeps the request, unlike the call and the session, so a test raises it at the
    // moment it should arrive and checks the answer in resolvedModes.
    void raiseFileAccessRequest(std::optional<RdFileAccessRequest> request);

    // Assigning this field directly changes what activeCall() returns but runs no listener. A test
    // that wants a waiting flow to react has to use setCall() instead.
    std::optional<ActiveCallSession> call;
    std::optional<RdSessionSnapshot> remoteDesktop;
    // Tests rely on these defaults: the call flow tests build their calls with conversation 42 and
    // id "call-1", and expect "startVoiceCall 42" in the log.
    qint64 pmConversationId = 42;
    QString nextCallId = QStringLiteral("call-1");
    QList<RdFileEntry> localRoots;
    QList<RdFileEntry> remoteRoots;
    // Host-side folders by path: what the remote listing of a folder shows.
    std::map<QString, QList<RdFileEntry>> remoteFolders;
    // Where an upload lands on the "host" (a real folder of the test), by remote folder path.
    std::map<QString, QString> remoteFolderOnDisk;
    // Uploads land but the host's listing does not show them.
    bool hideUploads = false;
    QList<LocalConversation> storedConversations;
    std::map<qint64, ActiveGroupVoiceRoom> rooms;
    std::optional<GroupCallMediaSnapshot> media;
    GroupCallRoomResult createdRoom;
    QString ownUin;

    // ---- what the flows did ----
    QStringList actions;
    // Answers in the order they were given, refusals included; the host test reads none, none,
    // full after three requests.
    QList<RdFileAccessMode> resolvedModes;
    int listenerCount() const
    {
        // Sums the three registries, so a test can tell that a finished flow let go of its
        // subscription: three listeners drop to two once the file request one ends.
        return static_cast<int>(_callListeners->size() + _rdListeners->size() + _fileListeners->size());
    }

    std::optional<ActiveCallSession> activeCall() const override { return call; }
    // Const although it registers a listener: the registry sits behind a shared_ptr, whose
    // constness does not extend to the map, and the id counter is mutable.
    Subscription onCallStateChanged(Listener<std::optional<ActiveCallSession>> listener) const override;
    QCoro::Task<> addContact(qint64 uin) override;
    QCoro::Task<qint64> startPm(qint64 uin, QString title) override;
    QCoro::Task<QString> startVoiceCall(qint64 conversationId) override;
    QCoro::Task<QString> startRemoteDesktop(qint64 conversationId) override;
    QCoro::Task<> acceptCall(QString callId) override;
    QCoro::Task<> hangupCall(QString callId) override;

    std::optional<RdSessionSnapshot> remoteDesktopSnapshot() const override { return remoteDesktop; }
    Subscription onRemoteDesktopStateChanged(Listener<std::optional<RdSessionSnapshot>> listener) const override;
    Subscription onFileAccessRequestChanged(Listener<std::optional<RdFileAccessRequest>> listener) const override;
    QCoro::Task<> resolveFileAccessRequest(RdFileAccessMode mode) override;
    QCoro::Task<RdDirectoryListing> listLocalDirectory(std::optional<QString> path) override;
    QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path) override;
    QCoro::Task<> copyLocalFileToRemote(QString localPath, QString remoteDirectory) override;
    QCoro::Task<> copyRemoteFileToLocal(QString localDirectory, QString remotePath) override;

    QCoro::Task<QList<LocalConversation>> conversations() override;
    QCoro::Task<> syncConversationRoster() override;
    std::optional<ActiveGroupVoiceRoom> groupVoiceRoom(qint64 conversationId) const override;
    QCoro::Task<> syncGroupVoiceRoom(qint64 conversationId) override;
    QCoro::Task<GroupCallRoomResult> createGroupVoiceRoom(qint64 conversationId) override;
    bool isJoined(const ActiveGroupVoiceRoom &room) const override;
    QCoro::Task<> joinGroupVoiceRoom(QString roomId) override;
    QCoro::Task<> ensureGroupVoiceRoomMediaConnected(QString roomId) override;
    QCoro::Task<> endGroupVoiceRoom(QString roomId) override;
    std::optional<GroupCallMediaSnapshot> groupMediaSnapshot() const override { return media; }

private:
    // Keyed by id so that one listener can be removed without disturbing the others; iteration
    // follows ascending ids.
    template<typename T>
    using Listeners = std::map<int, Listener<T>>;
    // Takes the shared_ptr rather than the map, which allows a subscription to refer to the
    // registry independently of this object's lifetime.
    template<typename T>
    Subscription _listen(const std::shared_ptr<Listeners<T>> &listeners, Listener<T> listener) const;

    std::shared_ptr<Listeners<std::optional<ActiveCallSession>>> _callListeners =
        std::make_shared<Listeners<std::optional<ActiveCallSession>>>();
    std::shared_ptr<Listeners<std::optional<RdSessionSnapshot>>> _rdListeners =
        std::make_shared<Listeners<std::optional<RdSessionSnapshot>>>();
    std::shared_ptr<Listeners<std::optional<RdFileAccessRequest>>> _fileListeners =
        std::make_shared<Listeners<std::optional<RdFileAccessRequest>>>();
    // Mutable because the subscribing methods are const.
    mutable int _nextListener = 0;
};
