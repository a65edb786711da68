/*
 * Builds the base class text from the code and details before the details are moved into their own
 * member.
 */
#include "transcription/TranscriptionException.h"

namespace {

QString textOf(const QString &code, const std::optional<QString> &details)
{
    return details ? code + QStringLiteral(": ") + *details : code;
}

} // namespace

TranscriptionException::TranscriptionException(const QString &code, std::optional<QString> details)
    : TalvoError(textOf(code, details)), _code(code), _details(std::move(details))
{}
