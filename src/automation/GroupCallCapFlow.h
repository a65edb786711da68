#pragma once

#include "automation/AutomationFlowContext.h"

#include <QCoroTask>

#include <functional>

// The group voice room: every expected role meets in one room of a shared group conversation, found
// by its title; the host role creates the room (or joins one already live) and ends it for everybody
// once its own media sees every expected role. The others report success as soon as their own media
// sees everybody, and stay in the room until it ends.
class GroupCallCapFlow
{
public:
    static constexpr std::chrono::milliseconds waitTimeout{240'000};

    explicit GroupCallCapFlow(AutomationFlowContext context) : _context(context) {}

    QCoro::Task<> run();

    // The first stored group conversation whose trimmed title is `title` exactly.
    static std::optional<LocalConversation> findGroup(const QList<LocalConversation> &conversations,
                                                      const QString &title);

private:
    using RoomCondition = std::function<bool(const ActiveGroupVoiceRoom &)>;
    using KnownRoomCondition = std::function<bool(const std::optional<ActiveGroupVoiceRoom> &)>;

    QCoro::Task<qint64> _waitForConversation(QString title);
    QCoro::Task<ActiveGroupVoiceRoom> _ensureGroupRoom(qint64 conversationId);
    QCoro::Task<ActiveGroupVoiceRoom> _waitForGroupRoom(qint64 conversationId, QString what, RoomCondition condition,
                                                        bool syncEveryPoll = false);
    QCoro::Task<std::optional<ActiveGroupVoiceRoom>> _waitForKnownRoom(qint64 conversationId, QString what,
                                                                       KnownRoomCondition condition,
                                                                       bool syncEveryPoll);
    QCoro::Task<GroupCallMediaSnapshot> _waitForGroupMedia(QString roomId);
    QCoro::Task<> _stayUntilRoomEnds(qint64 conversationId, QString roomId);
    [[noreturn]] void _timedOut(const QString &what) const;

    AutomationFlowContext _context;
};
