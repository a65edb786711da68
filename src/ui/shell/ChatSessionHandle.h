#pragma once

#include "protocol/AccountSession.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChatService;

// The running chat service and the login it serves, as QML hands them to a screen's view-model.
// One handle per chat service: a new service comes with a new handle, so screens bound to the old
// one are rebuilt.
class ChatSessionHandle final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")

    // The account's UIN.
    Q_PROPERTY(QString uin READ uin CONSTANT)
    // The login's server as the texts name it, "host:port".
    Q_PROPERTY(QString serverName READ serverName CONSTANT)

public:
    ChatSessionHandle(std::shared_ptr<ChatService> chat, AccountSession session, QObject *parent = nullptr);

    const std::shared_ptr<ChatService> &chat() const { return _chat; }
    const AccountSession &session() const { return _session; }
    QString uin() const { return _session.uin; }
    QString serverName() const;

private:
    std::shared_ptr<ChatService> _chat;
    AccountSession _session;
};
