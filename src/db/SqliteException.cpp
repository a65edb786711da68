#include "db/SqliteException.h"

#include <sqlite3.h>

SqliteException::SqliteException(int extendedCode, const QString &detail)
    : TalvoError(detail + QStringLiteral(" (code %1)").arg(extendedCode)), _extendedCode(extendedCode)
{
}

SqliteException SqliteException::fromConnection(sqlite3 *db, int resultCode)
{
    const int extended = db ? sqlite3_extended_errcode(db) : resultCode;
    // The connection's code can lag behind the call's when the call failed before touching it.
    const int code = (extended & 0xff) == (resultCode & 0xff) ? extended : resultCode;
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
    return SqliteException(code, QString::fromUtf8(text));
}
