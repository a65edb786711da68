#pragma once

#include "chat/ActiveCallSession.h"
#include "remote/RdSessionSnapshot.h"

#include <QString>

#include <optional>

// The texts of the full-screen call view for a call session, in the active language. Only media
// type 2 counts as video and only 3 as remote desktop; anything else reads as a voice call.
namespace CallStatusText {

// The line under the peer's name. A remote desktop call that rings or runs reads as far as its
// session has got: `desktop` is the remote desktop engine's current session (of whichever call),
// none when there is none; when it is not this call's, the session runs on another device or
// window and the call's own state says what is known.
QString status(const ActiveCallSession &session, const std::optional<RdSessionSnapshot> &desktop);
// Where the call's media connection stands (the status of an active voice or video call).
QString transport(const ActiveCallSession &session);
// The user's words for the session's error, or none when it has none worth showing.
std::optional<QString> error(const ActiveCallSession &session);
// The muted line under the status, or none.
std::optional<QString> secondary(const ActiveCallSession &session);
// The pill at the top: "Fullscreen", "Video" or "Call".
QString typeLabel(CallMediaType mediaType);

} // namespace CallStatusText
