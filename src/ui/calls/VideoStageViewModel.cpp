/*
 * Holds what a video stage shows and tells QML when it changes. The owner calls update with the
 * chat service and the session; that refreshes the renderers and the text, and then the layout is
 * chosen again. The user's swap and drag change only the stored choices, which live as long as the
 * call's key. Nothing here watches the service, so new renderers appear only after the next
 * update.
 */
#include "ui/calls/VideoStageViewModel.h"

#include "calls/rtc/VideoRenderer.h"
#include "chat/ChatService.h"
#include "ui/calls/CallStatusText.h"

VideoStageViewModel::VideoStageViewModel(QObject *parent) : QObject(parent) {}

void VideoStageViewModel::update(const ChatService *chat, const std::optional<ActiveCallSession> &session)
{
    const std::optional<QString> key = VideoStageLayout::keyFor(session);
    // The key is empty for a finished call or one without video, so these also drop the swap and
    // the moved preview.
    if (key != _key) {
        _key = key;
        _swapped = false;
        _offset.reset();
    }
    // The renderers are held as QPointers and not owned here; one destroyed between updates reads
    // as null.
    _local = chat ? chat->localVideoRenderer() : nullptr;
    _remote = chat ? chat->remoteVideoRenderer() : nullptr;
    _remoteVideo = chat && chat->hasRemoteCallVideo();
    // A failed connection is said by the status line over the stage; the stage does not repeat it.
    _placeholder = session && session->transportState != VoiceCallTransportState::failed
        ? CallStatusText::transport(*session)
        : QString();
    _choose();
}

void VideoStageViewModel::_choose()
{
    _streams = VideoStageLayout::choose(_remoteVideo, _remote != nullptr, _local != nullptr, _swapped);
    Q_EMIT changed();
}

VideoRenderer *VideoStageViewModel::_rendererFor(VideoStageLayout::Stream stream) const
{
    switch (stream) {
    case VideoStageLayout::Stream::local: return _local;
    case VideoStageLayout::Stream::remote: return _remote;
    case VideoStageLayout::Stream::none: return nullptr;
    }
    return nullptr;
}

QObject *VideoStageViewModel::mainRenderer() const
{
    return _rendererFor(_streams.main);
}

QObject *VideoStageViewModel::previewRenderer() const
{
    return _rendererFor(_streams.preview);
}

QPointF VideoStageViewModel::shownOffset(bool stored, QPointF offset, double width, double height) const
{
    return VideoStageLayout::shown(stored ? std::optional(offset) : std::nullopt, QSizeF(width, height));
}

void VideoStageViewModel::toggle()
{
    // The flag flips even while only one stream exists; the layout ignores it until both do.
    _swapped = !_swapped;
    _choose();
}

void VideoStageViewModel::drag(double dx, double dy, double width, double height)
{
    _offset = VideoStageLayout::dragged(_offset, QPointF(dx, dy), QSizeF(width, height));
    Q_EMIT changed();
}
