#include "db/HistoryGaps.h"

#include "db/SqliteConnection.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {

LocalHistoryGap gapAt(const SqliteStatement &row)
{
    return LocalHistoryGap{row.integer("conversation_id"), row.integer("from_seq"), row.integer("to_seq")};
}

void insertGap(SqliteConnection &db, qint64 conversationId, qint64 fromSeq, qint64 toSeq, qint64 recordedAt)
{
    auto insert = db.query("INSERT INTO history_gaps (conversation_id, from_seq, to_seq, recorded_at) "
                           "VALUES (?1, ?2, ?3, ?4)");
    insert->bind(conversationId, fromSeq, toSeq, recordedAt);
    insert->execute();
}

} // namespace

namespace HistoryGaps {

void noteStored(SqliteConnection &db, qint64 conversationId, std::optional<qint64> newestBefore, qint64 seq)
{
    if (!newestBefore || seq <= *newestBefore + 1) {
        return;
    }
    open(db, conversationId, HistoryStretch{*newestBefore + 1, seq - 1});
}

void open(SqliteConnection &db, qint64 conversationId, const HistoryStretch &stretch)
{
    if (stretch.fromSeq > stretch.toSeq) {
        return;
    }
    qint64 fromSeq = stretch.fromSeq;
    qint64 toSeq = stretch.toSeq;
    qint64 recordedAt = Clock::instance().nowMs();
    // A gap already recorded that overlaps or touches the new one becomes part of it.
    auto touching = db.query("SELECT * FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?3 + 1 "
                             "AND to_seq >= ?2 - 1");
    touching->bind(conversationId, fromSeq, toSeq);
    QList<LocalHistoryGap> merged;
    while (touching->step()) {
        merged.append(gapAt(*touching));
    }
    touching->reset();
    for (const LocalHistoryGap &gap : merged) {
        fromSeq = std::min(fromSeq, gap.fromSeq);
        toSeq = std::max(toSeq, gap.toSeq);
    }
    auto drop = db.query("DELETE FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?3 + 1 "
                         "AND to_seq >= ?2 - 1");
    drop->bind(conversationId, stretch.fromSeq, stretch.toSeq);
    drop->execute();
    insertGap(db, conversationId, fromSeq, toSeq, recordedAt);
}

bool contains(SqliteConnection &db, qint64 conversationId, qint64 seq)
{
    auto row = db.query("SELECT 1 FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?2 AND to_seq >= ?2");
    row->bind(conversationId, seq);
    return row->step();
}

void cover(SqliteConnection &db, qint64 conversationId, const HistoryStretch &stretch)
{
    if (stretch.fromSeq > stretch.toSeq) {
        return;
    }
    auto within = db.query("SELECT * FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?3 AND to_seq >= ?2");
    within->bind(conversationId, stretch.fromSeq, stretch.toSeq);
    QList<std::pair<LocalHistoryGap, qint64>> reached;
    while (within->step()) {
        reached.append({gapAt(*within), within->integer("recorded_at")});
    }
    within->reset();
    if (reached.isEmpty()) {
        return;
    }
    auto drop = db.query("DELETE FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?3 AND to_seq >= ?2");
    drop->bind(conversationId, stretch.fromSeq, stretch.toSeq);
    drop->execute();
    // What of a gap lies outside the stretch stays open, as it was recorded.
    for (const auto &[gap, recordedAt] : reached) {
        if (gap.fromSeq < stretch.fromSeq) {
            insertGap(db, conversationId, gap.fromSeq, stretch.fromSeq - 1, recordedAt);
        }
        if (gap.toSeq > stretch.toSeq) {
            insertGap(db, conversationId, stretch.toSeq + 1, gap.toSeq, recordedAt);
        }
    }
}

std::optional<LocalHistoryGap> newestWithin(SqliteConnection &db, qint64 conversationId, qint64 fromSeq, qint64 toSeq)
{
    auto row = db.query("SELECT * FROM history_gaps WHERE conversation_id = ?1 AND from_seq <= ?3 AND to_seq >= ?2 "
                        "ORDER BY to_seq DESC LIMIT 1");
    row->bind(conversationId, fromSeq, toSeq);
    if (!row->step()) {
        return std::nullopt;
    }
    return gapAt(*row);
}

QList<LocalHistoryGap> all(SqliteConnection &db)
{
    auto rows = db.query("SELECT * FROM history_gaps ORDER BY recorded_at DESC, conversation_id, to_seq DESC");
    QList<LocalHistoryGap> gaps;
    while (rows->step()) {
        gaps.append(gapAt(*rows));
    }
    return gaps;
}

void forget(SqliteConnection &db, qint64 conversationId)
{
    auto drop = db.query("DELETE FROM history_gaps WHERE conversation_id = ?1");
    drop->bind(conversationId);
    drop->execute();
}

} // namespace HistoryGaps
