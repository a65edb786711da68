#pragma once

#include "chat/ActiveCallSession.h"
#include "chat/GroupVoiceRoom.h"
#include "settings/ContactCallPrivacy.h"
#include "ui/calls/CallHistoryFilter.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One row of the calls history: the summary card of a call that has just ended, the heading of the
// live rooms, a room, or a history entry. Keyed by call id (summary, entry) or room id.
struct CallsHistoryRow
{
    enum class Kind { summary, heading, room, entry };

    Kind kind = Kind::entry;
    QString key;
    QString title;
    QString subtitle;
    // The entry's time; the summary's detail text.
    QString detail;
    int mediaType = 1;
    // The entry's peer; the room's conversation as text.
    QString uin;
    // A room the user is in; an entry whose peer is the user.
    bool own = false;
    // The peer's picture (none for the user's own entries and for rooms).
    QString avatarPath;
    // The user keeps a private note about the entry's peer.
    bool hasNote = false;
    // The room's button: open it, or join it.
    QString action;

    friend bool operator==(const CallsHistoryRow &, const CallsHistoryRow &) = default;
};

// What the history view shows, from the chat service's state and the view's filter and search.
struct CallsHistoryInput
{
    std::optional<ActiveCallSession> session;
    QList<ActiveGroupVoiceRoom> rooms;
    QList<LocalCallHistoryEntry> history;
    CallHistoryFilter filter = CallHistoryFilter::all;
    QString query;
    QString ownUin;
    std::function<ContactCallPrivacy(const QString &uin)> privacyOf;
    std::function<QString(const QString &uin)> avatarPathOf;
    std::function<bool(const QString &uin)> hasNoteOf;
};

namespace CallsHistoryRows {

enum class Empty { none, noCalls, nothingFound };

QList<CallsHistoryRow> build(const CallsHistoryInput &input);
// Whether the view shows a placeholder instead of the list.
Empty emptyState(const CallsHistoryInput &input);
// The entry's time as the history shows it in the active language.
QString timeText(const QDateTime &at);

// The view's own texts in the active language.
QString title();
QString searchHint();
QString filterLabel(CallHistoryFilter filter);
QString emptyTitle(Empty empty);
QString emptyMessage(Empty empty);

} // namespace CallsHistoryRows
