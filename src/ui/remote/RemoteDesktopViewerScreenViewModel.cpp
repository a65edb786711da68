/*
 * Follows one RemoteDesktopService and turns its session snapshots into the page, the overlay and
 * the video wiring. _bind subscribes to the service, _apply stores each snapshot and moves the
 * sink when the renderer changes, and the getters compute their answers from what is stored.
 * Renderer and sink arrive independently, so both _apply and setVideoSink detach the old pair
 * before attaching the new one. The asynchronous toolbar actions run detached, wrapped in quietly.
 */
#include "ui/remote/RemoteDesktopViewerScreenViewModel.h"

#include "calls/rtc/VideoRenderer.h"
#include "chat/ChatService.h"
#include "chat/engines/RemoteDesktopServiceEngine.h"
#include "platform/AsyncTask.h"
#include "remote/DesktopClipboardService.h"
#include "remote/DesktopHostChannels.h"
#include "remote/RemoteDesktopService.h"
#include "remote/TextClipboard.h"
#include "ui/remote/RdClipboardSender.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcViewer, "talvo.rd.viewer")

// The toolbar's actions do not report failures: a message that cannot go is dropped by the engine.
QCoro::Task<> quietly(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCDebug(lcViewer) << what << "failed:" << error.what();
    }
}

} // namespace

RemoteDesktopViewerScreenViewModel::RemoteDesktopViewerScreenViewModel(QObject *parent)
    : QObject(parent), _remoteChannel(DesktopHostChannels::remote()), _clipboard(&DesktopClipboardService::instance()),
      _textClipboard(std::make_shared<QtTextClipboard>())
{}

RemoteDesktopViewerScreenViewModel::~RemoteDesktopViewerScreenViewModel()
{
    // The renderer is shared and can outlive this object, so it must not be left drawing into this
    // page's sink.
    _detachSink();
}

void RemoteDesktopViewerScreenViewModel::setChat(ChatSessionHandle *chat)
{
    if (chat == _chat) {
        return;
    }
    _chat = chat;
    // An engine of another type has no service to show; the cast then gives null, and the page is
    // bound to nothing and shows Waiting.
    auto *engine = chat ? dynamic_cast<RemoteDesktopServiceEngine *>(&chat->chat()->remoteDesktopService()) : nullptr;
    _bind(engine ? &engine->service() : nullptr);
}

void RemoteDesktopViewerScreenViewModel::setService(RemoteDesktopService *service)
{
    _bind(service);
}

void RemoteDesktopViewerScreenViewModel::setDesktop(std::shared_ptr<HostMethodChannel> remoteChannel,
                                                    DesktopClipboardService *clipboard,
                                                    std::shared_ptr<TextClipboard> textClipboard)
{
    // Each of the three may be null: the actions that need it then do nothing. The clipboard
    // service is held by a bare pointer and has to outlive this object.
    _remoteChannel = std::move(remoteChannel);
    _clipboard = clipboard;
    _textClipboard = std::move(textClipboard);
}

void RemoteDesktopViewerScreenViewModel::_bind(RemoteDesktopService *service)
{
    // The old subscription is dropped first, so that the previous service cannot report into the
    // state of the new one.
    _states = {};
    _service = service;
    _ended = false;
    // Picks up a session that is already running. _apply does not ask to close, so a session found
    // already ended here is shown as Ended.
    _apply(service ? service->currentSession() : std::nullopt);
    if (service) {
        _states = service->onStateChanged().subscribe([this](const std::optional<RdSessionSnapshot> &snapshot) {
            // A missing snapshot counts as an end too. A page that cannot close remembers it in
            // _ended, since an empty snapshot alone would read as Waiting.
            if (!snapshot || snapshot->state == RdSessionState::ended) {
                if (_canClose) {
                    Q_EMIT closeRequested();
                } else {
                    _ended = true;
                }
            } else {
                // A new session on the same service takes the page back from Ended.
                _ended = false;
            }
            _apply(snapshot);
        });
    }
    Q_EMIT serviceChanged();
}

void RemoteDesktopViewerScreenViewModel::_apply(const std::optional<RdSessionSnapshot> &snapshot)
{
    _snapshot = snapshot;
    std::shared_ptr<VideoRenderer> renderer = snapshot ? snapshot->renderer : nullptr;
    // Snapshots that keep the same renderer leave the sink alone. On a change the sink is detached
    // while _renderer still names the old one, because _detachSink works on that member.
    if (renderer != _renderer) {
        // Qualified because this class's own disconnect() hides the inherited ones.
        QObject::disconnect(_rendererSource);
        _detachSink();
        _renderer = std::move(renderer);
        if (_renderer) {
            // The overlay depends on hasSource, which can change without a new snapshot; without
            // this connection WaitingForScreen would stay up after the picture arrives.
            _rendererSource = connect(_renderer.get(), &VideoRenderer::hasSourceChanged, this,
                                      &RemoteDesktopViewerScreenViewModel::changed);
        }
        _attachSink();
    }
    Q_EMIT changed();
}

// Another screen may have given the renderer its own sink since; that one stays.
void RemoteDesktopViewerScreenViewModel::_detachSink()
{
    if (_renderer && _sink && _renderer->videoSink() == _sink) {
        _renderer->setVideoSink(nullptr);
    }
}

void RemoteDesktopViewerScreenViewModel::_attachSink()
{
    if (_renderer && _sink) {
        _renderer->setVideoSink(_sink);
    }
}

QObject *RemoteDesktopViewerScreenViewModel::serviceObject() const
{
    return _service.data();
}

RemoteDesktopViewerScreenViewModel::Page RemoteDesktopViewerScreenViewModel::page() const
{
    // Tested before the snapshot's presence, so the end stays on show after the service has
    // dropped the session.
    if (_ended || (_snapshot && _snapshot->state == RdSessionState::ended)) {
        return Page::Ended;
    }
    return _snapshot ? Page::Session : Page::Waiting;
}

RemoteDesktopViewerScreenViewModel::Overlay
RemoteDesktopViewerScreenViewModel::overlayFor(const std::optional<RdSessionSnapshot> &snapshot)
{
    if (!snapshot) {
        return Overlay::None;
    }
    switch (snapshot->state) {
    case RdSessionState::pending: return Overlay::RequestSent;
    case RdSessionState::connecting: return Overlay::Connecting;
    case RdSessionState::reconnecting: return Overlay::Reconnecting;
    case RdSessionState::active:
        // An active session still counts as waiting until its renderer exists and has a source.
        return snapshot->renderer && snapshot->renderer->hasSource() ? Overlay::None : Overlay::WaitingForScreen;
    case RdSessionState::ended: return Overlay::None;
    }
    return Overlay::None;
}

void RemoteDesktopViewerScreenViewModel::setCanClose(bool canClose)
{
    if (canClose != _canClose) {
        _canClose = canClose;
        Q_EMIT canCloseChanged();
    }
}

void RemoteDesktopViewerScreenViewModel::setVideoSink(QVideoSink *sink)
{
    if (sink == _sink) {
        return;
    }
    _detachSink();
    _sink = sink;
    _attachSink();
    Q_EMIT videoSinkChanged();
}

void RemoteDesktopViewerScreenViewModel::setQuality(int preset)
{
    // The index comes from the menu and must name a preset; -1 or 4 is ignored. Index 2 is medium
    // and sends a maxBitrate of 2000000. Without a service the choice is only stored.
    if (preset < int(RdQualityPreset::automatic) || preset > int(RdQualityPreset::low)) {
        return;
    }
    _quality = RdQualityPreset(preset);
    Q_EMIT qualityChanged();
    if (_service) {
        _service->sendControlMessage(QJsonObject{{QStringLiteral("t"), QStringLiteral("quality")},
                                                 {QStringLiteral("maxBitrate"), rdQualityMaxBitrate(_quality)}});
    }
}

void RemoteDesktopViewerScreenViewModel::sendInput(const QJsonObject &message)
{
    if (_service) {
        _service->sendInputEvent(message);
    }
}

void RemoteDesktopViewerScreenViewModel::syncClipboard()
{
    if (!_service || !_clipboard || !_textClipboard) {
        return;
    }
    // The callbacks below hold this guarded pointer and not the view-model, so a send that is
    // still running when the service is destroyed finds null and skips its step.
    QPointer<RemoteDesktopService> service = _service;
    std::shared_ptr<TextClipboard> text = _textClipboard;
    const RdClipboardSender sender(
        *_clipboard, *text,
        [service](const QJsonObject &message) {
            if (service) {
                service->sendControlMessage(message);
            }
        },
        [service](QStringList paths) -> QCoro::Task<> {
            if (service) {
                co_await service->syncClipboardFilesToRemote(std::move(paths));
            }
        });
    // The text clipboard rides along so that it outlives the run.
    startDetached(quietly([](RdClipboardSender sender, std::shared_ptr<TextClipboard>) -> QCoro::Task<> {
                      // The sender is a parameter because the coroutine's frame keeps parameters;
                      // captures would die with the temporary lambda while the send is still
                      // suspended.
                      co_await sender.send();
                  }(sender, text),
                          QStringLiteral("Sending the clipboard")),
                  QStringLiteral("rd.viewer.syncClipboard"));
}

void RemoteDesktopViewerScreenViewModel::receiveClipboard()
{
    if (_service) {
        startDetached(quietly(_service->requestRemoteClipboardToLocal(), QStringLiteral("Receiving the clipboard")),
                      QStringLiteral("rd.viewer.receiveClipboard"));
    }
}

void RemoteDesktopViewerScreenViewModel::toggleFullscreen()
{
    if (!_remoteChannel) {
        return;
    }
    // Passed on as an argument in the same way, so the call keeps its channel even if setDesktop
    // replaces it or the page goes away meanwhile.
    std::shared_ptr<HostMethodChannel> channel = _remoteChannel;
    startDetached(quietly([](std::shared_ptr<HostMethodChannel> channel) -> QCoro::Task<> {
                      co_await channel->invoke(QStringLiteral("toggleFullscreen"));
                  }(channel),
                          QStringLiteral("Toggling full screen")),
                  QStringLiteral("rd.viewer.toggleFullscreen"));
}

void RemoteDesktopViewerScreenViewModel::disconnect()
{
    // Nothing is reset here: the page changes when the service reports the end to the subscription
    // made in _bind.
    if (_service) {
        startDetached(quietly(_service->endSession(true), QStringLiteral("Disconnecting")),
                      QStringLiteral("rd.viewer.disconnect"));
    }
}
