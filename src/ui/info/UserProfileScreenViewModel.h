#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "platform/Subscription.h"
#include "protocol/CallMessages.h"
#include "protocol/ContactMessages.h"
#include "settings/ContactCallPrivacy.h"
#include "ui/info/UserProfileRules.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/CoalescedReload.h"
#include "ui/widgets/ConversationSearchSheetViewModel.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ChatService;

// One person's profile (or the user's own): who they are, whether they are online, the private
// conversation's counters and notification summary, the groups both share, and the actions on them.
//
// Three loads (the person, the private conversation, the common groups) run side by side and each
// stores its own part; change notices reread through CoalescedReload. The common groups keep each
// group's member list for the life of the screen, so a notice asks the server only about groups not
// seen before. Interface thread only; steps that wait drop their result when the screen has gone.
class UserProfileScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs, set before start(): the chat service, the person's UIN, the user's UIN and the name the
    // opener knew.
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    Q_PROPERTY(QString uin MEMBER _uin NOTIFY inputsChanged)
    Q_PROPERTY(QString selfUin MEMBER _selfUin NOTIFY inputsChanged)
    Q_PROPERTY(QString fallbackName MEMBER _fallbackName NOTIFY inputsChanged)

    // Until the first reread has finished.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString presenceLabel READ presenceLabel NOTIFY changed)
    Q_PROPERTY(QString avatarPath READ avatarPath NOTIFY changed)
    // The notification summary of the private conversation, or of the defaults without one.
    Q_PROPERTY(QString notificationSummary READ notificationSummary NOTIFY changed)
    // Tiles: [{ "label", "value", "icon" }] messages, media, files, common groups.
    Q_PROPERTY(QVariantList stats READ stats NOTIFY changed)
    // [{ "id", "title" }] of the groups both are in.
    Q_PROPERTY(QVariantList commonGroups READ commonGroups NOTIFY changed)
    Q_PROPERTY(bool encryptionAvailable READ encryptionAvailable NOTIFY changed)
    // The encryption dialog: the stored safety number ("..." when none) and whether keys changed.
    Q_PROPERTY(QString safetyNumber READ safetyNumber NOTIFY changed)
    Q_PROPERTY(bool keyChanged READ keyChanged NOTIFY changed)
    // Every word of the page by name.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    // The entries of the "More" sheet.
    enum Choice { Rename = 1, Clear = 2, BlockCalls = 3, InvisibleCalls = 4 };
    Q_ENUM(Choice)

    explicit UserProfileScreenViewModel(QObject *parent = nullptr);
    ~UserProfileScreenViewModel() override;

    bool loading() const { return _loading; }
    QString displayName() const;
    QString badge() const;
    bool online() const;
    QString presenceLabel() const;
    QString avatarPath() const;
    QString notificationSummary() const;
    QVariantList stats() const;
    QVariantList commonGroups() const;
    bool encryptionAvailable() const { return _conversation && _conversation->e2eEnabled(); }
    QString safetyNumber() const;
    bool keyChanged() const { return _conversation && _conversation->e2eKeyChanged(); }
    QVariantMap texts() const;
    bool isSelf() const;
    const std::optional<LocalConversation> &privateConversation() const { return _conversation; }
    const UserProfileCounters &counters() const { return _counters; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void openChat();
    // 1 voice, 2 video.
    Q_INVOKABLE void call(int mediaType);
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void openTasks();
    Q_INVOKABLE void searchInConversation();
    Q_INVOKABLE void openCommonGroup(qint64 conversationId);
    // The "More" sheet: [{ "choice", "text" }]; no clearing on one's own profile.
    Q_INVOKABLE QVariantList moreActions() const;
    // A sheet choice that needs no further input (call privacy).
    Q_INVOKABLE void run(int choice);
    // Whether the sheet's choice has something to act on (a contact to rename, a chat to clear).
    Q_INVOKABLE bool canRun(int choice) const;
    // The rename dialog's inputs: { "localName", "serverName" }.
    Q_INVOKABLE QVariantMap renameInputs() const;
    Q_INVOKABLE void saveLocalName(const QString &text);
    // Confirmed: deletes the private conversation for the user.
    Q_INVOKABLE void clearConversation();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void notice(const QString &text);
    void searchSheetRequested(ConversationSearchSheetViewModel *sheet);

private:
    ChatService *_service() const;
    QCoro::Task<> _loadAll();
    QCoro::Task<> _loadProfile();
    QCoro::Task<> _loadConversationContext();
    QCoro::Task<> _loadCommonGroups();
    QCoro::Task<std::optional<qint64>> _ensurePmConversationId();
    QCoro::Task<qint64> _startPm();
    QCoro::Task<> _openPm();
    QCoro::Task<> _call(CallMediaType mediaType);
    QCoro::Task<> _openNotifications();
    QCoro::Task<> _openTasks();
    QCoro::Task<> _search();
    QCoro::Task<> _setPrivacy(ContactCallPrivacy privacy);
    QCoro::Task<> _saveLocalName(std::optional<QString> name);
    QCoro::Task<> _clear(qint64 conversationId);
    void _pushDialog(qint64 conversationId, const QString &title);
    void _fail();

    QPointer<ChatSessionHandle> _chat;
    QString _uin;
    QString _selfUin;
    QString _fallbackName;
    bool _started = false;
    bool _loading = true;
    std::optional<ContactInfo> _record;
    std::optional<LocalContact> _contact;
    std::optional<LocalConversation> _conversation;
    UserProfileCounters _counters;
    QList<LocalConversation> _commonGroups;
    // Member UINs of every group read so far, kept for the screen's life.
    QHash<qint64, QSet<qint64>> _groupMembers;
    CoalescedReload _reload;
    CoalescedReload _contextReload;
    std::vector<Subscription> _subscriptions;
};
