#pragma once

#include "chat/ActiveCallSession.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the two video streams of a one-to-one video call go on the stage, and where its movable
// preview sits. Plain functions of what the chat service has and what the user did.
namespace VideoStageLayout {

inline constexpr double aspectRatio = 0.75; // width to height
inline constexpr double cornerRadius = 22;
inline constexpr QSizeF previewSize{110, 160};
inline constexpr double previewMargin = 12;
inline constexpr double previewRadius = 18;

enum class Stream { none, local, remote };

struct Streams
{
    Stream main = Stream::none;
    bool mainMirrored = false;
    // None when there is no preview.
    Stream preview = Stream::none;
    bool previewMirrored = false;

    friend bool operator==(const Streams &, const Streams &) = default;
};

// The own picture is always shown mirrored, the other side's never. Without the remote stream the
// own fills the stage and there is no preview; a swap only counts while both exist.
Streams choose(bool remoteVideo, bool hasRemoteRenderer, bool hasLocalRenderer, bool swapped);

// The bottom-right corner, a margin from both edges.
QPointF defaultOffset(QSizeF stage);
// Keeps the preview a margin inside the stage; a stage too small for that pins it at the margin.
QPointF clamp(QPointF offset, QSizeF stage);
// Where the preview shows: the stored offset or the default, kept inside.
QPointF shown(const std::optional<QPointF> &stored, QSizeF stage);
// The offset stored after a drag moved the preview by delta.
QPointF dragged(const std::optional<QPointF> &stored, QPointF delta, QSizeF stage);

// The call a swap and a moved preview belong to: a video call that is not over, else none.
std::optional<QString> keyFor(const std::optional<ActiveCallSession> &session);

} // namespace VideoStageLayout
