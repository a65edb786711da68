#pragma once

#include <QString>

// Where a session's file access stands: idle, asked, or answered by the host.
enum class RdFileAccessState { idle, requesting, granted, denied };

// What the host allows the viewer to do with its files.
enum class RdFileAccessMode { none, readOnly, full };

// A viewer's request, on the host, to reach its files; the host's user answers it. Immutable.
struct RdFileAccessRequest
{
    // The call the viewer named, else the session's.
    QString callId;
    // Shown to the host's user.
    QString peerName;

    friend bool operator==(const RdFileAccessRequest &, const RdFileAccessRequest &) = default;
};

namespace RdFileAccessModes {
// "none", "read_only", "full".
QString wireText(RdFileAccessMode mode);
// Anything but "full" and "read_only" counts as none.
RdFileAccessMode fromWire(const QString &text);
} // namespace RdFileAccessModes
