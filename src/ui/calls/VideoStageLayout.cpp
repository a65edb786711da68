/*
 * Decides which video stream fills the stage, which one sits in the preview, and where that
 * preview may lie. The functions keep no state; the caller stores the swap and the offset and
 * passes them in with the current stage size. Each preview position passes through clamp, both
 * when shown and when stored after a drag.
 */
#include "ui/calls/VideoStageLayout.h"

#include <algorithm>

namespace VideoStageLayout {

Streams choose(bool remoteVideo, bool hasRemoteRenderer, bool hasLocalRenderer, bool swapped)
{
    const bool remoteAvailable = remoteVideo && hasRemoteRenderer;
    const bool bothAvailable = remoteAvailable && hasLocalRenderer;
    const bool isSwapped = bothAvailable && swapped;
    Streams streams;
    if (remoteAvailable && !isSwapped) {
        streams.main = Stream::remote;
    } else {
        streams.main = hasLocalRenderer ? Stream::local : Stream::none;
        streams.mainMirrored = true;
    }
    if (bothAvailable) {
        streams.preview = isSwapped ? Stream::remote : Stream::local;
        streams.previewMirrored = !isSwapped;
    }
    return streams;
}

QPointF defaultOffset(QSizeF stage)
{
    return {stage.width() - previewSize.width() - previewMargin, stage.height() - previewSize.height() - previewMargin};
}

QPointF clamp(QPointF offset, QSizeF stage)
{
    // std::clamp needs its upper bound at or above the lower one. On a stage 100 wide, 100 - 110 -
    // 12 is -22, so max raises the bound to 12.
    const double maxX = std::max(previewMargin, stage.width() - previewSize.width() - previewMargin);
    const double maxY = std::max(previewMargin, stage.height() - previewSize.height() - previewMargin);
    return {std::clamp(offset.x(), previewMargin, maxX), std::clamp(offset.y(), previewMargin, maxY)};
}

QPointF shown(const std::optional<QPointF> &stored, QSizeF stage)
{
    return clamp(stored.value_or(defaultOffset(stage)), stage);
}

QPointF dragged(const std::optional<QPointF> &stored, QPointF delta, QSizeF stage)
{
    // Starts from the place on screen, not the raw stored offset, so after the stage shrinks a
    // drag moves the preview at once.
    return clamp(shown(stored, stage) + delta, stage);
}

std::optional<QString> keyFor(const std::optional<ActiveCallSession> &session)
{
    if (session && session->mediaType == CallMediaType::video && !isFinishedCallState(session->state)) {
        return session->callId;
    }
    return std::nullopt;
}

} // namespace VideoStageLayout
