/*
 * Carries the file paths of a Moonshine model to and from JSON. Paths that are not set are left
 * out of the object, and fromJson accepts a set only when one of the two decoder layouts is
 * complete.
 */
#include "transcription/MoonshineModelPaths.h"

#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"

QJsonObject MoonshineModelPaths::toJson() const
{
    QJsonObject json{{"tokens", tokens}, {"encoder", encoder}};
    const auto putOptional = [&json](const char *key, const std::optional<QString> &value) {
        if (value) {
            json.insert(QLatin1String(key), *value);
        }
    };
    putOptional("preprocessor", preprocessor);
    putOptional("uncachedDecoder", uncachedDecoder);
    putOptional("cachedDecoder", cachedDecoder);
    putOptional("mergedDecoder", mergedDecoder);
    return json;
}

MoonshineModelPaths MoonshineModelPaths::fromJson(const QJsonObject &json)
{
    const JsonFieldReader read(json, QStringLiteral("Moonshine model paths"));
    // The values are positional and must follow the field order of the struct; most are optional
    // strings, so a swap would still compile.
    MoonshineModelPaths paths{
        read.requiredString(QStringLiteral("tokens")),        read.optionalString(QStringLiteral("preprocessor")),
        read.requiredString(QStringLiteral("encoder")),       read.optionalString(QStringLiteral("uncachedDecoder")),
        read.optionalString(QStringLiteral("cachedDecoder")), read.optionalString(QStringLiteral("mergedDecoder"))};
    // All three parts are needed: a preprocessor and a cached decoder alone give false, and
    // without a merged decoder the set is refused. A set with both layouts passes.
    const bool split = paths.preprocessor && paths.uncachedDecoder && paths.cachedDecoder;
    if (!paths.mergedDecoder && !split) {
        throw FormatException(
            QStringLiteral("A Moonshine model needs a merged decoder or a preprocessor with both split decoders."));
    }
    return paths;
}
