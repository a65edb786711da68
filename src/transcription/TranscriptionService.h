#pragma once

#include "transcription/LocalTranscriptionModelPaths.h"
#include "transcription/LocalTranscriptionRequest.h"
#include "transcription/LocalTranscriptionResult.h"
#include "transcription/ModelArchiveExtractor.h"
#include "transcription/TranscriptionModelStatus.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// On-device transcription of voice notes and videos, and the install of the speech model it needs.
// Holds no state of its own: the model folder on disk is the state. Recognition runs in a separate
// worker process, so that a model that crashes the recogniser library cannot take the program down.
class TranscriptionService
{
public:
    using ProgressCallback = std::function<void(double fraction)>;
    using DirectoryProvider = std::function<QCoro::Task<QString>()>;

    // What the service reaches outside itself. The process-wide instance uses the profile's
    // directories, the published model archive, the system's trust store and the recogniser
    // worker installed beside the program; tests point each of them elsewhere.
    struct Dependencies
    {
        DirectoryProvider dataRoot;
        DirectoryProvider tempRoot;
        QUrl modelArchiveUrl;
        QSslConfiguration tlsConfiguration;
        QString recognizerProgram;
        QStringList recognizerArguments;
        // What a model install may write: the largest file of the archive, and the disk's free space
        // with the reserve kept for the download and the unpacked files.
        ModelArchiveExtractor::Limits modelArchiveLimits;

        static Dependencies defaults();
    };

    static inline const QString defaultModelLabel = QStringLiteral("Russian small Zipformer int8");
    static inline const QString defaultModelArchiveAddress =
        QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"
                       "sherpa-onnx-small-zipformer-ru-2024-09-18.tar.bz2");
    // The worker executable's file name; scripts and packaging install it beside the program.
    static inline const QString recognizerWorkerName = QStringLiteral("talvo-transcriber");

    explicit TranscriptionService(Dependencies dependencies);

    static TranscriptionService &instance();

    // The folder the default model lives in (not created here).
    QCoro::Task<QString> modelDirectory() const;
    QCoro::Task<TranscriptionModelStatus> getDefaultModelStatus() const;

    // Downloads, unpacks, checks and swaps in the default model, reporting progress from 0 to 1.
    // The installed model stays as it was unless the new one is complete. One install at a time per
    // profile: a second one fails with StateError while the first runs. Fails with
    // TranscriptionException, or the network's or file system's own error.
    QCoro::Task<> installDefaultTranscriptionModel(ProgressCallback onProgress);

    // Fails with TranscriptionException, or SpeechRecognizerException when the recogniser is
    // unavailable, rejects the model or stops abnormally.
    QCoro::Task<LocalTranscriptionResult> transcribeMediaFile(QString mediaFile);

private:
    struct InstallWorkspace
    {
        QString root;
        QString extractDirectory;
        QString archiveFile;
    };

    // The model set found directly in a folder, or none when no set is complete.
    static std::optional<LocalTranscriptionModelPaths> _resolveModelPaths(const QString &folder);
    static std::optional<LocalTranscriptionModelPaths> _resolveTransducerModelPaths(const QString &folder);
    static std::optional<LocalTranscriptionModelPaths> _resolveMoonshineModelPaths(const QString &folder);
    static std::optional<QString> _firstExisting(const QString &folder, const QStringList &names);

    QCoro::Task<> _installInto(QString modelDirectory, ProgressCallback onProgress);
    InstallWorkspace _createInstallWorkspace(const QString &modelDirectory) const;
    QCoro::Task<> _extractOnWorker(QString archiveFile, QString extractDirectory) const;
    static void _swapIntoPlace(const QString &modelRoot, const QString &modelDirectory,
                               const InstallWorkspace &workspace);
    static std::optional<QString> _singleChildDirectory(const QString &folder);
    static void _deleteDirectoryIfExists(const QString &folder, bool swallowErrors = false);
    static void _deleteFileIfExists(const QString &file);

    QCoro::Task<QString> _prepareWave16k(QString mediaFile);
    QCoro::Task<QString> _prepareWaveWithFfmpeg(QString mediaFile);
    QCoro::Task<QString> _resolveFfmpegExecutable();
    QCoro::Task<LocalTranscriptionResult> _runLocalTranscription(LocalTranscriptionRequest request);

    Dependencies _dependencies;
};
