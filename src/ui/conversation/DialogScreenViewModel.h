#pragma once

#include "chat/ActiveCallSession.h"
#include "chat/ChatConnectionState.h"
#include "db/LocalMessageTranscript.h"
#include "platform/Completer.h"
#include "platform/Subscription.h"
#include "platform/TimerHandle.h"
#include "remote/RdSessionSnapshot.h"
#include "ui/conversation/ConversationSideSource.h"
#include "ui/conversation/DialogTextHelpers.h"
#include "ui/conversation/GapFillGate.h"
#include "ui/conversation/HistoryListModel.h"
#include "ui/conversation/MemberRefreshGate.h"
#include "ui/conversation/MessageWindow.h"
#include "ui/conversation/ReloadGate.h"
#include "ui/message/MessageMediaSource.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/ConnectionStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

class ChatService;

// The state of one conversation page: the window of stored messages and outbox rows, the side
// data drawn between them (tasks, calls, group voice rooms), the header and banners, and where the
// reader is in the history. Built from the page's inputs; `start()` reads and subscribes, and
// destroying it (closing the page) ends every subscription and timer.
//
// Lives on the interface thread. Every action runs detached, checks after each wait that the page
// still exists, and reports a failure through `notice`. A read of the history that fails locally
// reaches the shell's uncaught-error handling; server fetches that fail are swallowed (the stored
// messages still show).
class DialogScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The page's inputs; set before start().
    Q_PROPERTY(qint64 conversationId MEMBER _conversationId NOTIFY inputsChanged)
    Q_PROPERTY(QString title MEMBER _title NOTIFY inputsChanged)
    Q_PROPERTY(QString selfUin MEMBER _selfUin NOTIFY inputsChanged)
    Q_PROPERTY(ChatSessionHandle *chat MEMBER _chat NOTIFY inputsChanged)
    // A message to bring into view and highlight once; 0 for none.
    Q_PROPERTY(qint64 initialMessageId MEMBER _initialMessageId NOTIFY inputsChanged)
    // Where attachments are fetched from.
    Q_PROPERTY(MessageMediaSource *mediaSource READ mediaSource WRITE setMediaSource NOTIFY inputsChanged)

    // The history rows, newest first.
    Q_PROPERTY(HistoryListModel *history READ history CONSTANT)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    // An AppAvatarKind value.
    Q_PROPERTY(int headerAvatarKind READ headerAvatarKind NOTIFY changed)
    Q_PROPERTY(QString headerAvatarPath READ headerAvatarPath NOTIFY changed)
    Q_PROPERTY(bool headerOnline READ headerOnline NOTIFY changed)
    // The end-to-end shield before the title.
    Q_PROPERTY(bool encrypted READ encrypted NOTIFY changed)
    Q_PROPERTY(bool remoteDesktopShown READ remoteDesktopShown NOTIFY changed)
    Q_PROPERTY(ConnectionStatus::Value connectionState READ connectionState NOTIFY changed)
    // The key-change banner's text; empty while the keys did not change.
    Q_PROPERTY(QString keyChangedText READ keyChangedText NOTIFY changed)
    // The pinned banner: shown, its two lines, whether a pinned message is known.
    Q_PROPERTY(bool pinnedShown READ pinnedShown NOTIFY changed)
    Q_PROPERTY(QString pinnedCountText READ pinnedCountText NOTIFY changed)
    Q_PROPERTY(QString pinnedLine READ pinnedLine NOTIFY changed)
    Q_PROPERTY(bool pinnedKnown READ pinnedKnown NOTIFY changed)
    // The history follows its newest end.
    Q_PROPERTY(bool stickToBottom READ stickToBottom NOTIFY changed)
    Q_PROPERTY(bool jumpShown READ jumpShown NOTIFY changed)
    Q_PROPERTY(QString jumpBadge READ jumpBadge NOTIFY changed)
    // The call strip is shown (a call exists).
    Q_PROPERTY(bool callShown READ callShown NOTIFY changed)
    Q_PROPERTY(QVariant currentCall READ currentCall NOTIFY changed)
    // The remote desktop engine's session (an RdSessionSnapshot) for the call strip; invalid without one.
    Q_PROPERTY(QVariant currentDesktop READ currentDesktop NOTIFY changed)
    Q_PROPERTY(QString remoteDesktopTooltip READ remoteDesktopTooltip NOTIFY changed)
    Q_PROPERTY(QString unpinTooltip READ unpinTooltip NOTIFY changed)

public:
    explicit DialogScreenViewModel(QObject *parent = nullptr);
    ~DialogScreenViewModel() override;

    // Where a page's calls, rooms, members and avatars come from, made for its chat service; pages
    // started without one leave those parts empty. The program installs it once at start.
    using SideSourceFactory = std::function<std::shared_ptr<ConversationSideSource>(ChatSessionHandle *chat)>;
    static void setSideSourceFactory(SideSourceFactory factory);
    // Reads, subscribes and starts the first load. Idempotent.
    Q_INVOKABLE void start();

    MessageMediaSource *mediaSource() const { return _mediaSource; }
    void setMediaSource(MessageMediaSource *source) { _mediaSource = source; }
    HistoryListModel *history() { return &_rows; }
    QString headerTitle() const;
    int headerAvatarKind() const;
    QString headerAvatarPath() const;
    bool headerOnline() const;
    bool encrypted() const { return _names.conversation && _names.conversation->e2eEnabled(); }
    bool remoteDesktopShown() const;
    ConnectionStatus::Value connectionState() const { return ConnectionStatus::fromChat(_connection); }
    QString keyChangedText() const;
    bool pinnedShown() const { return !_pinnedIds.isEmpty(); }
    QString pinnedCountText() const;
    QString pinnedLine() const;
    bool pinnedKnown() const { return _latestPinned().has_value(); }
    bool stickToBottom() const { return _stickToBottom; }
    bool jumpShown() const { return _selected.isEmpty() && !_stickToBottom && !_window.isEmpty(); }
    QString jumpBadge() const;
    bool callShown() const { return _call.has_value(); }
    // The call for the call strip, as the banner takes it.
    QVariant currentCall() const;
    QVariant currentDesktop() const;
    QString remoteDesktopTooltip() const;
    QString unpinTooltip() const;

    // What the composer and the message actions read and ask of the page.
    ChatService *chatService() const { return _service(); }
    qint64 conversationId() const { return _conversationId; }
    std::optional<int> memberRole() const { return _memberRole; }
    bool selectionMode() const { return !_selected.isEmpty(); }
    const QSet<qint64> &selection() const { return _selected; }
    // Keeps the loaded ones of these ids as the selection.
    void setSelection(QSet<qint64> ids);
    void refreshTaskSummary();

    const MessageWindow &window() const { return _window; }
    std::optional<qint64> highlightedMessageId() const { return _highlighted; }
    const DialogNames &names() const { return _names; }

    // The view reports where the reader is: the distances to both ends (none before the list has
    // a position), the rows shown at both edges, and whether the window is active.
    Q_INVOKABLE void reportViewport(double distanceFromNewest, double distanceFromOldest, int firstVisibleRow,
                                    int lastVisibleRow);
    Q_INVOKABLE void setWindowActive(bool active);
    // The history area's height changed (the window resized); settles at the newest end when
    // following it.
    Q_INVOKABLE void historyHeightChanged(double height);
    Q_INVOKABLE void jumpToLatest();
    Q_INVOKABLE void openReplyTarget(qint64 messageId);
    // The reply header of that message was tapped.
    Q_INVOKABLE void openReplyOf(qint64 messageId);
    Q_INVOKABLE void openPinnedMessage();
    Q_INVOKABLE void unpinShownMessage();
    Q_INVOKABLE void openHeaderCard();
    // A group message's sender name, a forward's author or a forward's source was tapped: the
    // person's profile, or the info screen of the group or channel the message came from.
    Q_INVOKABLE void openSender(qint64 messageId);
    Q_INVOKABLE void openForwardAuthor(qint64 messageId);
    Q_INVOKABLE void openForwardSource(qint64 messageId);
    Q_INVOKABLE void openCallsScreen();
    // The media of a video or file message was tapped: fetch it and open it when that is safe,
    // else ask to save it (saveInsteadRequested).
    Q_INVOKABLE void openAttachment(qint64 messageId);
    // "Take in work" on a task card: the user becomes its assignee, then the task opens.
    Q_INVOKABLE void claimTask(const QString &taskId);
    // "Open room" on a live room's card or event.
    Q_INVOKABLE void openVoiceRoom();
    // The picture of an image message was tapped: its file opens in the viewer.
    Q_INVOKABLE void openImage(qint64 messageId);
    // A tap on a task card's "Open".
    Q_INVOKABLE void openTask(const QString &taskId);
    // "Join voice chat" on the live room's card: joins, then the room opens.
    Q_INVOKABLE void joinVoiceRoom(const QString &roomId);
    // "End for all" on the live room's card; the card goes when the chat service drops the room.
    Q_INVOKABLE void endVoiceRoom(const QString &roomId);
    // The call strip's actions, each on the active call; accepting (a remote desktop request once
    // the user allowed it) opens the calls screen.
    Q_INVOKABLE void acceptCall();
    Q_INVOKABLE void rejectCall();
    Q_INVOKABLE void hangupCall();
    // The header's remote desktop control: starts a session with the peer and opens the viewer,
    // opens the viewer of a session already running, or the calls screen during another call.
    Q_INVOKABLE void startRemoteDesktop();
    Q_INVOKABLE void openRemoteDesktopViewer();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    // A short text for the floating notice.
    void notice(const QString &text);
    // The view scrolls: a row into view at 0.18 of the height (animated), or to the newest end.
    void scrollToRowRequested(int row);
    void scrollToNewestRequested();
    // The attachment at that local path could run programs: the page offers to save it instead.
    void saveInsteadRequested(const QString &path, const QString &fileName, const QString &question,
                              const QString &cancelText, const QString &saveText);
    // A picture to show full size.
    void imageViewerRequested(const QString &path);
    // The conversation is gone: the page closes itself.
    void closeRequested();

private:
    // One read of the window from the store: the newest stored messages, the outbox rows, and the
    // newest recorded gap among those messages.
    struct WindowRead
    {
        QList<LocalMessage> messages;
        QList<OutboxMessage> outbox;
        std::optional<LocalHistoryGap> gap;
    };

    ChatService *_service() const;
    void _scheduleMessageReload();
    QCoro::Task<> _loadMessages();
    void _finishReload();
    QCoro::Task<> _loadOlder();
    QCoro::Task<> _fetchNewestOnce();
    QCoro::Task<WindowRead> _readWindow();
    QCoro::Task<> _fillGap();
    QCoro::Task<std::optional<LocalMessage>> _ensureVisible(qint64 messageId);
    void _applyRead(WindowRead read);
    void _primeReferences();
    QCoro::Task<> _refreshTranscripts();
    QCoro::Task<> _resolve(qint64 messageId);
    void _scheduleConversationReload();
    void _openProfile(const QString &uin, const QString &title);
    QCoro::Task<> _loadConversation();
    QCoro::Task<> _refreshContactNames();
    QCoro::Task<> _refreshTasks();
    QCoro::Task<> _refreshCalls();
    void _refreshVoice();
    void _requestMembers(bool atOpen);
    void _armMemberTimer(qint64 now);
    QCoro::Task<> _readMembers();
    QCoro::Task<> _revealInitialMessage();
    QCoro::Task<> _openAttachment(LocalMessage message);
    void _handleCall(const std::optional<ActiveCallSession> &call);
    using ChatAction = std::function<QCoro::Task<>(ChatService &)>;
    void _runChatAction(const QString &label, ChatAction action, std::function<void(DialogScreenViewModel &)> then = {});
    void _highlight(qint64 messageId);
    void _scrollToMessage(qint64 messageId);
    void _markReadIfVisible();
    std::optional<LocalMessage> _latestPinned() const;
    void _redraw();

    // Inputs.
    qint64 _conversationId = 0;
    QString _title;
    QString _selfUin;
    QPointer<ChatSessionHandle> _chat;
    qint64 _initialMessageId = 0;
    std::shared_ptr<ConversationSideSource> _side;
    QPointer<MessageMediaSource> _mediaSource;
    // Made over the chat service when the page was given no media source.
    std::unique_ptr<MessageMediaSource> _ownMediaSource;

    bool _started = false;
    MessageWindow _window{QString()};
    DialogNames _names;
    HistoryListModel _rows;
    QList<LocalConversation> _tasks;
    QList<LocalCallHistoryEntry> _calls;
    std::optional<HistoryVoiceRoom> _liveRoom;
    QList<HistoryVoiceEvent> _voiceEvents;
    QList<qint64> _pinnedIds;
    QSet<qint64> _selected;
    QSet<qint64> _resolving;
    // The stored transcripts of the loaded videos and voice notes, read anew after every reload.
    QHash<qint64, LocalMessageTranscript> _transcripts;
    std::optional<int> _memberRole;
    ChatConnectionState _connection = ChatConnectionState::connected;
    std::optional<ActiveCallSession> _call;
    std::optional<RdSessionSnapshot> _desktop;

    ReloadGate _reloads;
    GapFillGate _gapFill;
    // The gap whose loading row shows, while the page fills it.
    std::optional<LocalHistoryGap> _fillingGap;
    bool _historyFetched = false;
    bool _loadingOlder = false;
    QList<Completer<bool>> _olderWaiters;
    bool _hasMoreHistory = true;
    // The store may hold messages older than the window even when the server has none (an import,
    // history the server no longer keeps); cleared when a stored older page adds nothing.
    bool _storeHasOlder = true;
    bool _mayHaveOlder() const { return _hasMoreHistory || _storeHasOlder; }
    bool _conversationSeen = false;
    bool _securityRefreshed = false;
    bool _membersRequested = false;
    bool _initialRevealed = false;
    bool _initialRevealing = false;

    bool _stickToBottom = true;
    bool _windowActive = true;
    // The rows the view last reported visible, by key once they are drawn: rows that arrive later
    // move their indices.
    int _firstVisibleRow = -1;
    int _lastVisibleRow = -1;
    QString _firstVisibleKey;
    QString _lastVisibleKey;
    double _historyHeight = -1;
    std::optional<qint64> _highlighted;
    std::optional<qint64> _lastMarkedSeq;

    MemberRefreshGate _memberGate;
    std::unique_ptr<TimerHandle> _conversationTimer;
    std::unique_ptr<TimerHandle> _highlightTimer;
    std::unique_ptr<TimerHandle> _memberTimer;
    std::vector<Subscription> _subscriptions;
    QMetaObject::Connection _pinConnection;
    QMetaObject::Connection _settingsConnection;
    QMetaObject::Connection _languageConnection;
};
