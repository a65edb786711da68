#pragma once

#include <QString>

#include <exception>

// The one short notice text for a failed action of the conversation page: the known server and
// media codes in the user's words, anything else in its own words.
namespace DialogErrorText {

QString describe(std::exception_ptr error);

// The text for a stored transcript's error code (exact match; none reads as a plain failure).
QString transcriptError(const QString &code);
// The text for a failed transcription: the first known code the failure's text contains.
QString transcriptFailureText(const QString &failure);

} // namespace DialogErrorText
