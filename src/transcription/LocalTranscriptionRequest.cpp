/*
 * Turns a transcription request into JSON and back under the same three keys; the model paths are
 * nested and checked by their own fromJson, so a request naming two model families fails there.
 */
#include "transcription/LocalTranscriptionRequest.h"

#include "platform/JsonFieldReader.h"

QJsonObject LocalTranscriptionRequest::toJson() const
{
    return {{"wavePath", wavePath}, {"modelPaths", modelPaths.toJson()}, {"language", language}};
}

LocalTranscriptionRequest LocalTranscriptionRequest::fromJson(const QJsonObject &json)
{
    const JsonFieldReader read(json, QStringLiteral("Transcription request"));
    return {read.requiredString(QStringLiteral("wavePath")),
            LocalTranscriptionModelPaths::fromJson(read.requiredObject(QStringLiteral("modelPaths"))),
            read.requiredString(QStringLiteral("language"))};
}
