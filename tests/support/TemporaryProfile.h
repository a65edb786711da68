#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty profile root for one test: sets TALVO_PROFILE_ROOT for its life and restores
// the previous value afterwards. The user's configuration directory (XDG_CONFIG_HOME, where the
// data protection key lives) moves to a fresh directory of its own in the same way.
class TemporaryProfile
{
public:
    TemporaryProfile();
    ~TemporaryProfile();
    TemporaryProfile(const TemporaryProfile &) = delete;
    TemporaryProfile &operator=(const TemporaryProfile &) = delete;

    QString root() const { return _dir.path(); }
    QString filePath(const QString &name) const { return _dir.filePath(name); }
    QString userConfigRoot() const { return _configDir.path(); }

private:
    struct SavedVariable
    {
        const char *name;
        bool hadPrevious;
        QByteArray previous;
    };
    static SavedVariable _replace(const char *name, const QByteArray &value);
    static void _restore(const SavedVariable &saved);

    QTemporaryDir _dir;
    QTemporaryDir _configDir;
    SavedVariable _profileRoot;
    SavedVariable _configHome;
};
