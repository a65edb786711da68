/*
 * Recognises one WAV file in a single pass: it reads the samples, builds a recogniser from the
 * model paths, feeds the whole wave to one stream, decodes it and copies the texts out. Each
 * library object has an owner that frees it, also when a later step throws. Locals are destroyed
 * in reverse order, so the result goes before the stream and the stream before the recogniser.
 */
#include "transcription/LocalTranscriptionRunner.h"

#include "platform/FileSystemException.h"
#include "transcription/OfflineRecognizerConfig.h"
#include "transcription/SherpaOnnxLibrary.h"
#include "transcription/SpeechRecognizerException.h"
#include "transcription/TranscriptionException.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Frees a library object with the library's own function when it goes out of scope.
template<typename T, typename Fn>
auto owned(const T *object, Fn destroy)
{
    auto deleter = [destroy](const T *p) {
        if (p) {
            destroy(p);
        }
    };
    return std::unique_ptr<const T, decltype(deleter)>(object, deleter);
}

} // namespace

LocalTranscriptionResult LocalTranscriptionRunner::run(const SherpaOnnxLibrary &library,
                                                       const LocalTranscriptionRequest &request, int processorCount)
{
    if (!QFileInfo(request.wavePath).isFile()) {
        throw FileSystemException(QStringLiteral("WAV file not found"), request.wavePath);
    }
    const QByteArray wavePath = QFile::encodeName(request.wavePath);
    const auto wave = owned(library.readWave(wavePath.constData()), library.freeWave);
    if (!wave || !wave->samples || wave->num_samples <= 0 || wave->sample_rate <= 0) {
        throw TranscriptionException(TranscriptionException::audioDecodeFailed);
    }

    // The configuration owns the texts that the C structure points to, so it is a named local that
    // outlives the creation call.
    const OfflineRecognizerConfig config(request.modelPaths, processorCount);
    const auto recognizer = owned(library.createOfflineRecognizer(&config.get()), library.destroyOfflineRecognizer);
    if (!recognizer) {
        throw SpeechRecognizerException(QStringLiteral("The speech recogniser rejected the model files."));
    }
    const auto stream = owned(library.createOfflineStream(recognizer.get()), library.destroyOfflineStream);
    if (!stream) {
        throw SpeechRecognizerException(QStringLiteral("The speech recogniser could not start decoding."));
    }
    // A blank language sets no option and leaves the recogniser to its model's own behaviour.
    const QString language = request.language.trimmed();
    if (!language.isEmpty()) {
        library.offlineStreamSetOption(stream.get(), "language", language.toUtf8().constData());
    }
    library.acceptWaveformOffline(stream.get(), wave->sample_rate, wave->samples, wave->num_samples);
    library.decodeOfflineStream(recognizer.get(), stream.get());

    const auto result = owned(library.getOfflineStreamResult(stream.get()), library.destroyOfflineRecognizerResult);
    if (!result) {
        throw SpeechRecognizerException(QStringLiteral("The speech recogniser gave no result."));
    }
    // Both texts are copied into QString here, because the library's result is freed on return. A
    // null text becomes an empty transcript, not an error.
    const QString text = QString::fromUtf8(result->text ? result->text : "").trimmed();
    const QString reported = QString::fromUtf8(result->lang ? result->lang : "").trimmed();
    // The engine is the label from the request, not something the library reports. A blank
    // reported language becomes "ru".
    return {text, request.modelPaths.engineLabel, reported.isEmpty() ? QStringLiteral("ru") : reported};
}
