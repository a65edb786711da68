#pragma once

#include <QString>

enum class RdSessionState { pending, connecting, active, reconnecting, ended };
enum class RdRole { host, viewer };
enum class RdFileAccessMode { none, readOnly, full };
enum class RdFileAccessState { none, requesting, granted, denied };

// The remote desktop engine's current session, as the chat service and the screens read it.
struct RdSessionSnapshot
{
    QString callId;
    RdSessionState state = RdSessionState::pending;
    RdRole role = RdRole::viewer;
    RdFileAccessState fileAccessState = RdFileAccessState::none;
    RdFileAccessMode fileAccessMode = RdFileAccessMode::none;

    friend bool operator==(const RdSessionSnapshot &, const RdSessionSnapshot &) = default;
};

// A viewer's request, on the host, to reach its files.
struct RdFileAccessRequest
{
    QString peerName;

    friend bool operator==(const RdFileAccessRequest &, const RdFileAccessRequest &) = default;
};
