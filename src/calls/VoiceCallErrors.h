#pragma once

#include "calls/VoiceCallSetupException.h"

#include <QString>

#include <exception>

// How failures of call media become a VoiceCallSetupException. The permission and device
// classification works on the failure's text, as the capture layer words it.
namespace VoiceCallErrors {

// A failure during set-up: engine errors stay; refused devices, missing devices and malformed
// data get their fixed codes; anything else is connectionFailed with its own text.
VoiceCallSetupException normalizeSetupError(std::exception_ptr error, bool wantsVideo);
// A failure while applying a remote signal.
VoiceCallSetupException normalizeRuntimeError(std::exception_ptr error);

// The normalised message; with call diagnostics on, followed by " | raw=" and the caught error's
// own text when that differs.
QString diagnosticErrorText(const VoiceCallSetupException &normalized, std::exception_ptr error, bool callDiagnostics);

} // namespace VoiceCallErrors
