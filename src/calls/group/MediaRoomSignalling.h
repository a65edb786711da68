#pragma once

#include "platform/Completer.h"
#include "platform/EventFeed.h"
#include "platform/TimerHandle.h"

#include "livekit_rtc.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QWebSocket;

// The signalling connection of one join to the group voice media server: a WebSocket (the server's
// certificate verified) to the media address with "/rtc" appended, whose binary frames each carry one
// SignalRequest (out) or SignalResponse (in). It answers for itself what keeps the connection alive:
// after the join response it pings every `ping_interval` seconds and counts no pong within
// `ping_timeout` seconds as a lost connection, and it keeps the newest token the server refreshed.
// Every other message goes to the listeners of responses(); an undecodable frame counts as a lost
// connection.
//
// Event loop thread only; timers run on the process clock. lost() fires at most once, never after
// close().
class MediaRoomSignalling : public QObject
{
    Q_OBJECT
public:
    // The protocol version whose messages the client uses: the leave request's action came with it.
    static constexpr int protocolVersion = 13;
    // How the client names itself to the server.
    static constexpr const char *sdkName = "cpp";

    explicit MediaRoomSignalling(QSslConfiguration tls, QObject *parent = nullptr);
    ~MediaRoomSignalling() override;

    // The join address for a media address and token: "/rtc" appended, http becoming ws and https
    // wss, with the query access_token, auto_subscribe=1, protocol, sdk and version. Throws
    // MediaRoomException for an address that is no web address, and for an unencrypted one (ws, http)
    // to a host other than this machine.
    static QUrl joinUrl(const QString &mediaUrl, const QString &token);

    // Opens the WebSocket; completes once it is open. Throws MediaRoomException with the socket's
    // error text (a refused token ends here, with the server's HTTP status).
    QCoro::Task<> open(QString mediaUrl, QString token);
    void send(const livekit::SignalRequest &request);
    // Drops the socket at once without waiting for anything; nothing is reported afterwards.
    void close();

    bool isOpen() const;
    // The token this join was opened with, or the newest one the server handed out since.
    const QString &token() const { return _token; }
    EventStream<livekit::SignalResponse> responses() const { return _responses.stream(); }
    // The connection was lost, with why.
    EventStream<QString> lost() const { return _lost.stream(); }

private:
    void _onMessage(const QByteArray &frame);
    void _startPings(const livekit::JoinResponse &join);
    void _ping();
    void _lose(const QString &reason);

    QSslConfiguration _tls;
    QWebSocket *_socket = nullptr;
    QString _token;
    EventFeed<livekit::SignalResponse> _responses;
    EventFeed<QString> _lost;
    std::chrono::milliseconds _pingInterval{0};
    std::chrono::milliseconds _pingTimeout{0};
    std::unique_ptr<TimerHandle> _pingTimer;
    std::unique_ptr<TimerHandle> _pongDeadline;
    qint64 _roundTripMs = 0;
    bool _opened = false;
    // The open in progress, if any.
    std::optional<Completer<std::optional<QString>>> _opening;
    bool _closed = false;
    bool _wasLost = false;
};
