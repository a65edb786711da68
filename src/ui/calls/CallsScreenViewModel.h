#pragma once

#include "chat/ActiveCallSession.h"
#include "platform/Subscription.h"
#include "remote/RdSessionSnapshot.h"
#include "ui/calls/CallConfirmDialogViewModel.h"
#include "ui/calls/CallSupportViewModel.h"
#include "ui/calls/CallsHistoryModel.h"
#include "ui/calls/VideoStageViewModel.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/widgets/PrivateContactNoteDialogViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One calls screen (the Calls tab or a pushed page; both may exist at once): the full-screen view
// of the chat service's call while one is not over, with its texts and its actions, the ringback
// while an outgoing call rings out, and otherwise the history of calls and the live voice rooms,
// filtered and searched. It never changes the session itself: it asks the
// chat service and shows what the service publishes next. Incoming calls are the shell's to open;
// this screen only switches views.
//
// Lives on the interface thread; every wait checks that the screen and its chat service are
// still the same.
class CallsScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY chatChanged)
    // A call exists and is not over: the page is the full-screen call view.
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)
    Q_PROPERTY(QString peerTitle READ peerTitle NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // Empty when there is none.
    Q_PROPERTY(QString secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)
    // 1 voice, 2 video, 3 remote desktop.
    Q_PROPERTY(int mediaType READ mediaType NOTIFY changed)
    // The ActiveCallState position (0 outgoing .. 6 missed).
    Q_PROPERTY(int callState READ callState NOTIFY changed)
    Q_PROPERTY(bool incoming READ incoming NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool speakerOn READ speakerOn NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The mute and speaker actions: shown for voice and video, enabled while active and not busy.
    Q_PROPERTY(bool mediaControlsShown READ mediaControlsShown NOTIFY changed)
    Q_PROPERTY(bool mediaControlsEnabled READ mediaControlsEnabled NOTIFY changed)
    // A remote desktop call this side views: the way into the viewer page.
    Q_PROPERTY(bool fullscreenActionShown READ fullscreenActionShown NOTIFY changed)
    // The ringtone runs as this screen's ringback.
    Q_PROPERTY(bool ringbackActive READ ringbackActive NOTIFY changed)
    // An active video call: the centre shows the video stage instead of the hero.
    Q_PROPERTY(bool stageShown READ stageShown NOTIFY changed)
    Q_PROPERTY(VideoStageViewModel *stage READ stage CONSTANT)
    // The diagnostics card and the call-fix help.
    Q_PROPERTY(CallSupportViewModel *support READ support CONSTANT)

    Q_PROPERTY(QString declineLabel READ declineLabel NOTIFY changed)
    Q_PROPERTY(QString answerLabel READ answerLabel NOTIFY changed)
    Q_PROPERTY(QString declineSymbol READ declineSymbol NOTIFY changed)
    Q_PROPERTY(QString answerSymbol READ answerSymbol NOTIFY changed)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed)
    Q_PROPERTY(QString speakerLabel READ speakerLabel NOTIFY changed)
    Q_PROPERTY(QString fullscreenLabel READ fullscreenLabel NOTIFY changed)
    Q_PROPERTY(QString endLabel READ endLabel NOTIFY changed)

    Q_PROPERTY(CallsHistoryModel *history READ history CONSTANT)
    // 0 all, 1 incoming, 2 outgoing, 3 missed.
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY changed)
    // The search field's text as typed.
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    // 0 the list, 1 no calls at all, 2 nothing passes the filter and the search.
    Q_PROPERTY(int emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString historyTitle READ historyTitle NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
    // All, Incoming, Outgoing, Missed.
    Q_PROPERTY(QStringList filterLabels READ filterLabels NOTIFY changed)

public:
    explicit CallsScreenViewModel(QObject *parent = nullptr);
    ~CallsScreenViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    const std::optional<ActiveCallSession> &session() const { return _session; }

    bool fullscreen() const { return _session && !isFinishedCallState(_session->state); }
    QString peerTitle() const;
    QString statusText() const;
    QString secondaryText() const;
    QString typeLabel() const;
    int mediaType() const;
    int callState() const;
    bool incoming() const { return _session && _session->state == ActiveCallState::incoming; }
    bool muted() const { return _session && _session->isMuted; }
    bool speakerOn() const { return _session && _session->speakerOn; }
    bool busy() const { return _busy; }
    bool mediaControlsShown() const;
    bool mediaControlsEnabled() const;
    bool fullscreenActionShown() const;
    bool ringbackActive() const;
    bool stageShown() const;
    VideoStageViewModel *stage() { return &_stage; }
    CallSupportViewModel *support() { return &_support; }

    QString declineLabel() const;
    QString answerLabel() const;
    QString declineSymbol() const;
    QString answerSymbol() const;
    QString muteLabel() const;
    QString speakerLabel() const;
    QString fullscreenLabel() const;
    QString endLabel() const;

    CallsHistoryModel *history() { return &_history; }
    int filter() const { return int(_input.filter); }
    void setFilter(int filter);
    QString searchQuery() const { return _input.query; }
    void setSearchQuery(const QString &query);
    int emptyState() const { return int(CallsHistoryRows::emptyState(_input)); }
    QString emptyTitle() const { return CallsHistoryRows::emptyTitle(CallsHistoryRows::emptyState(_input)); }
    QString emptyMessage() const { return CallsHistoryRows::emptyMessage(CallsHistoryRows::emptyState(_input)); }
    QString historyTitle() const { return CallsHistoryRows::title(); }
    QString searchHint() const { return CallsHistoryRows::searchHint(); }
    QStringList filterLabels() const;

    // The measures of the full-screen view for the room it has (keys of CallViewMetrics).
    Q_INVOKABLE QVariantMap metrics(double width, double height) const;

    // Answers the incoming call; a remote desktop request is accepted only once the user allowed it.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void hangup();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void openRemoteDesktopViewer();

    // The history's actions, by the entry's call id or the room's id.
    // A tap on an entry: asks, then calls the peer again the same way.
    Q_INVOKABLE void redial(const QString &callId);
    // A long press on an entry: the actions menu (actionsRequested).
    Q_INVOKABLE void showHistoryActions(const QString &callId);
    // A row of the actions menu, 1 to 7 in menu order.
    Q_INVOKABLE void runHistoryAction(const QString &callId, int row);
    // Asks, then deletes; deleteAnswered tells a swiped tile whether to go.
    Q_INVOKABLE void deleteHistoryEntry(const QString &callId);
    Q_INVOKABLE void openRoom(const QString &roomId);
    Q_INVOKABLE void joinRoom(const QString &roomId);

Q_SIGNALS:
    void chatChanged();
    void changed();
    // A short text for the floating notice.
    void notice(const QString &text);
    // For the page to show; the asker awaits the answer.
    void confirmRequested(CallConfirmDialogViewModel *dialog);
    void noteDialogRequested(PrivateContactNoteDialogViewModel *dialog);
    void actionsRequested(const QString &callId, const QString &title, const QStringList &rows);
    void deleteAnswered(const QString &callId, bool deleted);

private:
    using Action = std::function<QCoro::Task<>(ChatService &, QString callId)>;

    void _bind();
    void _setSession(std::optional<ActiveCallSession> session);
    void _syncRingback();
    void _reloadHistory();
    QCoro::Task<> _reloadHistoryAsync();
    void _reloadRooms();
    void _rebuildHistory();
    bool _canAct() const { return _chat && _session && !_busy; }
    // Runs one of the actions that hold the screen busy until it ends.
    QCoro::Task<> _runBusy(Action action);
    QCoro::Task<> _toggle(std::function<QCoro::Task<>(ChatService &)> change);
    std::optional<LocalCallHistoryEntry> _entry(const QString &callId) const;
    std::optional<ActiveGroupVoiceRoom> _room(const QString &roomId) const;
    // Asks the page's question; no when the screen or its chat service went meanwhile.
    QCoro::Task<bool> _confirm(CallConfirmDialogViewModel::Texts texts);
    // Starts a call from the history, holding the screen busy; type 3 asks for the peer's screen.
    QCoro::Task<> _startFromHistory(qint64 conversationId, int mediaType);
    QCoro::Task<> _redial(LocalCallHistoryEntry entry);
    QCoro::Task<> _openChat(LocalCallHistoryEntry entry);
    QCoro::Task<> _setPrivacy(QString uin, ContactCallPrivacy privacy);
    QCoro::Task<> _editNote(LocalCallHistoryEntry entry);
    QCoro::Task<bool> _delete(LocalCallHistoryEntry entry);
    QCoro::Task<> _joinRoom(ActiveGroupVoiceRoom room);

    QPointer<ChatSessionHandle> _chat;
    std::optional<ActiveCallSession> _session;
    std::optional<RdSessionSnapshot> _remoteDesktop;
    bool _busy = false;
    Subscription _callState;
    Subscription _remoteDesktopState;
    Subscription _historyChanges;
    Subscription _roomChanges;
    Subscription _contactChanges;
    Subscription _noteChanges;
    CallsHistoryInput _input;
    CallsHistoryModel _history;
    VideoStageViewModel _stage;
    CallSupportViewModel _support;
    quint64 _historyReloads = 0;
};
