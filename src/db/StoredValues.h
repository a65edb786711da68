#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How values are written to and read from the database: times as epoch milliseconds read back
// as local date-times, and lists handed to SQL as one JSON array for json_each.
namespace StoredValues {

inline qint64 toMs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

inline std::optional<qint64> toMs(const std::optional<QDateTime> &time)
{
    return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
}

inline QDateTime dateTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

inline std::optional<QDateTime> dateTime(const std::optional<qint64> &ms)
{
    return ms ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*ms)) : std::nullopt;
}

inline QString jsonList(const QStringList &values)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

inline QString jsonList(const QList<qint64> &values)
{
    // Written by hand: every digit of a 64-bit id must survive.
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            json += QLatin1Char(',');
        }
        json += QString::number(values[i]);
    }
    return json + QLatin1Char(']');
}

} // namespace StoredValues
