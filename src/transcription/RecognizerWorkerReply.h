#pragma once

#include "transcription/LocalTranscriptionResult.h"

#include <QByteArray>

#include <exception>

// What the recogniser worker process writes to its standard output: one JSON object holding
// either the result, a transcription failure (code and details) or any other failure's text.
class RecognizerWorkerReply
{
public:
    static QByteArray encodeResult(const LocalTranscriptionResult &result);
    static QByteArray encodeFailure(std::exception_ptr error);

    // The result, or the carried failure thrown again: TranscriptionException for a
    // transcription failure, SpeechRecognizerException for anything else. Throws FormatException
    // when the bytes are no reply.
    static LocalTranscriptionResult decode(const QByteArray &bytes);
};
