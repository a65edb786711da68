#include "platform/LocalFileOpener.h"

#include "platform/FileSystemException.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

namespace {

// Extensions the shells of Windows and of Linux desktops run, or hand to an interpreter, when
// asked to open the file.
const QSet<QString> runnableExtensions{
    QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
    QStringLiteral("lnk"), QStringLiteral("url"), QStringLiteral("pif"), QStringLiteral("scr"),
    QStringLiteral("cpl"), QStringLiteral("msc"), QStringLiteral("msi"), QStringLiteral("msp"),
    QStringLiteral("mst"), QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("psd1"),
    QStringLiteral("vb"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
    QStringLiteral("jse"), QStringLiteral("ws"), QStringLiteral("wsf"), QStringLiteral("wsh"),
    QStringLiteral("wsc"), QStringLiteral("sct"), QStringLiteral("hta"), QStringLiteral("reg"),
    QStringLiteral("inf"), QStringLiteral("scf"), QStringLiteral("jar"), QStringLiteral("gadget"),
    QStringLiteral("application"), QStringLiteral("appref-ms"), QStringLiteral("settingcontent-ms"),
    QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
    QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("command"), QStringLiteral("run"),
    QStringLiteral("appimage"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pl"),
    QStringLiteral("rb")};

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
    if (runnableExtensions.contains(extensionOf(path))) {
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
        throw FileSystemException(QStringLiteral("Not openable: the file is a program or script"), path);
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
