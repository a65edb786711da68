#pragma once

#include <QJsonObject>
#include <QString>

// The text recognised in one media file, the engine that made it and the language it reports.
struct LocalTranscriptionResult
{
    QString text;
    QString engine;
    QString language;

    QJsonObject toJson() const;
    // Throws FormatException on a malformed result.
    static LocalTranscriptionResult fromJson(const QJsonObject &json);

    friend bool operator==(const LocalTranscriptionResult &, const LocalTranscriptionResult &) = default;
};
