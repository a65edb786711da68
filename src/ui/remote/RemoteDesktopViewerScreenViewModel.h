#pragma once

#include "platform/Subscription.h"
#include "remote/RdSessionSnapshot.h"
#include "ui/remote/RdQualityPreset.h"
#include "ui/shell/ChatSessionHandle.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class DesktopClipboardService;
class HostMethodChannel;
class RemoteDesktopService;
class TextClipboard;
class VideoRenderer;

// The viewer screen's state over the chat service's remote desktop engine: what the page shows
// (a spinner before any session, the session, or its end), the waiting overlay, the chosen
// quality, and the toolbar's actions. The engine's video goes to the sink the page gives.
//
// When the session ends or goes away a page that can close is asked to (closeRequested);
// otherwise the page keeps showing the end. Leaving the page leaves the session running.
// Interface thread only.
class RemoteDesktopViewerScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum class Page { Waiting, Session, Ended };
    Q_ENUM(Page)
    // The waiting overlay over the video, or none.
    enum class Overlay { None, RequestSent, Connecting, Reconnecting, WaitingForScreen };
    Q_ENUM(Overlay)

private:
    // The chat service whose engine the screen shows.
    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY serviceChanged)
    // The engine itself, for the file manager's dialog.
    Q_PROPERTY(QObject *service READ serviceObject NOTIFY serviceChanged)
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(Overlay overlay READ overlay NOTIFY changed)
    Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
    // Only while the session is active.
    Q_PROPERTY(bool fileManagerEnabled READ fileManagerEnabled NOTIFY changed)
    // The chosen preset's index in the menu (RdQualityPreset); "Auto" on every new screen.
    Q_PROPERTY(int quality READ quality NOTIFY qualityChanged)
    // Whether the page was pushed over another and can close itself.
    Q_PROPERTY(bool canClose READ canClose WRITE setCanClose NOTIFY canCloseChanged)
    // Where the host's video goes: the page's video output.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    explicit RemoteDesktopViewerScreenViewModel(QObject *parent = nullptr);
    ~RemoteDesktopViewerScreenViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    // The engine to show, when there is no chat service (tests); it must outlive the view-model.
    void setService(RemoteDesktopService *service);
    // The host code channel and clipboards the toolbar uses; by default the process's own.
    void setDesktop(std::shared_ptr<HostMethodChannel> remoteChannel, DesktopClipboardService *clipboard,
                    std::shared_ptr<TextClipboard> textClipboard);

    QObject *serviceObject() const;
    Page page() const;
    Overlay overlay() const { return overlayFor(_snapshot); }
    static Overlay overlayFor(const std::optional<RdSessionSnapshot> &snapshot);
    QString peerName() const { return _snapshot ? _snapshot->peerName : QString(); }
    bool fileManagerEnabled() const { return _snapshot && _snapshot->state == RdSessionState::active; }
    int quality() const { return int(_quality); }
    bool canClose() const { return _canClose; }
    void setCanClose(bool canClose);
    QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);

    Q_INVOKABLE void setQuality(int preset);
    Q_INVOKABLE void sendInput(const QJsonObject &message);
    // Sends the local clipboard to the host.
    Q_INVOKABLE void syncClipboard();
    // Asks the host for its clipboard.
    Q_INVOKABLE void receiveClipboard();
    Q_INVOKABLE void toggleFullscreen();
    // Ends the session and hangs its call up.
    Q_INVOKABLE void disconnect();

Q_SIGNALS:
    void serviceChanged();
    void changed();
    void qualityChanged();
    void canCloseChanged();
    void videoSinkChanged();
    // The session is over and the page can close: it should, with any dialog over it.
    void closeRequested();

private:
    void _bind(RemoteDesktopService *service);
    void _apply(const std::optional<RdSessionSnapshot> &snapshot);
    void _attachSink();
    void _detachSink();

    QPointer<ChatSessionHandle> _chat;
    QPointer<RemoteDesktopService> _service;
    std::shared_ptr<HostMethodChannel> _remoteChannel;
    DesktopClipboardService *_clipboard = nullptr;
    std::shared_ptr<TextClipboard> _textClipboard;
    std::optional<RdSessionSnapshot> _snapshot;
    std::shared_ptr<VideoRenderer> _renderer;
    QMetaObject::Connection _rendererSource;
    QPointer<QVideoSink> _sink;
    RdQualityPreset _quality = RdQualityPreset::automatic;
    bool _ended = false;
    bool _canClose = false;
    Subscription _states;
};
