/*
 * Lets a request be refused by throwing one exception type that carries both the protocol's code
 * and the text. The named factories fix the code for each kind of refusal, and some share one:
 * postingRestricted and permissionDenied both give 12, so their text alone tells them apart.
 */
#pragma once

#include "platform/TalvoError.h"

namespace devserver {

// The server's refusal of a request, sent back as an error frame with the protocol's code and text.
class ServerRefusal : public TalvoError
{
public:
    // Not explicit, because the factories build their result from a braced pair such as {8,
    // message}.
    ServerRefusal(int code, const QString &message) : TalvoError(message), _code(code) {}

    int code() const { return _code; }

    static ServerRefusal malformed(const QString &message) { return {8, message}; }
    static ServerRefusal notFound(const QString &message) { return {10, message}; }
    static ServerRefusal userNotFound() { return {11, QStringLiteral("User not found.")}; }
    static ServerRefusal conversationNotFound() { return notFound(QStringLiteral("Conversation not found.")); }
    static ServerRefusal messageNotFound() { return notFound(QStringLiteral("Message not found.")); }
    static ServerRefusal permissionDenied(const QString &message = QStringLiteral("Permission denied.")) { return {12, message}; }
    static ServerRefusal postingRestricted() { return {12, QStringLiteral("Posting restricted in this conversation.")}; }
    static ServerRefusal conflict(const QString &message) { return {18, message}; }

private:
    int _code;
};

} // namespace devserver
