#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How values are handed to SQL: date-times as epoch milliseconds, and lists as one JSON array
// for json_each (one bound value however long the list).
namespace StoredValues {

inline qint64 toMs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

inline std::optional<qint64> toMs(const std::optional<QDateTime> &time)
{
    return time ? std::optional<qint64>(time->toMSecsSinceEpoch()) : std::nullopt;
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
