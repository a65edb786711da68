#include "models/MoonshineModelPaths.h"

#include "platform/FormatException.h"
#include "platform/JsonFields.h"

using namespace JsonFields;

QJsonObject MoonshineModelPaths::toJson() const
{
    QJsonObject json{{"tokens", tokens}, {"encoder", encoder}};
    putOptional(json, QStringLiteral("preprocessor"), preprocessor);
    putOptional(json, QStringLiteral("uncachedDecoder"), uncachedDecoder);
    putOptional(json, QStringLiteral("cachedDecoder"), cachedDecoder);
    putOptional(json, QStringLiteral("mergedDecoder"), mergedDecoder);
    return json;
}

MoonshineModelPaths MoonshineModelPaths::fromJson(const QJsonObject &json)
{
    MoonshineModelPaths paths{requiredString(json, QStringLiteral("tokens")),
                              optionalString(json, QStringLiteral("preprocessor")),
                              requiredString(json, QStringLiteral("encoder")),
                              optionalString(json, QStringLiteral("uncachedDecoder")),
                              optionalString(json, QStringLiteral("cachedDecoder")),
                              optionalString(json, QStringLiteral("mergedDecoder"))};
    const bool split = paths.preprocessor && paths.uncachedDecoder && paths.cachedDecoder;
    if (!paths.mergedDecoder && !split) {
        throw FormatException(QStringLiteral("A Moonshine model needs a merged decoder or a preprocessor with both split decoders."));
    }
    return paths;
}
