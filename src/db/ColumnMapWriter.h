#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class SqliteConnection;

// Writes a row given as a map from column name to value. Column names become part of the SQL
// text, so each must be one of the table's known columns; values are always bound.
class ColumnMapWriter
{
public:
    ColumnMapWriter(const char *table, const QSet<QString> &columns) : _table(table), _columns(columns) {}

    // A plain insert of every column of the map.
    void insert(SqliteConnection &db, const QVariantMap &row) const;
    // Updates the row whose key column holds `key` with every column of the map.
    void update(SqliteConnection &db, const QVariantMap &values, const char *keyColumn, const QVariant &key) const;

    // The row's integer value of `column`; a missing or non-integer value is a format error.
    static qint64 integerKey(const QVariantMap &row, const QString &column);
    // The row's non-null value of `column`, as text.
    static QString textKey(const QVariantMap &row, const QString &column);

private:
    void _checkColumns(const QVariantMap &row) const;

    const char *_table;
    const QSet<QString> &_columns;
};
