#pragma once

#include "chat/ActiveCallSession.h"

#include <QString>

// The call banner's lines for a call: unlike the full-screen view it puts only permission and
// device errors into words; a failed transport always reads as a failed voice connection.
namespace CallOverlayText {

QString subtitle(const ActiveCallSession &call);
// The state's symbol, a code point of the icon font.
QString symbol(const ActiveCallSession &call);

} // namespace CallOverlayText
