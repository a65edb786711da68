#pragma once

#include "transcription/LocalTranscriptionModelPaths.h"

#include <QJsonObject>
#include <QString>

// What the recogniser worker is asked to do: one WAV file, one model, one language.
struct LocalTranscriptionRequest
{
    QString wavePath;
    LocalTranscriptionModelPaths modelPaths;
    QString language;

    QJsonObject toJson() const;
    // Throws FormatException on a malformed request.
    static LocalTranscriptionRequest fromJson(const QJsonObject &json);

    friend bool operator==(const LocalTranscriptionRequest &, const LocalTranscriptionRequest &) = default;
};
