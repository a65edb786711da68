// Recognises one WAV file: reads the request (JSON) from standard input, writes the reply (JSON)
// to standard output. Exit code 0 with a result, 1 with a failure.

#include "platform/FormatException.h"
#include "transcription/LocalTranscriptionRequest.h"
#include "transcription/LocalTranscriptionRunner.h"
#include "transcription/RecognizerWorkerReply.h"
#include "transcription/SherpaOnnxLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>

namespace {

LocalTranscriptionRequest readRequest()
{
    QFile input;
    // Wraps the C stream that is already open, so the request can be piped in.
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        throw FormatException(QStringLiteral("Cannot read the request."));
    }
    QJsonParseError error;
    // readAll() returns only at end of input, so whoever starts the worker must close its writing
    // end, or the worker waits here forever.
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw FormatException(QStringLiteral("The request is not a JSON object."));
    }
    return LocalTranscriptionRequest::fromJson(document.object());
}

void writeReply(const QByteArray &reply)
{
    std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Reading, loading and recognising all sit in one try, so an exception from any of them
    // becomes a JSON failure reply with exit code 1.
    try {
        const LocalTranscriptionRequest request = readRequest();
        const SherpaOnnxLibrary library = SherpaOnnxLibrary::load();
        // The result is encoded completely before a byte is written, so a failure up to that point
        // leaves standard output free for the failure reply.
        writeReply(RecognizerWorkerReply::encodeResult(
            LocalTranscriptionRunner::run(library, request, QThread::idealThreadCount())));
        return 0;
    } catch (...) {
        writeReply(RecognizerWorkerReply::encodeFailure(std::current_exception()));
        return 1;
    }
}
