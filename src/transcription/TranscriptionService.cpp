/*
 * Installs the default speech model and turns media files into text with it. An install takes a
 * lock, downloads and unpacks an archive in a workspace beside the model folder, checks the files,
 * and swaps them in by renaming. A transcription finds the model files, has ffmpeg convert input
 * that is not WAV, and passes a JSON request to a separate recogniser process whose standard
 * output holds the reply. Installing, status and transcribing share one notion of a usable model:
 * the set of files that _resolveModelPaths accepts.
 */
#include "transcription/TranscriptionService.h"

#include "net/PlatformTrust.h"
#include "platform/AsyncTask.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "settings/StoragePaths.h"
#include "transcription/ModelArchiveDownloader.h"
#include "transcription/ModelArchiveExtractor.h"
#include "transcription/RecognizerWorkerReply.h"
#include "transcription/SpeechRecognizerException.h"
#include "transcription/TranscriptionException.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Last part of the model folder's path. The names of the lock and of the install workspaces are
// built from it too, so a change leaves an installed model and any leftovers unseen.
const QString modelFolderName = QStringLiteral("zipformer-ru-small-int8");
const QString transcriptionLanguage = QStringLiteral("ru");

#ifdef Q_OS_WIN
const QString converterName = QStringLiteral("ffmpeg.exe");
#else
const QString converterName = QStringLiteral("ffmpeg");
#endif

// What the converter may read: local files only, in the demuxers of the containers that voice and
// video notes come in (WAV, Ogg with Opus or Vorbis, MP3, ADTS AAC, MP4/M4A/MOV, WebM/Matroska, FLAC).
const QString allowedProtocols = QStringLiteral("file");
const QString allowedContainers = QStringLiteral("wav,ogg,mp3,aac,mov,matroska,flac");

// In each of these lists the order is the preference: _firstExisting takes the first name present.
// For the transducer, the int8 file wins when both variants are there.
const QStringList tokensNames{QStringLiteral("tokens.txt"), QStringLiteral("tokens")};
const QStringList transducerEncoderNames{QStringLiteral("encoder.int8.onnx"), QStringLiteral("encoder.onnx")};
const QStringList transducerDecoderNames{QStringLiteral("decoder.int8.onnx"), QStringLiteral("decoder.onnx")};
const QStringList transducerJoinerNames{QStringLiteral("joiner.int8.onnx"), QStringLiteral("joiner.onnx")};
const QStringList bpeModelNames{QStringLiteral("bpe.model")};
const QStringList moonshineEncoderNames{QStringLiteral("encoder.onnx"), QStringLiteral("encode.onnx"),
                                        QStringLiteral("encode.int8.onnx")};
// decoder.onnx is also a transducer name, which is why _resolveModelPaths has to try the
// transducer first.
const QStringList moonshineMergedDecoderNames{QStringLiteral("merged_decoder.onnx"),
                                              QStringLiteral("merged-decoder.onnx"), QStringLiteral("decoder.onnx")};
const QStringList moonshinePreprocessorNames{QStringLiteral("preprocessor.onnx"), QStringLiteral("preprocess.onnx")};
const QStringList moonshineUncachedDecoderNames{
    QStringLiteral("uncached_decoder.onnx"), QStringLiteral("uncached-decoder.onnx"),
    QStringLiteral("uncached_decode.onnx"), QStringLiteral("uncached_decode.int8.onnx")};
const QStringList moonshineCachedDecoderNames{
    QStringLiteral("cached_decoder.onnx"), QStringLiteral("cached-decoder.onnx"), QStringLiteral("cached_decode.onnx"),
    QStringLiteral("cached_decode.int8.onnx")};

QString trimmedText(const QByteArray &bytes)
{
    // Child processes write in the system's encoding, so the bytes are not read as UTF-8.
    return QString::fromLocal8Bit(bytes).trimmed();
}

// Turns empty text into absent details, so that the exception's text is the bare code and not the
// code followed by a colon and nothing.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The last lines a failing child wrote, for the failure text; a whole log would drown it.
QString tailOf(const QByteArray &standardError)
{
    const QString text = trimmedText(standardError);
    // Text of 1000 characters becomes three dots and its last 600; text of exactly 600 is kept
    // whole.
    return text.size() > 600 ? QStringLiteral("...") + text.right(600) : text;
}

// The clock counts milliseconds, so the result moves in steps of 1000 and two calls within a
// millisecond return the same value. Callers that need a unique name add something of their own: a
// random number for workspaces, a counting loop for audio files.
qint64 nowMicros()
{
    return Clock::instance().nowMs() * 1000;
}

} // namespace

TranscriptionService::Dependencies TranscriptionService::Dependencies::defaults()
{
    // Without an application object the folder is empty, and the worker's path becomes relative to
    // the current directory.
    const QString programFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // The values are positional, so their order must match the member order of Dependencies. The
    // empty braces are the recogniser's argument list.
    return {&StoragePaths::appDataRootDirectory,
            &StoragePaths::appTempRootDirectory,
            QUrl(defaultModelArchiveAddress),
            PlatformTrust::clientConfiguration(),
            QDir(programFolder).filePath(recognizerWorkerName),
            {},
            ModelArchiveExtractor::Limits()};
}

TranscriptionService::TranscriptionService(Dependencies dependencies) : _dependencies(std::move(dependencies)) {}

// Built on the first call and kept from then on. The application object must exist before that
// call, since the worker's path is worked out only once.
TranscriptionService &TranscriptionService::instance()
{
    static TranscriptionService service(Dependencies::defaults());
    return service;
}

// Only computes the path; the folder may not exist yet.
QCoro::Task<QString> TranscriptionService::modelDirectory() const
{
    const QString dataRoot = co_await _dependencies.dataRoot();
    co_return QDir(dataRoot).filePath(QStringLiteral("transcription-models/") + modelFolderName);
}

// Looks at the disk on each call, so it reflects an install or a deletion made since the last one.
// It tests that the files are present, not that the recogniser can load them.
QCoro::Task<TranscriptionModelStatus> TranscriptionService::getDefaultModelStatus() const
{
    const QString folder = co_await modelDirectory();
    co_return TranscriptionModelStatus{_resolveModelPaths(folder).has_value(), defaultModelLabel};
}

// --- Model files ----------------------------------------------------------------------------------

std::optional<LocalTranscriptionModelPaths> TranscriptionService::_resolveModelPaths(const QString &folder)
{
    // The order matters because the file names overlap. A folder with tokens.txt, encoder.onnx,
    // decoder.onnx and joiner.onnx would also pass as Moonshine with a merged decoder; only the
    // joiner tells the two apart.
    if (auto transducer = _resolveTransducerModelPaths(folder)) {
        return transducer;
    }
    return _resolveMoonshineModelPaths(folder);
}

std::optional<LocalTranscriptionModelPaths> TranscriptionService::_resolveTransducerModelPaths(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    const auto tokens = _firstExisting(folder, tokensNames);
    const auto encoder = _firstExisting(folder, transducerEncoderNames);
    const auto decoder = _firstExisting(folder, transducerDecoderNames);
    const auto joiner = _firstExisting(folder, transducerJoinerNames);
    if (!tokens || !encoder || !decoder || !joiner) {
        return std::nullopt;
    }
    // The BPE model is optional: when it is absent, an empty optional is passed on and the model
    // still counts as complete.
    return LocalTranscriptionModelPaths::forTransducer(
        {*tokens, *encoder, *decoder, *joiner, _firstExisting(folder, bpeModelNames)});
}

std::optional<LocalTranscriptionModelPaths> TranscriptionService::_resolveMoonshineModelPaths(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    const auto tokens = _firstExisting(folder, tokensNames);
    const auto encoder = _firstExisting(folder, moonshineEncoderNames);
    if (!tokens || !encoder) {
        return std::nullopt;
    }
    // Moonshine comes in two layouts. A merged decoder needs only tokens and encoder beside it,
    // and wins if both layouts are present; otherwise the preprocessor and both separate decoders
    // are required. The slots of the layout not used stay empty.
    if (const auto merged = _firstExisting(folder, moonshineMergedDecoderNames)) {
        return LocalTranscriptionModelPaths::forMoonshine(
            {*tokens, std::nullopt, *encoder, std::nullopt, std::nullopt, *merged});
    }
    const auto preprocessor = _firstExisting(folder, moonshinePreprocessorNames);
    const auto uncached = _firstExisting(folder, moonshineUncachedDecoderNames);
    const auto cached = _firstExisting(folder, moonshineCachedDecoderNames);
    if (!preprocessor || !uncached || !cached) {
        return std::nullopt;
    }
    return LocalTranscriptionModelPaths::forMoonshine(
        {*tokens, preprocessor, *encoder, uncached, cached, std::nullopt});
}

// Follows the order of the names, not of the folder. A directory that bears one of the names does
// not count.
std::optional<QString> TranscriptionService::_firstExisting(const QString &folder, const QStringList &names)
{
    const QDir dir(folder);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return std::nullopt;
}

// --- Model install --------------------------------------------------------------------------------

QCoro::Task<> TranscriptionService::installDefaultTranscriptionModel(ProgressCallback onProgress)
{
    const QString target = co_await modelDirectory();
    // The parent must exist before the lock is tried, because the lock file is created in it.
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), parent);
    }
    // Each install sweeps away the workspaces of interrupted ones, so two running at once would
    // delete each other's files: the lock keeps it to one per profile, across processes too.
    // A lock left by a process that died is taken over; a long download never makes it stale.
    QLockFile lock(target + QStringLiteral(".install.lock"));
    lock.setStaleLockTime(0);
    // A timeout of zero means no waiting: a second install fails at once.
    if (!lock.tryLock(0)) {
        throw StateError(QStringLiteral("The speech model is already being installed."));
    }
    // The lock lives in this coroutine's frame, so it stays held while the install is suspended
    // and is released when the install ends, by success or by exception.
    co_await _installInto(target, std::move(onProgress));
}

// The parameters are taken by value because a coroutine outlives the call that starts it, and a
// reference could dangle after the first suspension. A failure is stored instead of leaving at
// once, so that the workspace is removed on both paths and the outcome is decided afterwards.
QCoro::Task<> TranscriptionService::_installInto(QString modelDirectory, ProgressCallback onProgress)
{
    const InstallWorkspace workspace = _createInstallWorkspace(modelDirectory);
    std::exception_ptr failure;
    bool swapped = false;
    try {
        // The download is the first three quarters of the install.
        const ModelArchiveDownloader::ProgressCallback onDownloadProgress = [&onProgress](double fraction) {
            // Half of the download, 0.5, is reported as 0.375. The callback is captured by
            // reference, which holds because the download is awaited while this frame is alive.
            onProgress(fraction * 0.75);
        };
        co_await ModelArchiveDownloader::downloadFile(onDownloadProgress, workspace.archiveFile,
                                                      _dependencies.modelArchiveUrl, _dependencies.tlsConfiguration,
                                                      _dependencies.modelArchiveLimits.disk);
        co_await _extractOnWorker(workspace.archiveFile, workspace.extractDirectory);
        onProgress(0.9);
        // An archive may wrap its files in one top folder or hold them directly. With
        // extract/model/tokens.txt the root is extract/model; with extract/tokens.txt it is the
        // extract folder itself.
        const QString modelRoot =
            _singleChildDirectory(workspace.extractDirectory).value_or(workspace.extractDirectory);
        // Checked before the swap, so an archive without a complete model leaves the installed one
        // untouched.
        if (!_resolveModelPaths(modelRoot)) {
            throw TranscriptionException(TranscriptionException::modelInvalid);
        }
        _swapIntoPlace(modelRoot, modelDirectory, workspace);
        // Set before the last report because the callback may throw, and from here on the new
        // model is already in place.
        swapped = true;
        onProgress(1.0);
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        // Once the swap is done, a workspace that cannot be deleted is no reason to fail: the next
        // install sweeps it away. Before that, the deletion error is raised.
        _deleteDirectoryIfExists(workspace.root, swapped);
    } catch (...) {
        if (failure) {
            failure = std::current_exception();
        }
    }
    if (failure && swapped && _resolveModelPaths(modelDirectory)) {
        // Only the final progress report failed: the new model is in place and complete.
        failure = nullptr;
    }
    if (failure) {
        qCWarning(logMedia).noquote() << logLine(QStringLiteral("transcriptionModelInstallFailed"),
                                                 {{QStringLiteral("error"), describeException(failure)}});
        std::rethrow_exception(failure);
    }
    qCInfo(logMedia).noquote() << logLine(QStringLiteral("transcriptionModelInstalled"),
                                          {{QStringLiteral("folder"), modelDirectory}});
}

TranscriptionService::InstallWorkspace
TranscriptionService::_createInstallWorkspace(const QString &modelDirectory) const
{
    const QFileInfo model(modelDirectory);
    const QString parent = model.absolutePath();
    if (!QDir().mkpath(parent)) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), parent);
    }
    // These two names do not begin with the workspace prefix, so the loop below would not find
    // them.
    _deleteDirectoryIfExists(modelDirectory + QStringLiteral(".download"), true);
    _deleteFileIfExists(modelDirectory + QStringLiteral(".tar.bz2.download"));

    // The prefix ends in a hyphen, so the lock file, which ends in .install.lock, does not match
    // and survives the sweep while it is held.
    const QString workspacePrefix = model.fileName() + QStringLiteral(".install-");
    const QFileInfoList leftovers =
        QDir(parent).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : leftovers) {
        if (!entry.fileName().startsWith(workspacePrefix)) {
            continue;
        }
        // A link to a directory is removed as a file, so that only the link goes and the contents
        // of its target stay.
        if (entry.isDir() && !entry.isSymLink()) {
            _deleteDirectoryIfExists(entry.filePath(), true);
        } else {
            _deleteFileIfExists(entry.filePath());
        }
    }

    // The workspace lies beside the model folder, so that moving the model in is a rename within
    // one parent folder. The name must begin with the prefix above, or a later sweep would miss
    // it.
    const QString root = QStringLiteral("%1.install-%2-%3")
                             .arg(modelDirectory)
                             .arg(nowMicros())
                             .arg(QRandomGenerator::global()->generate());
    InstallWorkspace workspace{root, QDir(root).filePath(QStringLiteral("extract")),
                               QDir(root).filePath(QStringLiteral("model.tar.bz2"))};
    // Creates the workspace root as well, since the extract folder lies inside it.
    if (!QDir().mkpath(workspace.extractDirectory)) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), workspace.extractDirectory);
    }
    return workspace;
}

// Unpacks on a thread pool thread while the coroutine is suspended, so the calling thread is not
// blocked. The lambda copies its paths and limits and shares nothing with the coroutine. An
// exception travels back as the future's value, which keeps the original whatever its type, and is
// then reported under the extraction failure code with its description as details.
QCoro::Task<> TranscriptionService::_extractOnWorker(QString archiveFile, QString extractDirectory) const
{
    const auto extract = [archiveFile, extractDirectory,
                          limits = _dependencies.modelArchiveLimits]() -> std::exception_ptr {
        try {
            ModelArchiveExtractor::extractTarBz2(archiveFile, extractDirectory, limits);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    // A named future, not a temporary inside the co_await: GCC 12 destroys a temporary that a
    // co_await expression binds to a reference twice.
    QFuture<std::exception_ptr> extraction = QtConcurrent::run(extract);
    const std::exception_ptr error = co_await extraction;
    if (error) {
        throw TranscriptionException(TranscriptionException::modelExtractFailed, describeException(error));
    }
}

void TranscriptionService::_swapIntoPlace(const QString &modelRoot, const QString &modelDirectory,
                                          const InstallWorkspace &workspace)
{
    // The old model is moved aside rather than deleted first, so that a failed move of the new one
    // can put it back; it goes away with the workspace.
    const QString previous = QDir(workspace.root).filePath(QStringLiteral("previous"));
    const QFileInfo existing(modelDirectory);
    const bool hadModel = existing.exists() || existing.isSymLink();
    // QDir::rename does not replace an existing target, so the old model has to leave the path
    // before the new one can take it. A link at that path counts as a model too, even a dangling
    // one, for which exists() alone would be false.
    if (hadModel && !QDir().rename(modelDirectory, previous)) {
        throw FileSystemException(QStringLiteral("Cannot move the installed model aside"), modelDirectory);
    }
    if (!QDir().rename(modelRoot, modelDirectory)) {
        if (hadModel) {
            QDir().rename(previous, modelDirectory);
        }
        throw FileSystemException(QStringLiteral("Cannot move the new model into place"), modelDirectory);
    }
}

// Gives the folder's only entry if that is a real directory. Hidden entries count too, so one
// stray dot file beside it means no single child, and the caller falls back to the folder itself.
// A link is not accepted.
std::optional<QString> TranscriptionService::_singleChildDirectory(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() == 1 && entries.first().isDir() && !entries.first().isSymLink()) {
        return entries.first().filePath();
    }
    return std::nullopt;
}

// A missing folder is a success. With swallowErrors set, a folder that could only be partly
// removed passes silently; otherwise it throws.
void TranscriptionService::_deleteDirectoryIfExists(const QString &folder, bool swallowErrors)
{
    QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    if (!dir.removeRecursively() && !swallowErrors) {
        throw FileSystemException(QStringLiteral("Cannot delete folder"), folder);
    }
}

// The result is ignored, so neither a missing file nor a failed removal is reported.
void TranscriptionService::_deleteFileIfExists(const QString &file)
{
    QFile::remove(file);
}

// --- Transcription --------------------------------------------------------------------------------

QCoro::Task<LocalTranscriptionResult> TranscriptionService::transcribeMediaFile(QString mediaFile)
{
    const QString folder = co_await modelDirectory();
    // Looked up before the audio is prepared, so a missing model is reported without running the
    // converter first.
    const auto modelPaths = _resolveModelPaths(folder);
    if (!modelPaths) {
        throw TranscriptionException(TranscriptionException::modelMissing,
                                     QStringLiteral("Put ONNX ASR model files under %1.").arg(folder));
    }
    const QString wavePath = co_await _prepareWave16k(mediaFile);
    LocalTranscriptionRequest request{wavePath, *modelPaths, transcriptionLanguage};
    co_return co_await _runLocalTranscription(std::move(request));
}

QCoro::Task<QString> TranscriptionService::_prepareWave16k(QString mediaFile)
{
    // The suffix alone decides, in any letter case: note.WAV is returned under its own path, while
    // note.ogg goes through the converter.
    if (QFileInfo(mediaFile).suffix().toLower() == QLatin1String("wav")) {
        co_return mediaFile;
    }
    co_return co_await _prepareWaveWithFfmpeg(mediaFile);
}

// Prefers a converter placed in the tools folder under the data root. Otherwise it returns the
// bare program name, which leaves finding it to the start of the process; if that fails, the
// caller reports the converter as missing.
QCoro::Task<QString> TranscriptionService::_resolveFfmpegExecutable()
{
    const QString dataRoot = co_await _dependencies.dataRoot();
    const QString bundled = QDir(dataRoot).filePath(QStringLiteral("transcription-tools/") + converterName);
    co_return QFileInfo(bundled).isFile() ? bundled : converterName;
}

QCoro::Task<QString> TranscriptionService::_prepareWaveWithFfmpeg(QString mediaFile)
{
    const QString converter = co_await _resolveFfmpegExecutable();
    const QString tempRoot = co_await _dependencies.tempRoot();
    const QString outputFolder = QDir(tempRoot).filePath(QStringLiteral("transcription-audio"));
    if (!QDir().mkpath(outputFolder)) {
        throw FileSystemException(QStringLiteral("Cannot create folder"), outputFolder);
    }
    // Transcriptions may run side by side: each claims a name of its own before the converter
    // writes to it, counting up past names taken within the same instant.
    QString output;
    for (qint64 stamp = nowMicros();; ++stamp) {
        output = QDir(outputFolder).filePath(QStringLiteral("transcription-%1.wav").arg(stamp));
        QFile claim(output);
        // NewOnly makes creation fail if the file exists, so testing and claiming are a single
        // step and two transcriptions cannot get the same name. The claim leaves an empty file
        // behind, which is why the converter is given -y: it has to overwrite it.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        // If the file exists, the name was taken and the next number is tried. If it does not,
        // creating it failed for another reason, such as a folder without write access, and
        // counting on would never end.
        if (!claim.exists()) {
            throw FileSystemException(QStringLiteral("Cannot write file: ") + claim.errorString(), output);
        }
    }

    // The media file comes from a peer, who chooses its bytes. The converter may read that one local
    // file in the containers voice and video notes come in, and nothing else: no playlist, concat
    // list or other container that names further files or network addresses. An absolute input
    // path can never be read as an option or a protocol address.
    const QStringList arguments{QStringLiteral("-y"),
                                QStringLiteral("-protocol_whitelist"),
                                allowedProtocols,
                                QStringLiteral("-format_whitelist"),
                                allowedContainers,
                                QStringLiteral("-i"),
                                QFileInfo(mediaFile).absoluteFilePath(),
                                QStringLiteral("-vn"),
                                QStringLiteral("-ac"),
                                QStringLiteral("1"),
                                QStringLiteral("-ar"),
                                QStringLiteral("16000"),
                                QStringLiteral("-acodec"),
                                QStringLiteral("pcm_s16le"),
                                output};
    // The remaining arguments drop any video and ask for one channel of 16-bit PCM at 16000
    // samples per second.
    const ChildProcess::Outcome outcome = co_await ChildProcess::run(converter, arguments);
    if (!outcome.started) {
        // The empty claim file is removed here, since the converter never ran.
        _deleteFileIfExists(output);
        throw TranscriptionException(TranscriptionException::ffmpegMissing, outcome.startError);
    }
    // The size is tested because the claimed file exists from the start: if the converter exits
    // with 0 but writes nothing, the file is still there and empty.
    if (outcome.crashed || outcome.exitCode != 0 || QFileInfo(output).size() == 0) {
        _deleteFileIfExists(output);
        throw TranscriptionException(TranscriptionException::audioExtractFailed,
                                     nonEmpty(trimmedText(outcome.standardError)));
    }
    co_return output;
}

// The request goes to the worker as compact JSON on standard input, and the reply is read from its
// standard output. Recognition runs in a process of its own, so a crash there ends in an exception
// here and not in the loss of this program.
QCoro::Task<LocalTranscriptionResult> TranscriptionService::_runLocalTranscription(LocalTranscriptionRequest request)
{
    const QString program = _dependencies.recognizerProgram;
    const QByteArray input = QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact);
    const ChildProcess::Outcome outcome = co_await ChildProcess::run(program, _dependencies.recognizerArguments, input);
    if (!outcome.started) {
        throw SpeechRecognizerException(
            QStringLiteral("Speech recogniser unavailable: cannot start %1: %2").arg(program, outcome.startError));
    }
    try {
        // Decoded before the exit code is looked at, so a failure the worker managed to report is
        // thrown with its own code and details even if the worker then ended badly. Only
        // FormatException is caught; the carried failures pass through to the caller.
        co_return RecognizerWorkerReply::decode(outcome.standardOutput);
    } catch (const FormatException &) {
        // No reply: the worker died before it could answer.
    }
    const QString errorTail = tailOf(outcome.standardError);
    // The exit code is named only when the worker ended by itself. With code 3 and the error
    // output "out of memory", the text reads: The speech recogniser ended with exit code 3 and no
    // result. out of memory
    const QString ending = outcome.crashed
        ? QStringLiteral("The speech recogniser stopped abnormally.")
        : QStringLiteral("The speech recogniser ended with exit code %1 and no result.").arg(outcome.exitCode);
    throw SpeechRecognizerException(errorTail.isEmpty() ? ending : ending + QLatin1Char(' ') + errorTail);
}
