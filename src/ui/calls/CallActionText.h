#pragma once

#include "protocol/CallMessages.h"

#include <QString>

// The labels of the call actions, shared by the full-screen view and the call banner.
namespace CallActionText {

QString decline();
// "Allow" for a remote desktop request, else "Answer".
QString answer(CallMediaType mediaType);
QString mute(bool muted);
QString speaker(bool speakerOn);
QString end();
// The symbols of the answer and decline buttons by media type.
QString answerSymbol(CallMediaType mediaType);
QString declineSymbol(CallMediaType mediaType);

} // namespace CallActionText
