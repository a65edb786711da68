/*
 * Converts the model's file paths to and from one flat JSON object; both directions use the same
 * key names, so a key renamed in one must be renamed in the other.
 */
#include "transcription/TransducerModelPaths.h"

#include "platform/JsonFieldReader.h"

QJsonObject TransducerModelPaths::toJson() const
{
    QJsonObject json{{"tokens", tokens}, {"encoder", encoder}, {"decoder", decoder}, {"joiner", joiner}};
    // Without a value the key is left out rather than written as null.
    if (bpeModel) {
        json.insert(QStringLiteral("bpeModel"), *bpeModel);
    }
    return json;
}

TransducerModelPaths TransducerModelPaths::fromJson(const QJsonObject &json)
{
    const JsonFieldReader read(json, QStringLiteral("Transducer model paths"));
    return {read.requiredString(QStringLiteral("tokens")), read.requiredString(QStringLiteral("encoder")),
            read.requiredString(QStringLiteral("decoder")), read.requiredString(QStringLiteral("joiner")),
            read.optionalString(QStringLiteral("bpeModel"))};
}
