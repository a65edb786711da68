#include "settings/CallDebugPreferences.h"

#include "settings/SettingsJson.h"

CallDebugPreferences CallDebugPreferences::copyWith(const Changes &changes) const
{
    CallDebugPreferences copy = *this;
    copy.forceRelay = changes.forceRelay.value_or(forceRelay);
    copy.forceTurns = changes.forceTurns.value_or(forceTurns);
    copy.callDiagnostics = changes.callDiagnostics.value_or(callDiagnostics);
    return copy;
}

OrderedJsonObject CallDebugPreferences::toJson() const
{
    return OrderedJsonObject()
        .insert(u"force_relay", forceRelay)
        .insert(u"force_turns", forceTurns)
        .insert(u"call_diagnostics", callDiagnostics);
}

CallDebugPreferences CallDebugPreferences::fromJson(const QJsonObject &json)
{
    CallDebugPreferences value;
    value.forceRelay = SettingsJson::flagDefaultFalse(json, u"force_relay");
    value.forceTurns = SettingsJson::flagDefaultFalse(json, u"force_turns");
    value.callDiagnostics = SettingsJson::flagDefaultFalse(json, u"call_diagnostics");
    return value;
}
