#include "ui/shell/ChatSessionHandle.h"

ChatSessionHandle::ChatSessionHandle(std::shared_ptr<ChatService> chat, AccountSession session, QObject *parent)
    : QObject(parent), _chat(std::move(chat)), _session(std::move(session))
{
}
