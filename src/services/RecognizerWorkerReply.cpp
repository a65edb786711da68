#include "services/RecognizerWorkerReply.h"

#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "platform/JsonFields.h"
#include "platform/SpeechRecognizerException.h"
#include "services/TranscriptionException.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray encode(const QJsonObject &reply)
{
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QByteArray RecognizerWorkerReply::encodeResult(const LocalTranscriptionResult &result)
{
    return encode({{"result", result.toJson()}});
}

QByteArray RecognizerWorkerReply::encodeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionException &e) {
        QJsonObject failure{{"code", e.code()}};
        JsonFields::putOptional(failure, QStringLiteral("details"), e.details());
        return encode({{"transcriptionFailure", failure}});
    } catch (...) {
        return encode({{"failure", describeException(std::current_exception())}});
    }
}

LocalTranscriptionResult RecognizerWorkerReply::decode(const QByteArray &bytes)
{
    // The reply is the last line: the recogniser library may have printed before it.
    QByteArray line;
    for (const QByteArray &candidate : bytes.split('\n')) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate.trimmed();
        }
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw FormatException(QStringLiteral("The recogniser worker's reply is not a JSON object."));
    }
    const QJsonObject reply = document.object();
    if (reply.contains(QStringLiteral("result"))) {
        return LocalTranscriptionResult::fromJson(JsonFields::requiredObject(reply, QStringLiteral("result")));
    }
    if (reply.contains(QStringLiteral("transcriptionFailure"))) {
        const QJsonObject failure = JsonFields::requiredObject(reply, QStringLiteral("transcriptionFailure"));
        throw TranscriptionException(JsonFields::requiredString(failure, QStringLiteral("code")),
                                     JsonFields::optionalString(failure, QStringLiteral("details")));
    }
    throw SpeechRecognizerException(JsonFields::requiredString(reply, QStringLiteral("failure")));
}
