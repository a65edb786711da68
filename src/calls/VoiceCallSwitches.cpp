/*
 * Gathers the three call debug settings into one value that later changes leave untouched.
 */
#include "calls/VoiceCallSwitches.h"

#include "settings/CallSwitches.h"

VoiceCallSwitches VoiceCallSwitches::configured()
{
    return {CallSwitches::configuredForceRelay(), CallSwitches::configuredForceTurns(),
            CallSwitches::configuredCallDiagnostics()};
}
