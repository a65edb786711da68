#pragma once

#include "db/LocalCallHistoryEntry.h"
#include "db/LocalConversation.h"
#include "db/LocalHistoryGap.h"
#include "db/LocalMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

// A live group voice room as the conversation page draws it.
struct HistoryVoiceRoom
{
    QString roomId;
    QString starterUin;
    int participantCount = 0;
    QList<QString> participantUins;
    qint64 updatedAtMs = 0;

    bool operator==(const HistoryVoiceRoom &) const = default;
};

// One group voice event (1 started, 2 joined, 3 left, 4 ended) as the conversation page draws it.
struct HistoryVoiceEvent
{
    QString roomId;
    int kind = 0;
    QString actorUin;
    QString participantUin;
    qint64 atMs = 0;

    bool operator==(const HistoryVoiceEvent &) const = default;
};

enum class DialogHistoryEntryKind : quint8 {
    dateSeparator,
    activeGroupVoiceRoom,
    taskCard,
    groupVoiceHistoryCard,
    callHistoryCard,
    message,
    // In the place of history messages that came without a copy for this device, one for each
    // unbroken run of them.
    withoutCopyNotice,
    // Where a recorded gap of the stored history lies while it is being filled from the server.
    gapLoading,
};

// One row of a conversation's history: its kind and exactly one payload (a day separator carries
// the local midnight that starts its day). Immutable.
class DialogHistoryEntry
{
public:
    using Payload = std::variant<QDateTime, HistoryVoiceRoom, LocalConversation, HistoryVoiceEvent,
                                 LocalCallHistoryEntry, LocalMessage, LocalHistoryGap>;

    DialogHistoryEntry(DialogHistoryEntryKind kind, Payload payload) : _kind(kind), _payload(std::move(payload)) {}

    DialogHistoryEntryKind kind() const { return _kind; }
    template<typename T>
    const T &as() const { return std::get<T>(_payload); }

    // The row identity, stable across redraws: "msg-" and the id for messages, "day-Y-M-D",
    // "room-", "task-", "gvh-" and "call-" keys for the cards; "gap" for the one loading row, which
    // keeps its identity while its gap narrows.
    QString key() const;

private:
    DialogHistoryEntryKind _kind;
    Payload _payload;
};
