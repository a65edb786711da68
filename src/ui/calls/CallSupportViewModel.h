#pragma once

#include "chat/ActiveCallSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ChatService;
class ChatSessionHandle;

// The help a calls screen offers with a failing call: the diagnostics card with its upload for
// people testing relayed media, and "How to fix" for a blocked or missing microphone or camera.
// Owned by a calls screen, which hands it every session the chat service publishes.
class CallSupportViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A calls screen's own")

    Q_PROPERTY(bool diagnosticsShown READ diagnosticsShown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString modeLine READ modeLine NOTIFY changed)
    Q_PROPERTY(QString routeLine READ routeLine NOTIFY changed)
    // Empty without a route.
    Q_PROPERTY(QString pathLine READ pathLine NOTIFY changed)
    Q_PROPERTY(bool relayRoute READ relayRoute NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(QString uploadLabel READ uploadLabel NOTIFY changed)
    // Empty when there is no help for the call's error.
    Q_PROPERTY(QString recoveryText READ recoveryText NOTIFY changed)
    Q_PROPERTY(QString howToFixLabel READ howToFixLabel NOTIFY changed)
    Q_PROPERTY(QString helpTitle READ helpTitle NOTIFY changed)
    Q_PROPERTY(QString okLabel READ okLabel NOTIFY changed)

public:
    explicit CallSupportViewModel(QObject *parent = nullptr);

    void update(ChatSessionHandle *chat, const std::optional<ActiveCallSession> &session);

    bool diagnosticsShown() const;
    QString title() const;
    QString modeLine() const;
    QString routeLine() const;
    QString pathLine() const;
    bool relayRoute() const;
    bool uploading() const { return _uploading; }
    QString uploadLabel() const;
    QString recoveryText() const;
    QString howToFixLabel() const;
    QString helpTitle() const;
    QString okLabel() const;

    // Uploads the call's diagnostics report; a second press while one runs does nothing.
    Q_INVOKABLE void upload();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    QCoro::Task<> _upload(std::shared_ptr<ChatService> chat, QString callId);

    QPointer<ChatSessionHandle> _chat;
    std::optional<ActiveCallSession> _session;
    bool _uploading = false;
};
