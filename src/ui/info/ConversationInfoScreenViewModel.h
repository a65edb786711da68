#pragma once

#include "db/LocalConversation.h"
#include "platform/Clock.h"
#include "platform/Subscription.h"
#include "protocol/GroupMessages.h"
#include "ui/info/ConversationContentCounters.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/CoalescedReload.h"
#include "ui/widgets/ConversationSearchSheetViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class ChatService;

// The card of one group or channel: the stored row, the server's member list and counters over
// the newest 300 stored messages, with the page's quick actions.
//
// Stored-data reloads are coalesced: one starts 80 ms after the last change notice, one read is in
// flight at a time, and a notice during a read gives one read after it, so results apply in start
// order. The member list costs a server request and is fetched only at open, after this page's own
// member, invitation and avatar actions, and when the stored row's role or sending right changes.
class ConversationInfoScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs, set once before start().
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    Q_PROPERTY(qint64 conversationId MEMBER _conversationId NOTIFY inputsChanged)
    // The title and kind (1 group, 2 channel) as the opener knows them.
    Q_PROPERTY(QString fallbackTitle MEMBER _fallbackTitle NOTIFY inputsChanged)
    Q_PROPERTY(int kind MEMBER _openedKind NOTIFY inputsChanged)

    // Until the first load finished.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isChannel READ isChannel NOTIFY changed)
    Q_PROPERTY(bool canManageMembers READ canManageMembers NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY changed)
    Q_PROPERTY(QString avatarPath READ avatarPath NOTIFY changed)
    // Maps of action (name), icon and label, in the strip's order.
    Q_PROPERTY(QVariantList quickActions READ quickActions NOTIFY changed)
    // Maps of icon, label and value for the seven counter tiles.
    Q_PROPERTY(QVariantList counterTiles READ counterTiles NOTIFY changed)
    // Maps of uin (text), name, subtitle and avatarPath, in the server's order.
    Q_PROPERTY(QVariantList memberRows READ memberRows NOTIFY changed)
    Q_PROPERTY(QString membersTitle READ membersTitle NOTIFY changed)
    Q_PROPERTY(QString notificationSummary READ notificationSummary NOTIFY changed)
    // "Leave Group" or "Unsubscribe", and the question asked before it.
    Q_PROPERTY(QString leaveLabel READ leaveLabel NOTIFY changed)
    Q_PROPERTY(QString leaveQuestion READ leaveQuestion NOTIFY changed)
    // The stored conversation has a picture: "Remove Photo" is offered.
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)

public:
    explicit ConversationInfoScreenViewModel(QObject *parent = nullptr);
    ~ConversationInfoScreenViewModel() override;

    bool loading() const { return _loading; }
    bool isGroup() const { return _kind() == LocalConversation::typeGroup; }
    bool isChannel() const { return _kind() == LocalConversation::typeChannel; }
    bool canManageMembers() const;
    QString title() const;
    QString headerSubtitle() const;
    QString avatarPath() const;
    QVariantList quickActions() const;
    QVariantList counterTiles() const;
    QVariantList memberRows() const;
    QString membersTitle() const;
    QString notificationSummary() const;
    QString leaveLabel() const;
    QString leaveQuestion() const;
    bool hasAvatar() const;
    const ConversationContentCounters &counters() const { return _counters; }
    const QList<GroupMember> &members() const { return _members; }

    // How the search sheet shows a message: images "Media", voice notes "Voice", anything else its
    // text, else "Files" for a file and "Messages" otherwise.
    static QString previewText(const LocalMessage &message);

    Q_INVOKABLE void start();
    // Leaves the group or unsubscribes, once the user confirmed.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void openTaskList();
    // The search sheet over the newest stored messages; a chosen one opens the conversation.
    Q_INVOKABLE void searchInConversation();
    Q_INVOKABLE void openGroupVoice();
    Q_INVOKABLE void openUser(const QString &uin, const QString &name);
    // The members dialog closed: its actions may have changed the list.
    Q_INVOKABLE void membersDialogClosed();
    // Gathers the invitation choices; answers through inviteCandidatesReady.
    Q_INVOKABLE void prepareInvitation();
    Q_INVOKABLE void invite(const QString &uin);
    // The picture sheet: a photo (this system has no capture without a camera), a gallery picture
    // (an upright copy goes to the crop page through cropRequested) and removal.
    Q_INVOKABLE void takePhoto();
    Q_INVOKABLE void pickedFromGallery(const QUrl &file);
    // The crop page's result, uploaded and then deleted whatever the outcome.
    Q_INVOKABLE void uploadCropped(const QString &path);
    Q_INVOKABLE void removeAvatar();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void notice(const QString &text);
    // The user left: the page closes, saying label.
    void left(const QString &label);
    // Maps of uin, label and subtitle, with the picker's title, confirm label and empty text.
    void cropRequested(const QString &copy);
    // The camera page is to open; its copy goes to cropRequested.
    void cameraRequested();
    void searchSheetRequested(ConversationSearchSheetViewModel *sheet);
    void inviteCandidatesReady(const QVariantList &candidates, const QString &title, const QString &confirmLabel,
                               const QString &emptyText);

private:
    ChatService *_service() const;
    QString _ownUin() const;
    int _kind() const;
    // Asks for a coalesced reload; members too when asked by any notice meanwhile.
    void _requestReload(bool withMembers);
    QCoro::Task<> _load(bool withMembers);
    // One reload, its failure reported as the application's.
    QCoro::Task<> _reloadOnce();
    QCoro::Task<> _leave();
    QCoro::Task<> _openGroupVoice();
    QCoro::Task<> _search();
    QCoro::Task<> _prepareInvitation();
    QCoro::Task<> _invite(qint64 uin);
    QCoro::Task<> _uploadCropped(QString path);
    QCoro::Task<> _removeAvatar();
    // After a picture change: "Profile updated." and a reload with members, or the failure's text.
    void _avatarChanged(std::exception_ptr failure);

    QPointer<ChatSessionHandle> _chat;
    qint64 _conversationId = 0;
    QString _fallbackTitle;
    int _openedKind = 0;

    std::optional<LocalConversation> _conversation;
    QList<GroupMember> _members;
    ConversationContentCounters _counters;
    bool _loading = true;
    bool _started = false;

    bool _wantMembers = false;
    // Before the subscriptions that ask it to read, so it outlives them.
    CoalescedReload _reload{[this] { return _reloadOnce(); }};
    std::vector<Subscription> _subscriptions;
};
