#pragma once

#include "transcription/MoonshineModelPaths.h"
#include "transcription/TransducerModelPaths.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The model files found in a folder: exactly one of the two families, and the engine label
// stored with every transcript made with them.
struct LocalTranscriptionModelPaths
{
    std::optional<MoonshineModelPaths> moonshine;
    std::optional<TransducerModelPaths> transducer;
    QString engineLabel;

    static LocalTranscriptionModelPaths forTransducer(TransducerModelPaths paths);
    static LocalTranscriptionModelPaths forMoonshine(MoonshineModelPaths paths);

    QJsonObject toJson() const;
    // Throws FormatException unless exactly one family is present.
    static LocalTranscriptionModelPaths fromJson(const QJsonObject &json);

    friend bool operator==(const LocalTranscriptionModelPaths &, const LocalTranscriptionModelPaths &) = default;
};
