#include "support/TemporaryProfile.h"

TemporaryProfile::TemporaryProfile()
    : _profileRoot(_replace("TALVO_PROFILE_ROOT", _dir.path().toUtf8())),
      _configHome(_replace("XDG_CONFIG_HOME", _configDir.path().toUtf8()))
{
}

TemporaryProfile::~TemporaryProfile()
{
    _restore(_configHome);
    _restore(_profileRoot);
}

TemporaryProfile::SavedVariable TemporaryProfile::_replace(const char *name, const QByteArray &value)
{
    SavedVariable saved{name, qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
    return saved;
}

void TemporaryProfile::_restore(const SavedVariable &saved)
{
    if (saved.hadPrevious) {
        qputenv(saved.name, saved.previous);
    } else {
        qunsetenv(saved.name);
    }
}
