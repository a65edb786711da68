/*
 * Declares the adapter through which automation scenarios drive a live chat service behind the
 * AutomationServices interface. Operations that take time return tasks to be awaited, current
 * state comes back as optionals, and feeds hand out Subscriptions. The shared chat service is the
 * only state, so nothing read through the adapter is a copy kept from earlier.
 */
#pragma once

#include "automation/AutomationServices.h"

#include <memory>

// Declarations are enough, as this header names both classes only behind a pointer or a reference.
class ChatService;
class RemoteDesktopService;

// The runner's services over a running chat service. Remote desktop file operations fail while
// the chat service runs another remote desktop engine than the program's own.
class ChatAutomationServices final : public AutomationServices
{
public:
    // The pointer must not be null: the methods dereference it without a check.
    explicit ChatAutomationServices(std::shared_ptr<ChatService> chat);

    std::optional<ActiveCallSession> activeCall() const override;
    Subscription onCallStateChanged(Listener<std::optional<ActiveCallSession>> listener) const override;
    QCoro::Task<> addContact(qint64 uin) override;
    // Strings are taken by value because a coroutine keeps its parameters in its frame across
    // awaits, where a reference could outlive the caller's text.
    QCoro::Task<qint64> startPm(qint64 uin, QString title) override;
    QCoro::Task<QString> startVoiceCall(qint64 conversationId) override;
    QCoro::Task<QString> startRemoteDesktop(qint64 conversationId) override;
    QCoro::Task<> acceptCall(QString callId) override;
    QCoro::Task<> hangupCall(QString callId) override;

    std::optional<RdSessionSnapshot> remoteDesktopSnapshot() const override;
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
    std::optional<GroupCallMediaSnapshot> groupMediaSnapshot() const override;

private:
    // For the four file operations; throws StateError when the engine is of another class.
    RemoteDesktopService &_remoteDesktop() const;

    std::shared_ptr<ChatService> _chat;
};
