#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The files of a Moonshine speech model, as full paths: either the merged decoder, or the
// preprocessor with the uncached and cached decoders.
struct MoonshineModelPaths
{
    QString tokens;
    std::optional<QString> preprocessor;
    QString encoder;
    std::optional<QString> uncachedDecoder;
    std::optional<QString> cachedDecoder;
    std::optional<QString> mergedDecoder;

    QJsonObject toJson() const;
    // Throws FormatException when a required path is missing.
    static MoonshineModelPaths fromJson(const QJsonObject &json);

    friend bool operator==(const MoonshineModelPaths &, const MoonshineModelPaths &) = default;
};
