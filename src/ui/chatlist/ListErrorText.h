#pragma once

#include <QString>

#include <exception>

// The notice text of a failed action on the chat list, its search, the creation dialogs and the
// contacts screen: protocol code 11 and 12 in the user's words, other protocol errors their
// message, anything else its own text.
namespace ListErrorText {

QString describe(std::exception_ptr error);

} // namespace ListErrorText
