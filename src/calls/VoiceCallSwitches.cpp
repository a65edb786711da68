#include "calls/VoiceCallSwitches.h"

#include "config/ServerDefaults.h"

VoiceCallSwitches VoiceCallSwitches::configured()
{
    return {ServerDefaults::configuredForceRelay(), ServerDefaults::configuredForceTurns(), ServerDefaults::configuredCallDiagnostics()};
}
