#pragma once

#include "net/PlatformTrust.h"
#include "platform/Completer.h"
#include "platform/DeleteLater.h"
#include "platform/EventFeed.h"
#include "protocol/CallEvent.h"
#include "protocol/CallSignalEvent.h"
#include "protocol/DeleteMessagesEvent.h"
#include "protocol/EditMessageEvent.h"
#include "protocol/FrameReader.h"
#include "protocol/GroupCallParticipantEvent.h"
#include "protocol/GroupCallStateEvent.h"
#include "protocol/IncomingMessage.h"
#include "protocol/PrekeyLowEvent.h"
#include "protocol/PresenceEvent.h"
#include "protocol/ProfileNotifyEvent.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/ReactionEvent.h"
#include "protocol/ReadReceiptEvent.h"
#include "protocol/RequestOptions.h"
#include "protocol/ServerRegistrationMode.h"
#include "protocol/StateEvent.h"
#include "protocol/TalvoServerConfig.h"
#include "protocol/TaskMessages.h"
#include "protocol/TlvCodec.h"
#include "protocol/TypingEvent.h"

#include <QList>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

// One TLS connection to the messaging server: greets it, answers its pings, hands pushes to their
// feeds and every other frame to the one request waiting for a reply.
//
// Replies are matched to requests by frame type only, so an owner keeps at most one request
// waiting at a time; one-way frames and pushes may interleave freely. Everything runs on the
// thread that connected. Any failure of the connection (goodbye, socket error or end, broken
// framing, a reply that does not come in time) ends it for good and raises onConnectionClosed once;
// the owner then closes it and connects anew.
class TalvoProtocolClient : public std::enable_shared_from_this<TalvoProtocolClient>
{
public:
    static constexpr std::chrono::seconds connectLimit{15};
    static constexpr std::chrono::seconds replyWait{10};
    static inline const QByteArray applicationProtocol = QByteArrayLiteral("talvo/0");

    // Connects and greets within connectLimit. Fails with SocketException, HandshakeException,
    // TimeoutException or TalvoProtocolException.
    static QCoro::Task<std::shared_ptr<TalvoProtocolClient>> connect(TalvoServerConfig server,
                                                                       QSslConfiguration tls = PlatformTrust::clientConfiguration());

    ~TalvoProtocolClient();
    TalvoProtocolClient(const TalvoProtocolClient &) = delete;
    TalvoProtocolClient &operator=(const TalvoProtocolClient &) = delete;

    // Says goodbye (unless told not to or the connection already failed) and tears the socket down.
    // Never fails; a second call does nothing. Raises no connection-closed notice.
    QCoro::Task<> close(bool sendGoodbye = true);

    ServerRegistrationMode registrationMode() const { return _registrationMode; }
    std::optional<QString> mediaBaseUrl() const { return _mediaBaseUrl; }
    bool isOpen() const { return !_closing && !_fatalError; }

    // Sends one request and waits for its reply: the request id goes first, then the fields in
    // order. An error frame or goodbye instead of the reply fails with TalvoProtocolException.
    QCoro::Task<TlvMap> request(quint8 type, QList<TlvField> fields, RequestOptions options = {});
    // A frame that has no reply (acknowledgements, read receipts, typing). Fails synchronously.
    void sendOneWay(quint8 type, const QList<TlvField> &fields);

    // At most one event per connection: the error that ended it.
    EventStream<std::exception_ptr> onConnectionClosed() const { return _connectionClosed.stream(); }

    EventStream<IncomingMessage> onNewMessage() const;
    EventStream<ReadReceiptEvent> onReadReceipt() const;
    EventStream<TypingEvent> onTyping() const;
    EventStream<PresenceEvent> onPresence() const;
    EventStream<EditMessageEvent> onEdit() const;
    EventStream<ReactionEvent> onReaction() const;
    EventStream<StateEvent> onStateEvent() const;
    EventStream<ProfileNotifyEvent> onProfileNotify() const;
    EventStream<DeleteMessagesEvent> onDelete() const;
    EventStream<PrekeyLowEvent> onPrekeyLow() const;
    EventStream<TaskConversationInfo> onTaskNotify() const;
    EventStream<CallEvent> onCallEvent() const { return _callEvents.stream(); }
    EventStream<CallSignalEvent> onCallSignal() const { return _callSignals.stream(); }
    EventStream<GroupCallStateEvent> onGroupCallState() const { return _groupCallStates.stream(); }
    EventStream<GroupCallParticipantEvent> onGroupCallParticipant() const { return _groupCallParticipants.stream(); }

private:
    explicit TalvoProtocolClient(DeleteLaterPtr<QSslSocket> socket);

    void _attach();
    QCoro::Task<> _handshake();
    void _abandon(std::exception_ptr error);

    quint32 _nextRequestId() { return ++_requestCounter; }
    void _sendFrame(quint8 type, QByteArrayView payload);
    QCoro::Task<ProtocolFrame> _waitFor(quint8 type);
    QCoro::Task<ProtocolFrame> _nextFrame();

    void _handleData();
    void _enqueueFrame(ProtocolFrame frame);
    void _handleGoodbye(const ProtocolFrame &frame);
    void _handleReply(ProtocolFrame frame);
    void _dispatchCallEvent(const ProtocolFrame &frame);
    template<typename T>
    void _dispatchParsed(const EventFeed<T> &feed, const ProtocolFrame &frame, const char *event);
    template<typename T>
    EventStream<T> _framePushes(quint8 type) const;

    void _handleStreamError(std::exception_ptr error);
    void _handleDone();
    void _handleReplyTimeout();
    void _failConnection(std::exception_ptr error, const QString &event);
    void _emitDisconnected(std::exception_ptr error);
    void _completePendingWithError(std::exception_ptr error);
    void _dropSocket();
    QCoro::Task<> _releaseSocket();

    DeleteLaterPtr<QSslSocket> _socket;
    QList<QMetaObject::Connection> _socketConnections;
    ServerRegistrationMode _registrationMode = ServerRegistrationMode::open;
    std::optional<QString> _mediaBaseUrl;
    std::deque<ProtocolFrame> _replyQueue;
    EventFeed<ProtocolFrame> _frameFeed;
    EventFeed<CallEvent> _callEvents;
    EventFeed<CallSignalEvent> _callSignals;
    EventFeed<GroupCallStateEvent> _groupCallStates;
    EventFeed<GroupCallParticipantEvent> _groupCallParticipants;
    EventFeed<std::exception_ptr> _connectionClosed;
    std::optional<Completer<ProtocolFrame>> _pending;
    int _activeWaits = 0;
    FrameReader _reader;
    std::exception_ptr _fatalError;
    bool _closing = false;
    bool _noticeSent = false;
    quint32 _requestCounter = 0;
};
