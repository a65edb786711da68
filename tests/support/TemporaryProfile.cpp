#include "support/TemporaryProfile.h"

TemporaryProfile::TemporaryProfile()
    : _hadPrevious(qEnvironmentVariableIsSet("TALVO_PROFILE_ROOT")), _previous(qgetenv("TALVO_PROFILE_ROOT"))
{
    qputenv("TALVO_PROFILE_ROOT", _dir.path().toUtf8());
}

TemporaryProfile::~TemporaryProfile()
{
    if (_hadPrevious) {
        qputenv("TALVO_PROFILE_ROOT", _previous);
    } else {
        qunsetenv("TALVO_PROFILE_ROOT");
    }
}
