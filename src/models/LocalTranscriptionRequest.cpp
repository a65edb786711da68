#include "models/LocalTranscriptionRequest.h"

#include "platform/JsonFields.h"

QJsonObject LocalTranscriptionRequest::toJson() const
{
    return {{"wavePath", wavePath}, {"modelPaths", modelPaths.toJson()}, {"language", language}};
}

LocalTranscriptionRequest LocalTranscriptionRequest::fromJson(const QJsonObject &json)
{
    return {JsonFields::requiredString(json, QStringLiteral("wavePath")),
            LocalTranscriptionModelPaths::fromJson(JsonFields::requiredObject(json, QStringLiteral("modelPaths"))),
            JsonFields::requiredString(json, QStringLiteral("language"))};
}
