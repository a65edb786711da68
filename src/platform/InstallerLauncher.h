#pragma once

#include <QString>

#include <memory>

// Starts a downloaded, verified installer. On Windows the installer runs detached without
// arguments; elsewhere installing is not supported and launch fails. A test installs its own.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    virtual bool isSupported() const;
    // Throws StateError when the installer cannot be started.
    virtual void launch(const QString &installer);

    // The process-wide launcher; nullptr restores the system's.
    static InstallerLauncher &instance();
    static void setInstance(std::shared_ptr<InstallerLauncher> launcher);
};
