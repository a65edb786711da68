#pragma once

#include "platform/TalvoError.h"

struct sqlite3;

// An error reported by SQLite. The text carries the extended result code as "(code N)" so that
// the text form alone still tells a busy file from other failures.
class SqliteException : public TalvoError
{
public:
    SqliteException(int extendedCode, const QString &detail);

    // The error of the last call on this connection.
    static SqliteException fromConnection(sqlite3 *db, int resultCode);

    int extendedCode() const { return _extendedCode; }
    int primaryCode() const { return _extendedCode & 0xff; }

private:
    int _extendedCode;
};
