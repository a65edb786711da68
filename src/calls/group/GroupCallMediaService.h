#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"
#include "calls/group/MediaRoomClient.h"
#include "platform/EventFeed.h"
#include "protocol/CallMessages.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class MediaRoomListener;

// The audio of the one group voice room this device is in: joins the room on the media server with
// the access the server handed out, publishes the microphone, follows the room's connection and
// participants, and reports all of it as a feed of snapshots (none once no room is set). Participants
// are matched to accounts by their UIN: the "uin" attribute, else the text after the identity's last
// ":uin:".
//
// A join that fails or does not complete within 15 s is reported as failed and not retried by itself;
// a later connect to the same room replaces a client that failed or dropped, and leaves one alone that
// is still joining, joined or rejoining. Leaving never blocks on a dead media server: each teardown
// step gets 3 s.
//
// Event loop thread only. connect and disconnect never throw; setMuted passes a microphone failure on.
class GroupCallMediaService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds connectLimit{15000};
    static constexpr std::chrono::milliseconds teardownStepLimit{3000};
    // The error of a room whose reply carried no media access; the screens show their own text for it.
    static inline const QString unavailableError = QStringLiteral("group_voice_media_unavailable");

    explicit GroupCallMediaService(MediaRoomClientOptions clientOptions = {}, QObject *parent = nullptr);
    ~GroupCallMediaService() override;

    QCoro::Task<> connect(GroupCallMediaAccess access);
    QCoro::Task<> disconnect();
    void markUnavailable(const QString &roomId);
    // Throws what the microphone throws; the mute choice then stays as it was.
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setSpeakerOn(bool on);
    QCoro::Task<> dispose();

    // The current room's snapshot, none without a room.
    std::optional<GroupCallMediaSnapshot> currentSnapshot() const;
    // Every snapshot published from now on; none when the service leaves its room.
    EventStream<std::optional<GroupCallMediaSnapshot>> onStateChanged() const { return _feed.stream(); }

    // How a room participant shows in a snapshot: none without a UIN.
    static std::optional<GroupCallMediaParticipantSnapshot> _participantSnapshot(const MediaRoomParticipant &participant);
    // The trimmed text after the last ":uin:", none when there is none or it is empty.
    static std::optional<QString> _parseUinFromIdentity(const QString &identity);

private:
    void _emitState(std::optional<GroupCallMediaConnectionState> connectionStateOverride = std::nullopt);
    GroupCallMediaSnapshot _buildSnapshot(const QString &roomId,
                                          std::optional<GroupCallMediaConnectionState> connectionStateOverride) const;
    void _attachRoomListeners(MediaRoomListener &listener);
    // Whether the held client is still on its way into the room or in it.
    bool _holdsLiveClient() const;
    void _resetChoices();
    // Where an earpiece and a loudspeaker exist the speaker choice would route audio; the desktop
    // plays to its one output.
    QCoro::Task<> _applyAudioOutput();

    MediaRoomClientOptions _clientOptions;
    EventFeed<std::optional<GroupCallMediaSnapshot>> _feed;
    std::shared_ptr<MediaRoomClient> _client;
    std::unique_ptr<MediaRoomListener> _listener;
    std::optional<QString> _roomId;
    bool _muted = false;
    bool _speakerOn = true;
    std::optional<QString> _lastError;
    // The held client's join failed or timed out: it is replaced by the next connect.
    bool _clientFailed = false;
    bool _disposed = false;
};
