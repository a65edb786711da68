/*
 * Closes connections and disposes chat services without letting a failure reach the caller. Both
 * tasks take their object as a shared_ptr by value, which keeps it alive until the awaited call
 * ends.
 */
#include "ui/shell/QuietTeardown.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "protocol/TalvoProtocolClient.h"

namespace QuietTeardown {

QCoro::Task<> closeConnection(std::shared_ptr<TalvoProtocolClient> client, bool sendGoodbye)
{
    if (!client) {
        co_return;
    }
    try {
        co_await client->close(sendGoodbye);
    } catch (...) {
    }
}

QCoro::Task<> disposeChat(std::shared_ptr<ChatService> chat, const QLoggingCategory &category, QString event)
{
    try {
        // Unlike the client above, chat must not be null.
        co_await chat->dispose();
    } catch (...) {
        qCWarning(category).noquote() << logLine(event, {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

} // namespace QuietTeardown
