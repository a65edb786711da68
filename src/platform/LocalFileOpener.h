#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

// Hands a local file to the system so that it opens in the program associated with it. Files
// that the system would run rather than open (programs, scripts, shortcuts) are refused.
class LocalFileOpener
{
public:
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Completes once the system's opener has been started. Throws FileSystemException for a file
    // that is not openable or when the opener cannot be started.
    static QCoro::Task<> openLocalFile(QString path);

    static bool isOpenable(const QString &path);

    // nullptr restores the real launcher.
    static void setLauncherForTesting(Launcher launcher);
};
