#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <memory>

class ChatService;
class TalvoProtocolClient;

// Tearing down what a failed or overtaken step built: nothing waits for the outcome, so a failure
// is only logged (closing a connection that already failed is not even that).
namespace QuietTeardown {

QCoro::Task<> closeConnection(std::shared_ptr<TalvoProtocolClient> client, bool sendGoodbye);
// Logs a failure as the event on the category.
QCoro::Task<> disposeChat(std::shared_ptr<ChatService> chat, const QLoggingCategory &category, QString event);

} // namespace QuietTeardown
