#pragma once

#include "platform/DeleteLater.h"
#include "platform/EventFeed.h"
#include "platform/SharedRun.h"
#include "remote/RdDirectoryListing.h"
#include "remote/RdFileAccess.h"
#include "remote/RdFramedTextChannel.h"
#include "remote/RdMessageQueue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Clock;
class RdPeerLink;
class RdSessionHolder;
class RemoteDesktopFileSystemHelper;
class RtcDataChannel;
class RtcPeerConnection;
class TimerHandle;

// The session's "rd-file" channel: JSON requests and answers as text (large ones framed), file
// bytes as binary messages. Every message received, text or binary, is handled strictly after the
// one before it has finished, whatever it waited for. The session's fileChannelState follows the
// channel: ready while it is open, connecting otherwise.
//
// Access: the viewer asks once ("fs_access_request"; callers that need it meanwhile share the one
// request and its answer, at most 60 s); the host's user answers through the access-request feed
// and the host serves listings and reads only with read-only or full access, writes only with
// full. Listings: the viewer asks ("fs_list", answered within 30 s or dropped), the host answers
// from its file roots; an answer larger than the viewer joins is answered with its failure instead.
// A viewer's listings waiting when a message too large to join is dropped fail at once with
// "Remote listing is larger than 8 MiB.". Event loop thread only.
class RdFileChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds channelWait{5000};
    static constexpr std::chrono::milliseconds channelPoll{80};
    static constexpr std::chrono::milliseconds accessAnswerWait{60000};
    static constexpr std::chrono::milliseconds listingWait{30000};
    static constexpr quint64 bufferedAmountLowThreshold = 1'048'576;

    // The messages of file transfers, passed on in order; binary ones are file bytes.
    using TransferHandler = std::function<QCoro::Task<>(std::variant<QJsonObject, QByteArray> message)>;

    RdFileChannel(RdSessionHolder &session, const RdPeerLink &link, const RemoteDesktopFileSystemHelper &files,
                  Clock &clock, QObject *parent = nullptr);
    ~RdFileChannel() override;

    // Only a channel of the current connection is taken.
    void bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    // The connection went: the session's file channel is connecting again; waiting listings fail.
    void release();
    // The session went: access modes back to none, the host's request cleared.
    void reset();
    const std::shared_ptr<RtcDataChannel> &channel() const { return _rawChannel; }
    bool isOpen() const;

    void setTransferHandler(TransferHandler handler) { _transferHandler = std::move(handler); }

    // Sends one message; StateError "Remote desktop file channel is not open." when it cannot.
    void sendJson(const QJsonObject &message);
    // A new request id: prefix, "-", epoch microseconds, "-", a counter in base 36 never reset.
    QString nextRequestId(const QString &prefix);

    // Viewer: an active viewer session, the channel open within 5 s, access granted (write access
    // when asked for). Throws StateError or TimeoutException.
    QCoro::Task<> requireViewerFileManager(bool writeAccess = false);
    // Viewer: the host's listing of a folder, or its roots for none.
    QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path);

    // Host: the request waiting for the user, and every change of it.
    std::optional<RdFileAccessRequest> pendingFileAccessRequest() const { return _pendingRequest; }
    EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const { return _requestFeed.stream(); }
    // Host: answers the waiting request with the user's choice; a failed send is thrown.
    void resolveIncomingFileAccessRequest(RdFileAccessMode mode);
    // Host: what its user granted in this session.
    RdFileAccessMode grantedMode() const { return _grantedMode; }
    // Host: the refusal text for a request that needs that access, none when it is allowed.
    std::optional<QString> refusalFor(bool writeAccess) const;

Q_SIGNALS:
    // Every change of the channel between open and not open.
    void openChanged(bool open);
    // The peer sent more than may wait while one message is handled (RdMessageQueue): what waited
    // is dropped and waiting listings fail; a transfer under way is to fail with the text.
    void overrun(const QString &failure);

private:
    using Message = RdMessageQueue::Message;

    void _updateState();
    // Sends one message's JSON text (UTF-8); StateError as sendJson.
    void _sendText(const QByteArray &text);
    void _enqueue(Message message);
    QCoro::Task<> _drain();
    QCoro::Task<> _process(Message message);
    QCoro::Task<> _waitForChannelReady();
    QCoro::Task<RdFileAccessMode> _requestRemoteFileAccess();
    QCoro::Task<RdFileAccessMode> _askHost(std::shared_ptr<Completer<RdFileAccessMode>> answer);
    void _handleFileAccessRequest(const QJsonObject &message);
    void _handleFileAccessResult(const QJsonObject &message);
    void _handleRemoteListRequest(const QJsonObject &message);
    void _handleRemoteListResult(const QJsonObject &message);
    void _failPendingListings(const QString &text);

    RdSessionHolder &_session;
    const RdPeerLink &_link;
    const RemoteDesktopFileSystemHelper &_files;
    Clock &_clock;
    TransferHandler _transferHandler;

    std::shared_ptr<RtcDataChannel> _rawChannel;
    DeleteLaterPtr<RdFramedTextChannel> _channel;
    RdMessageQueue _queue;
    bool _draining = false;
    quint64 _requestCounter = 0;

    RdFileAccessMode _grantedMode = RdFileAccessMode::none;
    RdFileAccessMode _knownMode = RdFileAccessMode::none;
    std::optional<RdFileAccessRequest> _pendingRequest;
    EventFeed<std::optional<RdFileAccessRequest>> _requestFeed;
    std::shared_ptr<Completer<RdFileAccessMode>> _accessAnswer;
    std::shared_ptr<SharedRun<RdFileAccessMode>> _outstandingAccess;
    QHash<QString, std::shared_ptr<Completer<RdDirectoryListing>>> _pendingListings;
};
