/*
 * Turns any caught exception into a VoiceCallSetupException. Both normalize functions first let an
 * exception that already has that type through, then classify the rest, and fall back to
 * connectionFailed with the error's own text. Only the set-up variant searches the text for
 * permission and device wording. The type checks work by rethrowing the exception_ptr, so it must
 * not be null.
 */
#include "calls/VoiceCallErrors.h"

#include "platform/AsyncTask.h"
#include "platform/FormatException.h"

namespace VoiceCallErrors {

namespace {

// The search is case-sensitive, so callers pass lower-case text and lower-case needles.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&text](const char *needle) { return text.contains(QLatin1String(needle)); });
}

bool isFormatError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FormatException &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<VoiceCallSetupException> asEngineError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VoiceCallSetupException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

VoiceCallSetupException normalizeSetupError(std::exception_ptr error, bool wantsVideo)
{
    // Comes first so that an engine error keeps its code even if its message contains one of the
    // phrases below.
    if (const auto engineError = asEngineError(error)) {
        return *engineError;
    }
    const QString text = describeException(error).toLower();
    if (containsAny(text,
                    {"notallowederror", "not allowed", "not alloed", "permission denied", "permissiondenied",
                     "permission dismissed", "denied by system", "securityerror"})) {
        // In a video call the camera is tested first, so a text naming both camera and microphone
        // counts as a camera refusal.
        if (wantsVideo && containsAny(text, {"camera", "video", "videoinput"})) {
            return VoiceCallSetupException::cameraPermissionDenied();
        }
        // An audio call always ends here. A video call refused with just "Permission denied" names
        // no device and falls through to the general media code.
        if (!wantsVideo || containsAny(text, {"microphone", "audio", "record_audio"})) {
            return VoiceCallSetupException::microphonePermissionDenied();
        }
        return VoiceCallSetupException::mediaPermissionDenied();
    }
    if (containsAny(text,
                    {"notfounderror", "devicesnotfounderror", "found no media", "device not found",
                     "could not start video source"})) {
        return VoiceCallSetupException::mediaDeviceUnavailable();
    }
    // Tested after the text, so a format error whose message matches a phrase above gets that
    // phrase's code.
    if (isFormatError(error)) {
        return VoiceCallSetupException::connectionErrorDuringCallSetup();
    }
    return {VoiceCallErrorCode::connectionFailed, describeException(error)};
}

VoiceCallSetupException normalizeRuntimeError(std::exception_ptr error)
{
    if (const auto engineError = asEngineError(error)) {
        return *engineError;
    }
    if (isFormatError(error)) {
        return VoiceCallSetupException::connectionErrorDuringCall();
    }
    return {VoiceCallErrorCode::connectionFailed, describeException(error)};
}

QString diagnosticErrorText(const VoiceCallSetupException &normalized, std::exception_ptr error, bool callDiagnostics)
{
    const QString raw = describeException(error).trimmed();
    // The raw part is left out when it would only repeat the message, as with the connectionFailed
    // fallback.
    if (callDiagnostics && !raw.isEmpty() && raw != normalized.message()) {
        return normalized.message() + QStringLiteral(" | raw=") + raw;
    }
    return normalized.message();
}

} // namespace VoiceCallErrors
