#include "platform/LocalFileOpener.h"

#include "platform/Completer.h"
#include "platform/FileSystemException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QTimer>

namespace {

// The only types handed to the system as they are: documents, pictures, sound, video and
// archives, which the usual programs for them open rather than run. The shells run, install,
// mount or script many other types, and no list of those is ever complete. Office types that
// carry macros (docm, xlsm, ...) are left out on purpose.
const QSet<QString> openableExtensions{
    // documents
    QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("rtf"), QStringLiteral("odt"),
    QStringLiteral("ods"), QStringLiteral("odp"), QStringLiteral("doc"), QStringLiteral("docx"),
    QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"),
    QStringLiteral("csv"), QStringLiteral("md"),
    // pictures
    QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
    QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("heic"), QStringLiteral("tif"),
    QStringLiteral("tiff"),
    // sound
    QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("ogg"), QStringLiteral("opus"),
    QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("aac"),
    // video
    QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"), QStringLiteral("mkv"),
    QStringLiteral("avi"), QStringLiteral("m4v"),
    // archives
    QStringLiteral("zip"), QStringLiteral("7z"), QStringLiteral("rar"), QStringLiteral("tar"),
    QStringLiteral("gz"), QStringLiteral("bz2"), QStringLiteral("xz")};

// Content types that are programs whatever the file is called.
const QStringList runnableMimeTypes{
    QStringLiteral("application/x-executable"), QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-shellscript"), QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-desktop"),
    QStringLiteral("application/x-ms-shortcut")};

LocalFileOpener::Launcher &launcherSlot()
{
    static LocalFileOpener::Launcher launcher;
    return launcher;
}

QString &openerSlot()
{
    static QString opener;
    return opener;
}

QString systemOpener()
{
    if (!openerSlot().isEmpty()) {
        return openerSlot();
    }
#ifdef Q_OS_WIN
    return QStringLiteral("explorer.exe");
#else
    return QStringLiteral("xdg-open");
#endif
}

#ifdef Q_OS_WIN
// Explorer's exit code says nothing about the file (it is 1 after a good start): started is taken.
QCoro::Task<bool> launchSystemOpener(QString program, QStringList arguments)
{
    co_return QProcess::startDetached(program, arguments);
}
#else
// Whether the opener took the file: it started and did not end with a failure within the watch.
// The process belongs to the application, not to this wait: the opener may run as long as the
// program it started, and ending the process object would end it too.
QCoro::Task<bool> launchSystemOpener(QString program, QStringList arguments)
{
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    Completer<bool> taken;
    QObject::connect(process, &QProcess::errorOccurred, process, [process, taken](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart) {
            taken.complete(false);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, taken](int code, QProcess::ExitStatus status) mutable {
                         taken.complete(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [taken]() mutable { taken.complete(true); });
    watch.start(LocalFileOpener::failureWatchMs);
    process->start();
    co_return co_await taken;
}
#endif

QString extensionOf(const QString &path)
{
    // Windows ignores trailing dots and blanks: "setup.exe. " runs as "setup.exe".
    QString name = QFileInfo(path).fileName();
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) {
        name.chop(1);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

bool LocalFileOpener::isOpenable(const QString &path)
{
    if (!openableExtensions.contains(extensionOf(path))) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        return true;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    return std::none_of(runnableMimeTypes.cbegin(), runnableMimeTypes.cend(),
                        [&type](const QString &runnable) { return type.inherits(runnable); });
}

QCoro::Task<> LocalFileOpener::openLocalFile(QString path)
{
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!isOpenable(absolute)) {
        throw FileSystemException(QStringLiteral("Not openable: files of this type are not opened directly"), path);
    }
    const QString opener = systemOpener();
    const QStringList arguments{absolute};
    bool taken = false;
    if (const Launcher &launch = launcherSlot()) {
        taken = launch(opener, arguments);
    } else {
        taken = co_await launchSystemOpener(opener, arguments);
    }
    if (!taken) {
        throw FileSystemException(QStringLiteral("The system did not open the file with ") + opener, path);
    }
}

void LocalFileOpener::setLauncherForTesting(Launcher launcher)
{
    launcherSlot() = std::move(launcher);
}

void LocalFileOpener::setOpenerForTesting(QString program)
{
    openerSlot() = std::move(program);
}
