#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

// Hands a local file to the system so that it opens in the program associated with it. Only
// documents, pictures, sound, video and archives are opened, and only when their content is not
// a program or script; anything else is refused, so that a screen offers to save it or to show
// it in its folder instead.
class LocalFileOpener
{
public:
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Completes once the system's opener has been started. Throws FileSystemException for a file
    // that is not openable or when the opener cannot be started.
    static QCoro::Task<> openLocalFile(QString path);

    // Whether openLocalFile would hand the file over: its type is on the list of openable ones,
    // and an existing file's content is not a program or script.
    static bool isOpenable(const QString &path);

    // nullptr restores the real launcher.
    static void setLauncherForTesting(Launcher launcher);
};
