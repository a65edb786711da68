#include "db/ColumnMapWriter.h"

#include "db/SqliteConnection.h"
#include "platform/FormatException.h"

#include <limits>

void ColumnMapWriter::_checkColumns(const QVariantMap &row) const
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (!_columns.contains(it.key())) {
            throw FormatException(QStringLiteral("Table %1 has no column %2").arg(QString::fromUtf8(_table), it.key()));
        }
    }
}

void ColumnMapWriter::insert(SqliteConnection &db, const QVariantMap &row) const
{
    _checkColumns(row);
    QByteArray sql = QByteArray("INSERT INTO ") + _table + " (";
    QByteArray placeholders;
    int index = 0;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it, ++index) {
        if (index > 0) {
            sql += ", ";
            placeholders += ", ";
        }
        sql += it.key().toUtf8();
        placeholders += '?' + QByteArray::number(index + 1);
    }
    sql += ") VALUES (" + placeholders + ')';
    auto statement = db.query(sql);
    index = 1;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        statement->bindAt(index++, it.value());
    }
    statement->execute();
}

void ColumnMapWriter::update(SqliteConnection &db, const QVariantMap &values, const char *keyColumn,
                             const QVariant &key) const
{
    _checkColumns(values);
    if (values.isEmpty()) {
        return;
    }
    QByteArray sql = QByteArray("UPDATE ") + _table + " SET ";
    int index = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++index) {
        if (index > 0) {
            sql += ", ";
        }
        sql += it.key().toUtf8() + " = ?" + QByteArray::number(index + 1);
    }
    sql += QByteArray(" WHERE ") + keyColumn + " = ?" + QByteArray::number(index + 1);
    auto statement = db.query(sql);
    index = 1;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        statement->bindAt(index++, it.value());
    }
    statement->bindAt(index, key);
    statement->execute();
}

qint64 ColumnMapWriter::integerKey(const QVariantMap &row, const QString &column)
{
    const QVariant value = row.value(column);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() <= qulonglong(std::numeric_limits<qint64>::max())) {
            return qint64(value.toULongLong());
        }
        break;
    default:
        break;
    }
    throw FormatException(QStringLiteral("The row has no integer %1").arg(column));
}

QString ColumnMapWriter::textKey(const QVariantMap &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (!value.isValid() || value.isNull()) {
        throw FormatException(QStringLiteral("The row has no %1").arg(column));
    }
    return value.toString();
}
