#include "models/TransducerModelPaths.h"

#include "platform/JsonFields.h"

using namespace JsonFields;

QJsonObject TransducerModelPaths::toJson() const
{
    QJsonObject json{{"tokens", tokens}, {"encoder", encoder}, {"decoder", decoder}, {"joiner", joiner}};
    putOptional(json, QStringLiteral("bpeModel"), bpeModel);
    return json;
}

TransducerModelPaths TransducerModelPaths::fromJson(const QJsonObject &json)
{
    return {requiredString(json, QStringLiteral("tokens")), requiredString(json, QStringLiteral("encoder")),
            requiredString(json, QStringLiteral("decoder")), requiredString(json, QStringLiteral("joiner")),
            optionalString(json, QStringLiteral("bpeModel"))};
}
