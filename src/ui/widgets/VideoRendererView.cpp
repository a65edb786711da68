/*
 * Keeps one sink registered with one renderer. Both setters follow the same order: detach the old
 * pair, swap the pointer, attach the new pair, then signal.
 */
#include "ui/widgets/VideoRendererView.h"

#include "calls/rtc/VideoRenderer.h"

VideoRendererView::VideoRendererView(QObject *parent) : QObject(parent) {}

VideoRendererView::~VideoRendererView()
{
    _detach();
}

QObject *VideoRendererView::renderer() const
{
    return _renderer.data();
}

void VideoRendererView::setRenderer(QObject *renderer)
{
    auto *videoRenderer = qobject_cast<VideoRenderer *>(renderer);
    if (videoRenderer == _renderer) {
        return;
    }
    // Read before the swap, to compare afterwards: going from no renderer to one without a stream
    // emits no hasSourceChanged().
    const bool had = hasSource();
    _detach();
    // Otherwise the old renderer's stream changes would still be passed on as this view's.
    QObject::disconnect(_sourceChanges);
    _renderer = videoRenderer;
    if (_renderer) {
        _sourceChanges =
            connect(_renderer, &VideoRenderer::hasSourceChanged, this, &VideoRendererView::hasSourceChanged);
    }
    _attach();
    Q_EMIT rendererChanged();
    if (had != hasSource()) {
        Q_EMIT hasSourceChanged();
    }
}

void VideoRendererView::setVideoSink(QVideoSink *sink)
{
    if (sink == _sink) {
        return;
    }
    // Must come before the assignment, while _sink still names the sink to take back.
    _detach();
    _sink = sink;
    _attach();
    Q_EMIT videoSinkChanged();
}

bool VideoRendererView::hasSource() const
{
    return _renderer && _renderer->hasSource();
}

void VideoRendererView::_detach()
{
    // Both are QPointers, null once their object is destroyed, so there is then nothing to undo.
    if (_renderer && _sink) {
        _renderer->removeSink(_sink);
        // What this view showed of the old stream must not linger.
        _sink->setVideoFrame(QVideoFrame());
    }
}

void VideoRendererView::_attach()
{
    if (_renderer && _sink) {
        _renderer->addSink(_sink);
    }
}
