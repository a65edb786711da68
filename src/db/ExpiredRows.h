#pragma once

#include <QtGlobal>

class SqliteConnection;

// Rows the database keeps only for a while: the plaintexts of read copies whose messages never
// came to be stored, and the memory of deleted messages. Each goes when a newer row of its kind is
// written and, so that a profile that stays quiet keeps nothing past its time either, whenever
// the database opens.
namespace ExpiredRows {

// Both kinds, in one transaction.
void purge(SqliteConnection &db, qint64 nowMs);
void purgeReadCopies(SqliteConnection &db, qint64 nowMs);
void purgeDeletedMessages(SqliteConnection &db, qint64 nowMs);

} // namespace ExpiredRows
