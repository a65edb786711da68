/*
 * Finds the recogniser library on disk, loads it, and fills a table of function pointers for the
 * rest of the program to call. Candidate paths are tried in order until one is an existing file;
 * that file must then load, report the exact expected version and export each function. A failure
 * at any step ends in the same exception type, so a caller gets either a complete table or none.
 */
#include "transcription/SherpaOnnxLibrary.h"

#include "transcription/SpeechRecognizerException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

const char *const overrideVariable = "TALVO_SHERPA_ONNX_LIBRARY";

[[noreturn]] void unavailable(const QString &reason)
{
    throw SpeechRecognizerException(QStringLiteral("Speech recogniser unavailable: ") + reason);
}

QString fileIn(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(SherpaOnnxCApi::libraryFileName));
}

// Fn is deduced from the member passed in, and the cast checks nothing: the name and the pointer
// type must belong together, or calls go through the wrong signature.
template<typename Fn>
void resolve(QLibrary &library, const char *name, Fn &target)
{
    target = reinterpret_cast<Fn>(library.resolve(name));
    if (!target) {
        unavailable(QStringLiteral("%1 has no function %2.").arg(library.fileName(), QLatin1String(name)));
    }
}

} // namespace

QStringList SherpaOnnxLibrary::candidatePaths()
{
    // Blank text counts as not set, because it is trimmed before the test.
    const QString override = qEnvironmentVariable(overrideVariable).trimmed();
    if (!override.isEmpty()) {
        return {QFileInfo(override).isDir() ? fileIn(override) : override};
    }
    QStringList paths;
    // applicationDirPath needs an application object, so without one this candidate is left out.
    if (QCoreApplication::instance()) {
        paths << fileIn(QCoreApplication::applicationDirPath());
    }
    paths << fileIn(QStringLiteral("/opt/talvo/sherpa-onnx-%1/node_modules/sherpa-onnx-linux-x64")
                        .arg(QLatin1String(SherpaOnnxCApi::libraryVersion)));
    return paths;
}

SherpaOnnxLibrary SherpaOnnxLibrary::load()
{
    const QStringList candidates = candidatePaths();
    QString path;
    for (const QString &candidate : candidates) {
        // Existence alone decides. A file that later fails to load or has the wrong version ends
        // the search with an error, and later candidates are not tried.
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        unavailable(QStringLiteral("%1 not found (looked for %2; %3 names another location).")
                        .arg(QLatin1String(SherpaOnnxCApi::libraryFileName), candidates.join(QStringLiteral(", ")),
                             QLatin1String(overrideVariable)));
    }

    // Never unloaded: the library keeps global state for the life of the process.
    QLibrary library(path);
    if (!library.load()) {
        unavailable(library.errorString());
    }
    // The version comes before the other functions because the structure layouts hold for that
    // version only.
    SherpaOnnxGetVersionStrFn versionOf = nullptr;
    resolve(library, "SherpaOnnxGetVersionStr", versionOf);
    const QString version = QString::fromUtf8(versionOf());
    if (version != QLatin1String(SherpaOnnxCApi::libraryVersion)) {
        unavailable(QStringLiteral("%1 is version %2, this program needs %3.")
                        .arg(path, version, QLatin1String(SherpaOnnxCApi::libraryVersion)));
    }

    // These pointers outlive the local QLibrary, whose destructor does not unload the library.
    SherpaOnnxLibrary loaded;
    loaded._path = path;
    loaded._version = version;
    resolve(library, "SherpaOnnxReadWave", loaded.readWave);
    resolve(library, "SherpaOnnxFreeWave", loaded.freeWave);
    resolve(library, "SherpaOnnxCreateOfflineRecognizer", loaded.createOfflineRecognizer);
    resolve(library, "SherpaOnnxDestroyOfflineRecognizer", loaded.destroyOfflineRecognizer);
    resolve(library, "SherpaOnnxCreateOfflineStream", loaded.createOfflineStream);
    resolve(library, "SherpaOnnxDestroyOfflineStream", loaded.destroyOfflineStream);
    resolve(library, "SherpaOnnxOfflineStreamSetOption", loaded.offlineStreamSetOption);
    resolve(library, "SherpaOnnxAcceptWaveformOffline", loaded.acceptWaveformOffline);
    resolve(library, "SherpaOnnxDecodeOfflineStream", loaded.decodeOfflineStream);
    resolve(library, "SherpaOnnxGetOfflineStreamResult", loaded.getOfflineStreamResult);
    resolve(library, "SherpaOnnxDestroyOfflineRecognizerResult", loaded.destroyOfflineRecognizerResult);
    return loaded;
}
