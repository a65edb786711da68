#include "platform/InstallerLauncher.h"

#include "platform/StateError.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

std::shared_ptr<InstallerLauncher> &installed()
{
    static std::shared_ptr<InstallerLauncher> launcher;
    return launcher;
}

} // namespace

bool InstallerLauncher::isSupported() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

void InstallerLauncher::launch(const QString &installer)
{
    if (!isSupported()) {
        throw StateError(QCoreApplication::translate("AboutTexts", "Installing updates is not supported on this system."));
    }
    if (!QProcess::startDetached(installer, {})) {
        throw StateError(QStringLiteral("Cannot start the installer."));
    }
}

InstallerLauncher &InstallerLauncher::instance()
{
    static InstallerLauncher system;
    return installed() ? *installed() : system;
}

void InstallerLauncher::setInstance(std::shared_ptr<InstallerLauncher> launcher)
{
    installed() = std::move(launcher);
}
