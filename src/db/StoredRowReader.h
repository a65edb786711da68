#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "db/LocalMediaEntry.h"
#include "db/LocalMessage.h"

class SqliteStatement;

// Turns the current row of a statement into a stored record, every column found by name.
class StoredRowReader
{
public:
    static LocalConversation conversation(const SqliteStatement &row);
    static LocalMessage message(const SqliteStatement &row, QList<LocalReactionSummary> reactions);
    static LocalContact contact(const SqliteStatement &row);
    static LocalMediaEntry mediaEntry(const SqliteStatement &row);
};
