#include "settings/CallSwitches.h"

#include "settings/CallDebugPreferencesStore.h"

#include <optional>

namespace CallSwitches {

namespace {

struct EnvironmentValues
{
    bool callDiagnostics = false;
    bool forceTurns = false;
    bool forceRelay = false;
};

std::optional<EnvironmentValues> &cachedEnvironment()
{
    static std::optional<EnvironmentValues> values;
    return values;
}

bool environmentSwitch(const char *name)
{
    return _parseOptionalBool(qEnvironmentVariable(name));
}

const EnvironmentValues &environment()
{
    auto &cached = cachedEnvironment();
    if (!cached) {
        cached = EnvironmentValues{environmentSwitch("TALVO_CALL_DIAGNOSTICS"), environmentSwitch("TALVO_FORCE_TURNS"),
                                   environmentSwitch("TALVO_FORCE_RELAY")};
    }
    return *cached;
}

} // namespace

bool configuredCallDiagnostics()
{
    return CallDebugPreferencesStore::instance().current().callDiagnostics || environment().callDiagnostics;
}

bool configuredForceTurns()
{
    return CallDebugPreferencesStore::instance().current().forceTurns || environment().forceTurns;
}

bool configuredForceRelay()
{
    return CallDebugPreferencesStore::instance().current().forceRelay || environment().forceRelay;
}

bool _parseOptionalBool(const QString &text)
{
    const QString normalized = text.trimmed().toLower();
    return normalized == QLatin1String("1") || normalized == QLatin1String("true") || normalized == QLatin1String("yes")
        || normalized == QLatin1String("on");
}

void resetCachedEnvironmentForTesting()
{
    cachedEnvironment().reset();
}

} // namespace CallSwitches
