/*
 * Packs the outcome of a recognition into one line of JSON and unpacks it again. The object holds
 * a result, a transcription failure with its code and optional details, or a plain description of
 * another failure. decode returns the first and throws for the others, so a TranscriptionException
 * keeps its type across the pipe while other exceptions arrive as SpeechRecognizerException.
 */
#include "transcription/RecognizerWorkerReply.h"

#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"
#include "transcription/SpeechRecognizerException.h"
#include "transcription/TranscriptionException.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray encode(const QJsonObject &reply)
{
    // Compact JSON holds no raw line breaks, as those inside texts are escaped, so the reply stays
    // on the single line that decode looks for.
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
        // Rethrowing is the way to sort a stored exception by type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const TranscriptionException &e) {
        QJsonObject failure{{"code", e.code()}};
        if (e.details()) {
            failure.insert(QStringLiteral("details"), *e.details());
        }
        return encode({{"transcriptionFailure", failure}});
    } catch (...) {
        return encode({{"failure", describeException(std::current_exception())}});
    }
}

LocalTranscriptionResult RecognizerWorkerReply::decode(const QByteArray &bytes)
{
    // The reply is the last line: the recogniser library may have printed before it.
    QByteArray line;
    // Output such as "loading", a line break, the reply and its line break splits into three
    // parts, the last one empty. Blank parts are skipped, so the reply is what remains in line.
    for (const QByteArray &candidate : bytes.split('\n')) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate.trimmed();
        }
    }
    // When the worker printed nothing, line is empty, fails to parse and ends in the same
    // FormatException.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw FormatException(QStringLiteral("The recogniser worker's reply is not a JSON object."));
    }
    const JsonFieldReader reply(document.object(), QStringLiteral("Recogniser worker reply"));
    if (const auto result = reply.optionalObject(QStringLiteral("result"))) {
        return LocalTranscriptionResult::fromJson(*result);
    }
    if (const auto failure = reply.optionalObject(QStringLiteral("transcriptionFailure"))) {
        const JsonFieldReader read(*failure, QStringLiteral("Transcription failure"));
        throw TranscriptionException(read.requiredString(QStringLiteral("code")),
                                     read.optionalString(QStringLiteral("details")));
    }
    // An object with none of the three keys fails here too, as the required string is missing.
    throw SpeechRecognizerException(reply.requiredString(QStringLiteral("failure")));
}
