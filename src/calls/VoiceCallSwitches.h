#pragma once

// The call debug switches as one call sees them: each the user's preference or its environment
// variable. Read at every set-up, so a change takes effect at the next call.
struct VoiceCallSwitches
{
    bool forceRelay = false;
    bool forceTurns = false;
    bool callDiagnostics = false;

    // The configured switches (call debug preferences OR environment).
    static VoiceCallSwitches configured();

    bool any() const { return forceRelay || forceTurns || callDiagnostics; }
};
