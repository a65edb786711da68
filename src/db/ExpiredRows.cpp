#include "db/ExpiredRows.h"

#include "db/MessageHistoryStore.h"
#include "db/ReadCopyId.h"
#include "db/SqliteConnection.h"

#include <chrono>

namespace ExpiredRows {

void purge(SqliteConnection &db, qint64 nowMs)
{
    db.transaction([&] {
        purgeReadCopies(db, nowMs);
        purgeDeletedMessages(db, nowMs);
    });
}

void purgeReadCopies(SqliteConnection &db, qint64 nowMs)
{
    auto copies = db.query("DELETE FROM e2e_read_copies WHERE read_at < ?1");
    copies->bind(nowMs - std::chrono::milliseconds(ReadCopyId::keptFor).count());
    copies->execute();
}

void purgeDeletedMessages(SqliteConnection &db, qint64 nowMs)
{
    auto deleted = db.query("DELETE FROM deleted_messages WHERE deleted_at < ?1");
    deleted->bind(nowMs - std::chrono::milliseconds(MessageHistoryStore::deletedMessageMemory).count());
    deleted->execute();
}

} // namespace ExpiredRows
