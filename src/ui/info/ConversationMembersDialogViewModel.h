#pragma once

#include "protocol/GroupMessages.h"
#include "ui/info/MemberActions.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ChatService;

// The members of one group or channel as an owner or admin manages them: roles, sending rights,
// bans, ownership and removal. The list is the server's, in its order; after a done action it is
// read again, after a refused one it stays as it was and the refusal's own text is the notice.
class ConversationMembersDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs, set once before start().
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    Q_PROPERTY(qint64 conversationId MEMBER _conversationId NOTIFY inputsChanged)
    Q_PROPERTY(bool channel MEMBER _channel NOTIFY inputsChanged)
    // "Subscribers" for a channel, "Participants" for a group.
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    // One map per member: uin (text), name, subtitle, avatarPath, hasActions.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // An action runs: rows and the dialog's own button wait.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The failed load's own text; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit ConversationMembersDialogViewModel(QObject *parent = nullptr);

    QString title() const;
    QVariantList members() const;
    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    QString errorText() const { return _errorText; }
    const QList<GroupMember> &loadedMembers() const { return _members; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    // The member's sheet entries: maps of kind, label and destructive; none while busy.
    Q_INVOKABLE QVariantList actionsFor(const QString &uin) const;
    // The question to ask before the action (title and text), or an empty map.
    Q_INVOKABLE QVariantMap confirmationFor(int kind, const QString &uin) const;
    // Runs the action, already confirmed where a question was due.
    Q_INVOKABLE void run(int kind, const QString &uin);

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void notice(const QString &text);

private:
    ChatService *_service() const;
    std::optional<GroupMember> _member(const QString &uin) const;
    QString _ownUin() const;
    QCoro::Task<> _load();
    QCoro::Task<> _run(MemberActionKind::Value kind, qint64 uin);
    QCoro::Task<> _perform(ChatService *chat, MemberActionKind::Value kind, qint64 uin);

    QPointer<ChatSessionHandle> _chat;
    qint64 _conversationId = 0;
    bool _channel = false;
    QList<GroupMember> _members;
    bool _loading = true;
    bool _busy = false;
    QString _errorText;
    bool _started = false;
};
