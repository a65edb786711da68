#include "platform/LocalFileOpener.h"

#include "platform/FileSystemException.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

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

bool launchDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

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
#ifdef Q_OS_WIN
    const QString opener = QStringLiteral("explorer.exe");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    const Launcher &launch = launcherSlot() ? launcherSlot() : Launcher(&launchDetached);
    if (!launch(opener, QStringList{absolute})) {
        throw FileSystemException(QStringLiteral("Cannot start ") + opener, path);
    }
    co_return;
}

void LocalFileOpener::setLauncherForTesting(Launcher launcher)
{
    launcherSlot() = std::move(launcher);
}
