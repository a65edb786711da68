#pragma once

#include "chat/ActiveCallSession.h"

#include <QString>

#include <optional>

// The texts of the full-screen call view for a call session, in the active language. Only media
// type 2 counts as video and only 3 as remote desktop; anything else reads as a voice call.
namespace CallStatusText {

// The line under the peer's name.
QString status(const ActiveCallSession &session);
// Where the call's media connection stands (the status of an active voice or video call).
QString transport(const ActiveCallSession &session);
// The user's words for the session's error, or none when it has none worth showing.
std::optional<QString> error(const ActiveCallSession &session);
// The muted line under the status, or none.
std::optional<QString> secondary(const ActiveCallSession &session);
// The pill at the top: "Fullscreen", "Video" or "Call".
QString typeLabel(CallMediaType mediaType);

} // namespace CallStatusText
