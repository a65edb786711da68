#pragma once

#include <QString>

// The call debugging switches that calls obey. Each is on when the user's call debug preference is on
// or its environment switch (TALVO_CALL_DIAGNOSTICS, TALVO_FORCE_TURNS, TALVO_FORCE_RELAY) is. The
// environment is read once per process; the preference at every call.
namespace CallSwitches {

bool configuredCallDiagnostics();
bool configuredForceTurns();
bool configuredForceRelay();

// "1", "true", "yes" or "on" in any case, blanks ignored.
bool _parseOptionalBool(const QString &text);

// Tests only: forget the environment values read so far, so the next read sees the current environment.
void resetCachedEnvironmentForTesting();

} // namespace CallSwitches
