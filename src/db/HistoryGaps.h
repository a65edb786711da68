#pragma once

#include "db/HistoryStretch.h"
#include "db/LocalHistoryGap.h"

#include <QList>

#include <optional>

class SqliteConnection;

// The recorded gaps of the stored history (see LocalHistoryGap), kept inside the transaction of
// the change that opens or narrows them, so that a stop at any step leaves them true. Gaps of one
// conversation never overlap nor touch: a new one merges with its neighbours.
namespace HistoryGaps {

// A message at `seq` is about to be stored above `newestBefore`, the conversation's newest stored
// seq: what lies between is recorded. Nothing for a conversation with nothing stored: what lies
// below its first message is the far end of the history, which pages reach as they always did.
void noteStored(SqliteConnection &db, qint64 conversationId, std::optional<qint64> newestBefore, qint64 seq);
// Records `stretch` as a gap, merged with the gaps it overlaps or touches.
void open(SqliteConnection &db, qint64 conversationId, const HistoryStretch &stretch);
// Whether `seq` lies in a recorded gap.
bool contains(SqliteConnection &db, qint64 conversationId, qint64 seq);
// What of the conversation's gaps lies in `stretch` closes; a gap reaching past it narrows.
void cover(SqliteConnection &db, qint64 conversationId, const HistoryStretch &stretch);

// The conversation's newest gap that reaches into [fromSeq, toSeq], if any.
std::optional<LocalHistoryGap> newestWithin(SqliteConnection &db, qint64 conversationId, qint64 fromSeq, qint64 toSeq);
// Every gap, the most lately opened first, and within one conversation the newest first.
QList<LocalHistoryGap> all(SqliteConnection &db);
// Drops the conversation's gaps: nothing more of its history can be had.
void forget(SqliteConnection &db, qint64 conversationId);

} // namespace HistoryGaps
