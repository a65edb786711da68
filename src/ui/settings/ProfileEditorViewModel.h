#pragma once

#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The profile editor: saves the display name and username through the chat service, one save at a
// time. A blank name is left out of the update; the username is sent as typed (trimmed), also
// empty. The server checks the username; its refusal is told and the page stays as typed.
class ProfileEditorViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    explicit ProfileEditorViewModel(QObject *parent = nullptr);

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    bool saving() const { return _saving; }

    // The avatar's name while the typed name is blank: "UIN " and the UIN.
    Q_INVOKABLE QString avatarName(const QString &typedName) const;
    // "OK"; `saved` follows a successful save.
    Q_INVOKABLE void save(const QString &displayName, const QString &username);
    QCoro::Task<> saveAsync(QString displayName, QString username);

Q_SIGNALS:
    void changed();
    void saved();
    void notice(const QString &text);

private:
    QPointer<ChatSessionHandle> _chat;
    bool _saving = false;
};
