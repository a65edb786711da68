/*
 * Turns a recognition result into JSON and back; fromJson requires each key that toJson writes,
 * and an empty text is still written under its key.
 */
#include "transcription/LocalTranscriptionResult.h"

#include "platform/JsonFieldReader.h"

QJsonObject LocalTranscriptionResult::toJson() const
{
    return {{"text", text}, {"engine", engine}, {"language", language}};
}

LocalTranscriptionResult LocalTranscriptionResult::fromJson(const QJsonObject &json)
{
    const JsonFieldReader read(json, QStringLiteral("Transcription result"));
    return {read.requiredString(QStringLiteral("text")), read.requiredString(QStringLiteral("engine")),
            read.requiredString(QStringLiteral("language"))};
}
