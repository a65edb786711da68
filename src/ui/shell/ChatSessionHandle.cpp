/*
 * Pairs a chat service with its login for QML, naming the server through BootstrapErrors so
 * screens and start-up errors agree.
 */
#include "ui/shell/ChatSessionHandle.h"

#include "ui/shell/BootstrapErrors.h"

ChatSessionHandle::ChatSessionHandle(std::shared_ptr<ChatService> chat, AccountSession session, QObject *parent)
    : QObject(parent), _chat(std::move(chat)), _session(std::move(session))
{
}

QString ChatSessionHandle::serverName() const
{
    return BootstrapErrors::serverName({_session.serverHost, _session.serverPort});
}
