#include "db/SqliteStatement.h"

#include "db/SqliteException.h"
#include "platform/FormatException.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

SqliteStatement::SqliteStatement(sqlite3 *db, const QByteArray &sql)
    : _db(db)
{
    const int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &_statement, nullptr);
    if (rc != SQLITE_OK) {
        throw SqliteException::fromConnection(db, rc);
    }
    const int count = sqlite3_column_count(_statement);
    _columns.reserve(count);
    _names.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The first of two equally named columns wins, as a row map would keep it.
        const QByteArray name(sqlite3_column_name(_statement, i));
        _names.push_back(name);
        if (!_columns.contains(name)) {
            _columns.insert(name, i);
        }
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(_statement);
}

void SqliteStatement::reset()
{
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
    _boundBytes.clear();
}

namespace {

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK) {
        throw SqliteException::fromConnection(db, rc);
    }
}

} // namespace

void SqliteStatement::bindAt(int index, std::nullptr_t)
{
    check(_db, sqlite3_bind_null(_statement, index));
}

void SqliteStatement::bindAt(int index, bool value)
{
    check(_db, sqlite3_bind_int(_statement, index, value ? 1 : 0));
}

void SqliteStatement::bindAt(int index, int value)
{
    check(_db, sqlite3_bind_int(_statement, index, value));
}

void SqliteStatement::bindAt(int index, qint64 value)
{
    check(_db, sqlite3_bind_int64(_statement, index, value));
}

void SqliteStatement::bindAt(int index, double value)
{
    check(_db, sqlite3_bind_double(_statement, index, value));
}

void SqliteStatement::bindAt(int index, const QString &value)
{
    if (value.isNull()) {
        // A null QString is still a text: the empty one.
        check(_db, sqlite3_bind_text(_statement, index, "", 0, SQLITE_STATIC));
        return;
    }
    const QByteArray &utf8 = _boundBytes.emplace_back(value.toUtf8());
    check(_db, sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
}

void SqliteStatement::bindAt(int index, const char *utf8Text)
{
    check(_db, sqlite3_bind_text(_statement, index, utf8Text, -1, SQLITE_TRANSIENT));
}

void SqliteStatement::bindAt(int index, const QByteArray &blob)
{
    const QByteArray &kept = _boundBytes.emplace_back(blob);
    check(_db, sqlite3_bind_blob(_statement, index, kept.constData(), int(kept.size()), SQLITE_STATIC));
}

void SqliteStatement::bindAt(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        bindAt(index, nullptr);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        bindAt(index, value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        bindAt(index, value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            throw FormatException(QStringLiteral("Value %1 does not fit a database integer").arg(unsignedValue));
        }
        bindAt(index, qint64(unsignedValue));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        bindAt(index, value.toDouble());
        return;
    case QMetaType::QString:
        bindAt(index, value.toString());
        return;
    case QMetaType::QByteArray:
        bindAt(index, value.toByteArray());
        return;
    default:
        throw FormatException(QStringLiteral("Cannot store a value of type %1").arg(QString::fromUtf8(value.typeName())));
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw SqliteException::fromConnection(_db, rc);
}

void SqliteStatement::execute()
{
    while (step()) {
    }
}

int SqliteStatement::_column(const char *name) const
{
    // Readers ask for the same names, string literals, in the same order on every row: the name
    // after the last one found, at the same address, is tried first. Hashing each name on each row
    // took longer than reading the rows.
    constexpr std::size_t maxAsked = 64;
    const std::size_t asked = _asked.size();
    std::size_t reused = asked;
    for (std::size_t i = 0; i < asked; ++i) {
        const std::size_t at = (_nextAsked + i) % asked;
        if (_asked[at].first == name) {
            const int column = _asked[at].second;
            if (std::strcmp(name, _names[std::size_t(column)].constData()) == 0) {
                _nextAsked = at + 1;
                return column;
            }
            // The caller's buffer now holds another name.
            reused = at;
            break;
        }
    }
    const auto it = _columns.constFind(QByteArray::fromRawData(name, qsizetype(std::strlen(name))));
    if (it == _columns.constEnd()) {
        throw FormatException(QStringLiteral("The row has no column %1").arg(QString::fromUtf8(name)));
    }
    if (reused < asked) {
        _asked[reused].second = *it;
        _nextAsked = reused + 1;
    } else if (asked < maxAsked) {
        _asked.emplace_back(name, *it);
        _nextAsked = asked + 1;
    }
    return *it;
}

int SqliteStatement::_typeAt(int column) const
{
    return sqlite3_column_type(_statement, column);
}

void SqliteStatement::_wrongType(int column, const char *expected) const
{
    const char *found = "a value of another type";
    switch (_typeAt(column)) {
    case SQLITE_NULL:
        found = "NULL";
        break;
    case SQLITE_INTEGER:
        found = "an integer";
        break;
    case SQLITE_FLOAT:
        found = "a real number";
        break;
    case SQLITE_TEXT:
        found = "text";
        break;
    case SQLITE_BLOB:
        found = "a blob";
        break;
    }
    throw FormatException(QStringLiteral("Column %1 holds %2, expected %3")
                              .arg(QString::fromUtf8(sqlite3_column_name(_statement, column)),
                                   QString::fromUtf8(found), QString::fromUtf8(expected)));
}

qint64 SqliteStatement::integer(const char *name) const
{
    const int column = _column(name);
    if (_typeAt(column) != SQLITE_INTEGER) {
        _wrongType(column, "an integer");
    }
    return sqlite3_column_int64(_statement, column);
}

std::optional<qint64> SqliteStatement::optionalInteger(const char *name) const
{
    const int column = _column(name);
    switch (_typeAt(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(_statement, column);
    default:
        _wrongType(column, "an integer or NULL");
    }
}

qint64 SqliteStatement::integerOr(const char *name, qint64 fallback) const
{
    return optionalInteger(name).value_or(fallback);
}

bool SqliteStatement::flag(const char *name, bool whenNull) const
{
    const int column = _column(name);
    switch (_typeAt(column)) {
    case SQLITE_NULL:
        return whenNull;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(_statement, column) == 1;
    default:
        return false;
    }
}

QString SqliteStatement::text(const char *name) const
{
    const int column = _column(name);
    if (_typeAt(column) != SQLITE_TEXT) {
        _wrongType(column, "text");
    }
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(_statement, column));
}

std::optional<QString> SqliteStatement::optionalText(const char *name) const
{
    const int column = _column(name);
    switch (_typeAt(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT: {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_statement, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(_statement, column));
    }
    default:
        _wrongType(column, "text or NULL");
    }
}

std::optional<QByteArray> SqliteStatement::optionalBlob(const char *name) const
{
    const int column = _column(name);
    switch (_typeAt(column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(_statement, column));
        return QByteArray(data, sqlite3_column_bytes(_statement, column));
    }
    default:
        _wrongType(column, "a blob or NULL");
    }
}


QByteArray SqliteStatement::blob(const char *name) const
{
    const int column = _column(name);
    if (_typeAt(column) != SQLITE_BLOB) {
        _wrongType(column, "a blob");
    }
    const auto *data = static_cast<const char *>(sqlite3_column_blob(_statement, column));
    return QByteArray(data, sqlite3_column_bytes(_statement, column));
}

bool SqliteStatement::holdsBlob(const char *name) const
{
    return _typeAt(_column(name)) == SQLITE_BLOB;
}
