#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"
#include "chat/GroupVoiceRoom.h"
#include "platform/Subscription.h"
#include "platform/TimerHandle.h"
#include "ui/calls/RoomParticipantModel.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ChatService;
class DisplayWakeLock;

// The live group voice room of one group conversation: the room and its audio, who speaks, the
// participants, and joining, leaving, muting, the audio output and ending the room for everybody.
// Everything comes from the chat service and follows its change notices.
//
// The screen keeps the display awake through a wake lock of its own, so that closing it leaves a
// video call's hold alone. Member names are fetched again when conversations change, at most one
// fetch at a time and one a second.
class GroupCallRoomScreenViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY inputsChanged)
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY inputsChanged)
    Q_PROPERTY(QString selfUin READ selfUin WRITE setSelfUin NOTIFY inputsChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasRoom READ hasRoom NOTIFY changed)
    Q_PROPERTY(QString endedText READ endedText NOTIFY changed)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString membershipText READ membershipText NOTIFY changed)
    Q_PROPERTY(QString mediaStatusText READ mediaStatusText NOTIFY changed)
    Q_PROPERTY(bool mediaFailed READ mediaFailed NOTIFY changed)
    // Empty when there is none.
    Q_PROPERTY(QString mediaErrorText READ mediaErrorText NOTIFY changed)
    Q_PROPERTY(bool someoneSpeaks READ someoneSpeaks NOTIFY changed)
    Q_PROPERTY(QString speakerText READ speakerText NOTIFY changed)
    Q_PROPERTY(QString participantsHeading READ participantsHeading NOTIFY changed)
    Q_PROPERTY(QString noParticipantsText READ noParticipantsText NOTIFY changed)
    // A progress indicator instead of the participants: names are loading and nothing is known.
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY changed)
    Q_PROPERTY(RoomParticipantModel *participants READ participants CONSTANT)
    Q_PROPERTY(bool joined READ joined NOTIFY changed)
    Q_PROPERTY(bool canEndForAll READ canEndForAll NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool mediaControlsEnabled READ mediaControlsEnabled NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool speakerOn READ speakerOn NOTIFY changed)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed)
    Q_PROPERTY(QString outputLabel READ outputLabel NOTIFY changed)
    Q_PROPERTY(QString joinLeaveLabel READ joinLeaveLabel NOTIFY changed)
    Q_PROPERTY(QString endForAllLabel READ endForAllLabel NOTIFY changed)

public:
    using WakeLockFactory = std::function<std::shared_ptr<DisplayWakeLock>()>;

    explicit GroupCallRoomScreenViewModel(QObject *parent = nullptr);
    ~GroupCallRoomScreenViewModel() override;

    // Where screens get their own wake lock (the desktop's unless a test sets one; null restores it).
    static void setWakeLockFactory(WakeLockFactory factory);

    void classBegin() override { _complete = false; }
    void componentComplete() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    qint64 conversationId() const { return _conversationId; }
    void setConversationId(qint64 conversationId);
    QString selfUin() const { return _selfUin; }
    void setSelfUin(const QString &selfUin);

    QString title() const;
    bool hasRoom() const { return _room.has_value(); }
    QString endedText() const;
    QString cardTitle() const;
    QString countText() const;
    QString membershipText() const;
    QString mediaStatusText() const;
    bool mediaFailed() const;
    QString mediaErrorText() const;
    bool someoneSpeaks() const { return _media && !_media->speakingUins.isEmpty(); }
    QString speakerText() const;
    QString participantsHeading() const;
    QString noParticipantsText() const;
    bool loadingShown() const;
    RoomParticipantModel *participants() { return &_participants; }
    bool joined() const;
    bool canEndForAll() const;
    bool busy() const { return _busy; }
    bool mediaControlsEnabled() const;
    bool muted() const { return _media && _media->muted; }
    bool speakerOn() const { return _media && _media->speakerOn; }
    QString muteLabel() const;
    QString outputLabel() const;
    QString joinLeaveLabel() const;
    QString endForAllLabel() const;

    // The state of the display wake lock this screen last asked for.
    bool keepsScreenOn() const { return _wakeOn; }
    const std::optional<ActiveGroupVoiceRoom> &room() const { return _room; }

    Q_INVOKABLE void joinOrLeave();
    Q_INVOKABLE void endForAll();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    // A short text for the floating notice.
    void notice(const QString &text);
    // The room was left or ended from here: the page goes.
    void closeRequested();

private:
    using Action = std::function<QCoro::Task<>(ChatService &, QString roomId)>;

    void _bind();
    void _readRoom();
    void _rebuild();
    std::shared_ptr<ChatService> _service() const;
    QCoro::Task<> _loadConversation();
    QCoro::Task<> _syncRoomSnapshot();
    // At most one member fetch runs, and fetches start at least a second apart.
    void _requestNames();
    QCoro::Task<> _loadNames();
    void _ensureMediaConnectedIfNeeded();
    void _syncWakeLock(bool forceOff = false);
    bool _shouldKeepScreenOn() const;
    void _run(const char *name, Action action, bool closeAfter);

    QPointer<ChatSessionHandle> _chat;
    qint64 _conversationId = 0;
    QString _selfUin;
    bool _complete = true;
    quint64 _generation = 0;

    std::optional<ActiveGroupVoiceRoom> _room;
    std::optional<GroupCallMediaSnapshot> _media;
    std::optional<int> _role;
    std::optional<QString> _conversationTitle;
    QMap<QString, QString> _names;
    bool _busy = false;
    bool _loadingNames = false;
    bool _namesInFlight = false;
    bool _namesWanted = false;
    qint64 _lastNamesStartMs = -1;
    std::unique_ptr<TimerHandle> _namesTimer;
    bool _wakeOn = false;
    std::shared_ptr<DisplayWakeLock> _wakeLock;
    Subscription _roomChanges;
    Subscription _conversationChanges;
    Subscription _mediaChanges;
    Subscription _contactChanges;
    RoomParticipantModel _participants;
};
