#pragma once

#include "chat/GroupVoiceRoom.h"
#include "db/LocalCallHistoryEntry.h"

#include <QString>

// Which calls the history shows; starts at all and is not saved.
enum class CallHistoryFilter { all, incoming, outgoing, missed };

// What the calls history shows of an entry and a live room, and which of them pass the filter and
// the search. The search ignores case and wants every word of the query; a blank query passes all.
namespace CallHistoryRules {

bool passes(const LocalCallHistoryEntry &entry, CallHistoryFilter filter);
// The entry's status in the active language: the call view's texts, an active call read as connected.
QString statusText(const LocalCallHistoryEntry &entry);
// Against the peer's title, the peer's UIN and the status text.
bool matches(const LocalCallHistoryEntry &entry, const QString &query);
// Against the room's title, its conversation id and its room id.
bool matches(const ActiveGroupVoiceRoom &room, const QString &query);

} // namespace CallHistoryRules
