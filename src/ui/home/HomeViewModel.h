#pragma once

#include "ui/home/ActiveCallValue.h"
#include "chat/ChatConnectionState.h"
#include "remote/RdSessionSnapshot.h"
#include "platform/Subscription.h"
#include "ui/home/UnreadBadges.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/ConnectionStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The home screen of a signed-in account: five tabs (Contacts, Calls, Chats, Tasks, Settings)
// starting on Chats, the unread badges of Chats and Tasks, the connection banner while the chat
// service is not connected, the remote desktop host banner while another account controls this
// desktop, and the call overlay while a call exists (not on the Calls tab) with its accept, decline
// and hang-up. Incoming calls are the shell's to open; this screen only follows the current call.
// Accepting goes through the step every screen's accept shares (CallAcceptance); a viewer's
// file-access request asks through the registered prompt. Both prompts show in the screen's
// HostPromptSlot.
//
// Lives on the interface thread; every wait checks that the screen still exists and that its
// chat service is still the same.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The chat service the screen shows; setting another one binds the screen to it.
    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY chatChanged)
    // 0 Contacts, 1 Calls, 2 Chats, 3 Tasks, 4 Settings.
    Q_PROPERTY(int selectedTab READ selectedTab WRITE selectTab NOTIFY changed)
    Q_PROPERTY(int chatsUnread READ chatsUnread NOTIFY changed)
    Q_PROPERTY(int tasksUnread READ tasksUnread NOTIFY changed)
    // The badge texts: empty, the count, or "99+".
    Q_PROPERTY(QString chatsBadge READ chatsBadge NOTIFY changed)
    Q_PROPERTY(QString tasksBadge READ tasksBadge NOTIFY changed)
    Q_PROPERTY(ConnectionStatus::Value connectionState READ connectionState NOTIFY changed)
    Q_PROPERTY(bool hostBannerVisible READ hostBannerVisible NOTIFY changed)
    // The viewer's name for the host banner.
    Q_PROPERTY(QString hostBannerTitle READ hostBannerTitle NOTIFY changed)
    // At most one file-access status line for the host banner.
    Q_PROPERTY(QStringList hostBannerStatuses READ hostBannerStatuses NOTIFY changed)
    Q_PROPERTY(bool callOverlayVisible READ callOverlayVisible NOTIFY changed)
    // The current call (an ActiveCallSession) for the call banner; invalid without one.
    Q_PROPERTY(QVariant currentCall READ currentCall NOTIFY changed)
    // The remote desktop engine's session (an RdSessionSnapshot) for the call banner; invalid without one.
    Q_PROPERTY(QVariant currentDesktop READ currentDesktop NOTIFY changed)
    // The Settings tab's dot: the last update check found a newer build.
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)

public:
    static constexpr int contactsTab = 0;
    static constexpr int callsTab = 1;
    static constexpr int chatsTab = 2;
    static constexpr int tasksTab = 3;
    static constexpr int settingsTab = 4;
    static inline const QString filePromptName = QStringLiteral("RemoteDesktopFilePermissionDialog");

    explicit HomeViewModel(QObject *parent = nullptr);
    ~HomeViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    int selectedTab() const { return _selectedTab; }
    void selectTab(int tab);
    int chatsUnread() const { return _badges.chats; }
    int tasksUnread() const { return _badges.tasks; }
    QString chatsBadge() const { return UnreadBadges::text(_badges.chats); }
    QString tasksBadge() const { return UnreadBadges::text(_badges.tasks); }
    ConnectionStatus::Value connectionState() const { return ConnectionStatus::fromChat(_connection); }
    bool hostBannerVisible() const;
    QString hostBannerTitle() const;
    QStringList hostBannerStatuses() const;
    bool callOverlayVisible() const { return _call.has_value() && _selectedTab != callsTab; }
    QVariant currentCall() const { return _call ? QVariant::fromValue(*_call) : QVariant(); }
    QVariant currentDesktop() const { return _remoteDesktop ? QVariant::fromValue(*_remoteDesktop) : QVariant(); }
    std::optional<QString> lastIncomingCallId() const { return _lastIncomingCallId; }
    bool updateAvailable() const;

    // A back request: false when it is the window's to handle (on Chats), true when it selected Chats.
    Q_INVOKABLE bool back();
    // The application became active ("resumed") or not.
    Q_INVOKABLE void setApplicationActive(bool active);
    // The call overlay's "open": the full view of the current call on the window's stack (the
    // remote desktop viewer for a session this side views, else the calls screen).
    Q_INVOKABLE void openFullscreenCallScreen();
    // The host banner's stop action: hangs up the remote desktop call this side hosts.
    Q_INVOKABLE void stopSharing();
    // The call overlay's actions on the current call; each does nothing without one. Accepting a
    // remote desktop request first asks whether the peer may view and control this desktop; an
    // accepted voice or video call opens its full view.
    Q_INVOKABLE void acceptActiveCall();
    Q_INVOKABLE void rejectActiveCall();
    Q_INVOKABLE void hangupActiveCall();

Q_SIGNALS:
    void chatChanged();
    void changed();
    // A short text for the floating notice.
    void notice(const QString &text);

private:
    // A check of the release feed, unless one ran lately.
    void _refreshUpdates();
    void _bind();
    void _handleCallState(const std::optional<ActiveCallSession> &call);
    void _reloadUnreadBadge();
    QCoro::Task<> _reloadUnreadBadgeAsync();
    void _presentFileAccessDialog(const RdFileAccessRequest &request);
    QCoro::Task<> _askFileAccess(QString peerName);
    using ChatAction = std::function<QCoro::Task<>(std::shared_ptr<ChatService>)>;
    // Runs the action on the chat service of now; a failure becomes a notice.
    QCoro::Task<> _runChatAction(ChatAction action);
    QCoro::Task<> _accept(ActiveCallSession call);
    // Turns the call down (reject) or ends it (hang-up); a failure becomes the notice.
    QCoro::Task<> _finish(QString callId, bool hangUp);

    QPointer<ChatSessionHandle> _chat;
    int _selectedTab = chatsTab;
    UnreadBadges _badges;
    ChatConnectionState _connection = ChatConnectionState::connected;
    std::optional<ActiveCallSession> _call;
    std::optional<RdSessionSnapshot> _remoteDesktop;
    std::optional<QString> _lastIncomingCallId;
    bool _fileDialogShown = false;
    quint64 _reloads = 0;
    Subscription _callState;
    Subscription _connectionState;
    Subscription _conversations;
    Subscription _remoteDesktopState;
    Subscription _fileAccessRequests;
};
