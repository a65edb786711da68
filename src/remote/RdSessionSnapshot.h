#pragma once

#include "remote/RdFileAccess.h"
#include "remote/RdFileChannelState.h"
#include "remote/RdRole.h"
#include "remote/RdSessionState.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

class VideoRenderer;

// The state of one remote desktop session, replaced whole on every change.
struct RdSessionSnapshot
{
    // The fields a copy changes; a field left unset keeps its value, so a copy never clears one.
    struct Changes
    {
        std::optional<RdSessionState> state = std::nullopt;
        std::optional<int> screenWidth = std::nullopt;
        std::optional<int> screenHeight = std::nullopt;
        std::optional<RdFileChannelState> fileChannelState = std::nullopt;
        std::optional<RdFileAccessState> fileAccessState = std::nullopt;
        std::optional<RdFileAccessMode> fileAccessMode = std::nullopt;
        std::optional<QString> errorText = std::nullopt;
    };

    QString callId;
    qint64 peerUin = 0;
    QString peerName;
    RdRole role = RdRole::viewer;
    RdSessionState state = RdSessionState::pending;
    // The viewer's view of the host's screen; none on the host and for a pending viewer session.
    std::shared_ptr<VideoRenderer> renderer;
    // The host's capture size as its last "res" message said.
    std::optional<int> screenWidth;
    std::optional<int> screenHeight;
    RdFileChannelState fileChannelState = RdFileChannelState::connecting;
    RdFileAccessState fileAccessState = RdFileAccessState::idle;
    RdFileAccessMode fileAccessMode = RdFileAccessMode::none;
    // Why the session's start failed.
    std::optional<QString> errorText;

    RdSessionSnapshot copyWith(const Changes &changes) const;

    friend bool operator==(const RdSessionSnapshot &, const RdSessionSnapshot &) = default;
};

Q_DECLARE_METATYPE(RdSessionSnapshot)
