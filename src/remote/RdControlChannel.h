#pragma once

#include "platform/DeleteLater.h"
#include "remote/RdClipboardPull.h"
#include "remote/RdFramedTextChannel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DesktopClipboardService;
class RdPeerLink;
class RdSessionHolder;
class RtcDataChannel;
class RtcPeerConnection;
class TextClipboard;

// The session's "rd-control" channel: small JSON messages both ways. The host announces its
// capture size ("res", kept and sent again whenever a control channel of the session opens); the
// viewer sends quality hints, its clipboard ("clipboard" text, "clipboard_image" PNG, "clipboard_files"
// it copied over) and asks for the host's ("clipboard_pull_request"), which the host answers with its
// files ("clipboard_files_manifest"), else its image, else its text. A viewer takes clipboard
// contents only as the one answer to its own request, within 30 s, and never takes "clipboard_files".
// Malformed, unknown and misdirected messages are dropped. Sending never waits; a message sent
// while the channel is not open is lost. Event loop thread only.
class RdControlChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxClipboardTextLength = 65536;
    static constexpr qsizetype maxClipboardImageBytes = 4'194'304;

    struct Services
    {
        DesktopClipboardService &clipboard;
        TextClipboard &text;
        Clock &clock;
        // Caps the host's video at a bit rate; 0 or less lifts the cap.
        std::function<void(int maxBitrate)> applyQualityHint;
        // Host: of the clipboard's files, those it may name to the viewer.
        std::function<QStringList(const QStringList &paths)> readableFiles;
        // Host: takes the files the viewer named onto its clipboard.
        std::function<QCoro::Task<>(QStringList paths)> applyFiles;
        // Viewer: fetches the files the host named in answer to its pull.
        std::function<QCoro::Task<>(QStringList paths)> pullFiles;
    };

    RdControlChannel(RdSessionHolder &session, const RdPeerLink &link, Services services, QObject *parent = nullptr);

    // Only a channel of the current connection is taken.
    void bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    // The connection went.
    void release() { _channel.reset(); }
    // Sends when the channel is open; a "res" message is kept either way.
    void send(const QJsonObject &message);
    // The host's capture size, announced once the channel opens.
    void setCaptureSize(QSize size);
    // Viewer only (else StateError): asks the host for its clipboard.
    void requestRemoteClipboard();
    // The session went: forgets the capture size and an open request.
    void reset();

private:
    void _flushPendingResolution();
    void _onMessage(const QString &text);
    void _applyResolution(const QJsonObject &message);
    void _applyRemoteClipboard(const QString &text);
    QCoro::Task<> _applyRemoteClipboardImage(QString base64);
    QCoro::Task<> _sendHostClipboardSnapshot();

    RdSessionHolder &_session;
    const RdPeerLink &_link;
    Services _services;
    DeleteLaterPtr<RdFramedTextChannel> _channel;
    std::optional<QJsonObject> _pendingResolution;
    RdClipboardPull _pull;
};
