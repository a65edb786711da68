#pragma once

#include "db/LocalCallHistoryEntry.h"
#include "ui/conversation/DialogHistoryEntry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A member of a group or channel as the page needs it: its name and role (0 member, 1 admin,
// 2 owner).
struct ConversationMember
{
    QString uin;
    QString displayName;
    int role = 0;
};

// The side data of a conversation page that the chat service offers beside its messages: calls,
// group voice rooms and their events, members and avatar files. The page works without one (no
// cards of those kinds, no member names); the program hands one in where the chat service has
// these operations. Every read may throw; the page keeps what it held.
class ConversationSideSource
{
public:
    virtual ~ConversationSideSource() = default;

    // The account's newest call history entries, at most limit.
    virtual QCoro::Task<QList<LocalCallHistoryEntry>> callHistory(int limit) = 0;
    virtual std::optional<HistoryVoiceRoom> liveVoiceRoom(qint64 conversationId) const = 0;
    virtual QList<HistoryVoiceEvent> voiceHistory(qint64 conversationId) const = 0;
    // Group members for kind 1, channel members for kind 2.
    virtual QCoro::Task<QList<ConversationMember>> members(qint64 conversationId, int kind) = 0;
    virtual std::optional<QString> avatarPathForUin(const QString &uin) const = 0;
};
