#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

// Hands a local file to the system so that it opens in the program associated with it. Only
// documents, pictures, sound, video and archives are opened, and only when their content is not
// a program or script; anything else is refused, so that a screen offers to save it or to show
// it in its folder instead.
//
// On Linux the system's opener (xdg-open) is watched for a few seconds: when it ends with a failure
// (no program is set up for the type, or it could not open the file) the file counts as not opened.
class LocalFileOpener
{
public:
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // How long the system's opener is watched for a failure. It hands a file on and ends at once,
    // or waits for the program it started; one that finds no program ends within moments.
    static constexpr int failureWatchMs = 3000;

    // Completes once the system's opener has taken the file. Throws FileSystemException for a file
    // that is not openable, when the opener cannot be started, or when it reports a failure.
    static QCoro::Task<> openLocalFile(QString path);

    // Whether openLocalFile would hand the file over: its type is on the list of openable ones,
    // and an existing file's content is not a program or script.
    static bool isOpenable(const QString &path);

    // nullptr restores the real launcher.
    static void setLauncherForTesting(Launcher launcher);
    // The program the real launcher runs in place of the system's opener; empty restores it.
    static void setOpenerForTesting(QString program);
};
