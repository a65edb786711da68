#include "models/LocalTranscriptionResult.h"

#include "platform/JsonFields.h"

QJsonObject LocalTranscriptionResult::toJson() const
{
    return {{"text", text}, {"engine", engine}, {"language", language}};
}

LocalTranscriptionResult LocalTranscriptionResult::fromJson(const QJsonObject &json)
{
    return {JsonFields::requiredString(json, QStringLiteral("text")), JsonFields::requiredString(json, QStringLiteral("engine")),
            JsonFields::requiredString(json, QStringLiteral("language"))};
}
