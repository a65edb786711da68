#pragma once

#include <QString>

#include <exception>

// The notice text for a failed call action: the server's busy refusals (code 18) in the user's
// words, any other protocol refusal in the server's, anything else in its own.
namespace CallErrorText {

QString describe(std::exception_ptr error);
// The notice when the user tries to call while already in a call.
QString alreadyInCall();

} // namespace CallErrorText
