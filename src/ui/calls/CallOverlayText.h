#pragma once

#include "chat/ActiveCallSession.h"
#include "remote/RdSessionSnapshot.h"

#include <QString>

#include <optional>

// The call banner's lines for a call: unlike the full-screen view it puts only permission and
// device errors into words; a failed transport always reads as a failed voice connection.
namespace CallOverlayText {

// `desktop`: the remote desktop engine's current session, as for CallStatusText::status.
QString subtitle(const ActiveCallSession &call, const std::optional<RdSessionSnapshot> &desktop);
// The state's symbol, a code point of the icon font.
QString symbol(const ActiveCallSession &call);

} // namespace CallOverlayText
