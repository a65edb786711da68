#include "protocol/TalvoProtocolClient.h"

#include "net/SocketException.h"
#include "net/TimeoutException.h"
#include "net/TlsConnector.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvValue.h"

#include <QStringList>

#include <openssl/rand.h>

using namespace std::chrono_literals;

namespace {

// How long close() lets a goodbye drain before the socket is dropped regardless.
constexpr auto closeFlushLimit = 2s;

QString describe(std::exception_ptr error)
{
    return describeException(error);
}

// The reason byte of a goodbye that ends the connection of a revoked device.
constexpr int goodbyeDeviceRevoked = 3;

// The call frames (the replies to starting, acting on and signalling a call, and the call pushes)
// and server errors are logged as they arrive.
bool isLoggedFrame(quint8 type)
{
    using RequestType::replyTo;
    return type == replyTo(RequestType::startCall) || type == replyTo(RequestType::callAction)
        || type == replyTo(RequestType::sendCallSignal) || type == FrameType::callEvent || type == FrameType::callSignal
        || type == FrameType::serverError;
}

TalvoProtocolException parseProtocolError(const ProtocolFrame &frame)
{
    const TlvMap fields = tlvDecode(frame.payload); // a payload that does not decode fails with its format error
    const quint16 codeTag = frame.type == FrameType::error18 || frame.type == FrameType::error21 ? 2 : 1;
    const quint16 messageTag = frame.type == FrameType::serverError ? 4 : 3;
    std::optional<int> code;
    if (const auto value = fields.optional(codeTag, TlvValue::readUint16)) {
        code = *value;
    }
    const QString message = fields.optional(messageTag, TlvValue::readString).value_or(QStringLiteral("Unknown protocol error."));
    return TalvoProtocolException(message, code);
}

TalvoProtocolException parseGoodbyeError(const ProtocolFrame &frame)
{
    try {
        const TlvMap fields = tlvDecode(frame.payload);
        const int reason = fields.optional(1, TlvValue::readUint8).value_or(0);
        const QString text = fields.optional(2, TlvValue::readString).value_or(QString());
        if (reason == goodbyeDeviceRevoked) {
            return TalvoProtocolException(text.isEmpty() ? QStringLiteral("Device revoked.") : text,
                                          TalvoProtocolException::deviceRevoked, reason);
        }
        return TalvoProtocolException(text.isEmpty() ? QStringLiteral("Server closed the connection.") : text,
                                      std::nullopt, reason);
    } catch (...) {
        return TalvoProtocolException(QStringLiteral("Server closed the connection."));
    }
}

QString tagList(const TlvMap &fields)
{
    QStringList tags;
    for (const quint16 tag : fields.tags()) {
        tags << QString::number(tag);
    }
    return QLatin1Char('[') + tags.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// ---- connecting ----

QCoro::Task<std::shared_ptr<TalvoProtocolClient>> TalvoProtocolClient::connect(TalvoServerConfig server, QSslConfiguration tls)
{
    qCInfo(logChat).noquote() << logLine(QStringLiteral("connect"), {{QStringLiteral("host"), server.host}, {QStringLiteral("port"), server.port}});

    struct Attempt
    {
        std::shared_ptr<TlsConnector> connector;
        std::weak_ptr<TalvoProtocolClient> client;
        bool expired = false;
    };
    auto attempt = std::make_shared<Attempt>();
    attempt->connector = std::make_shared<TlsConnector>(server.host, quint16(server.port), tls, applicationProtocol);
    const auto timeout = std::make_exception_ptr(
        TimeoutException(QStringLiteral("Connection to %1:%2 timed out").arg(server.host).arg(server.port), connectLimit));
    auto limit = Clock::instance().schedule(connectLimit, [attempt, timeout] {
        attempt->expired = true;
        attempt->connector->abort(timeout);
        if (auto client = attempt->client.lock()) {
            client->_abandon(timeout);
        }
    });

    std::shared_ptr<TalvoProtocolClient> client;
    std::exception_ptr failure;
    try {
        auto socket = co_await attempt->connector->open();
        if (attempt->expired) {
            std::rethrow_exception(timeout);
        }
        if (socket->sslConfiguration().nextNegotiatedProtocol() != applicationProtocol) {
            socket->abort();
            throw TalvoProtocolException(QStringLiteral("Server rejected the talvo ALPN negotiation."));
        }
        client.reset(new TalvoProtocolClient(std::move(socket)));
        attempt->client = client;
        client->_attach();
        co_await client->_handshake();
        if (attempt->expired) {
            std::rethrow_exception(timeout);
        }
    } catch (...) {
        failure = attempt->expired ? timeout : std::current_exception();
    }
    limit.reset();
    if (failure) {
        if (client) {
            client->_abandon(failure);
        }
        std::rethrow_exception(failure);
    }
    qCInfo(logChat).noquote() << logLine(QStringLiteral("connect ok"), {{QStringLiteral("host"), server.host}, {QStringLiteral("port"), server.port}});
    co_return client;
}

TalvoProtocolClient::TalvoProtocolClient(DeleteLaterPtr<QSslSocket> socket) : _socket(std::move(socket)) {}

TalvoProtocolClient::~TalvoProtocolClient()
{
    _dropSocket();
    _frameFeed.close();
    _callEvents.close();
    _callSignals.close();
    _groupCallStates.close();
    _groupCallParticipants.close();
    _connectionClosed.close();
}

void TalvoProtocolClient::_attach()
{
    QSslSocket *socket = _socket.get();
    _socketConnections << QObject::connect(socket, &QIODevice::readyRead, socket, [this] { _handleData(); });
    _socketConnections << QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            _handleDone();
        } else {
            _handleStreamError(std::make_exception_ptr(SocketException(_socket->errorString())));
        }
    });
    _socketConnections << QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { _handleDone(); });
    if (socket->bytesAvailable() > 0) {
        _handleData();
    }
}

QCoro::Task<> TalvoProtocolClient::_handshake()
{
    QByteArray nonce(48, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), int(nonce.size())) != 1) {
        throw TalvoProtocolException(QStringLiteral("The secure random source failed."));
    }
    const QList<TlvField> hello{{1, TlvValue::uint16(0)}, {2, TlvValue::uint16(0)}, {3, TlvValue::uint32(3)}, {4, nonce}};
    _sendFrame(FrameType::hello, tlvEncode(hello));
    const ProtocolFrame reply = co_await _waitFor(FrameType::helloReply);
    const TlvMap fields = tlvDecode(reply.payload);
    _registrationMode = fields.optional(6, TlvValue::readUint8) == 1 ? ServerRegistrationMode::closed : ServerRegistrationMode::open;
    _mediaBaseUrl = fields.optional(7, TlvValue::readString);
}

void TalvoProtocolClient::_abandon(std::exception_ptr error)
{
    // A connection attempt that failed: no notice (nobody listens yet), no goodbye.
    if (!_fatalError) {
        _fatalError = error;
    }
    _dropSocket();
    _completePendingWithError(error);
}

// ---- requests ----

QCoro::Task<TlvMap> TalvoProtocolClient::request(quint8 type, QList<TlvField> fields, RequestOptions options)
{
    auto self = shared_from_this();
    fields.prepend(TlvField{options.requestIdTag, TlvValue::uint32(_nextRequestId())});
    _sendFrame(type, tlvEncode(fields));
    const ProtocolFrame reply = co_await _waitFor(options.replyType.value_or(quint8(type + 1)));
    co_return tlvDecode(reply.payload);
}

void TalvoProtocolClient::sendOneWay(quint8 type, const QList<TlvField> &fields)
{
    _sendFrame(type, tlvEncode(fields));
}

void TalvoProtocolClient::_sendFrame(quint8 type, QByteArrayView payload)
{
    if (_closing) {
        throw TalvoProtocolException(QStringLiteral("Connection is closing."));
    }
    if (_fatalError) {
        std::rethrow_exception(_fatalError);
    }
    const QByteArray bytes = ProtocolFrame::encode(type, payload);
    if (_socket && _socket->write(bytes) == bytes.size()) {
        return;
    }
    const auto error = std::make_exception_ptr(
        SocketException(_socket ? _socket->errorString() : QStringLiteral("The connection is gone.")));
    _fatalError = error;
    qCWarning(logChat).noquote() << logLine(QStringLiteral("sendFrameError"), {{QStringLiteral("type"), type}, {QStringLiteral("error"), describe(error)}});
    _dropSocket();
    _emitDisconnected(error);
    _completePendingWithError(error);
    std::rethrow_exception(error);
}

QCoro::Task<ProtocolFrame> TalvoProtocolClient::_waitFor(quint8 type)
{
    auto self = shared_from_this();
    struct WaitScope
    {
        int &count;
        explicit WaitScope(int &c) : count(c) { ++count; }
        ~WaitScope() { --count; }
    } scope(_activeWaits);

    while (true) {
        ProtocolFrame frame = co_await _nextFrame();
        if (frame.type == type) {
            co_return frame;
        }
        if (FrameType::isErrorFrame(frame.type)) {
            throw parseProtocolError(frame);
        }
        if (frame.type == FrameType::goodbye) {
            throw parseGoodbyeError(frame);
        }
        // A reply meant for some earlier request: dropped.
    }
}

QCoro::Task<ProtocolFrame> TalvoProtocolClient::_nextFrame()
{
    if (!_replyQueue.empty()) {
        ProtocolFrame frame = std::move(_replyQueue.front());
        _replyQueue.pop_front();
        co_return frame;
    }
    if (_fatalError) {
        std::rethrow_exception(_fatalError);
    }
    if (_closing) {
        throw TalvoProtocolException(QStringLiteral("Connection closed."));
    }
    Completer<ProtocolFrame> waiter;
    _pending = waiter;
    std::weak_ptr<TalvoProtocolClient> weak = weak_from_this();
    auto timer = Clock::instance().schedule(replyWait, [weak, waiter] {
        auto self = weak.lock();
        if (self && !waiter.isCompleted()) {
            self->_handleReplyTimeout();
        }
    });
    co_return co_await waiter;
}

// ---- receiving ----

void TalvoProtocolClient::_handleData()
{
    auto self = shared_from_this(); // a listener may let go of the client while we dispatch
    if (!_socket) {
        return;
    }
    _reader.append(_socket->readAll());
    while (_socket && !_closing) {
        std::optional<ProtocolFrame> frame;
        try {
            frame = _reader.next();
        } catch (const TalvoProtocolException &) {
            // The stream cannot be resynchronised: end the connection so that the owner reconnects.
            _failConnection(std::current_exception(), QStringLiteral("framingError"));
            return;
        }
        if (!frame) {
            return;
        }
        _enqueueFrame(std::move(*frame));
    }
}

void TalvoProtocolClient::_enqueueFrame(ProtocolFrame frame)
{
    if (isLoggedFrame(frame.type)) {
        qCDebug(logChat).noquote() << logLine(QStringLiteral("frame"), {{QStringLiteral("type"), frame.type},
                                                                       {QStringLiteral("flags"), frame.flags},
                                                                       {QStringLiteral("bytes"), frame.payload.size()}});
    }
    switch (frame.type) {
    case FrameType::ping:
        try {
            _sendFrame(FrameType::pong, frame.payload);
        } catch (...) {
            // A failed write has already ended the connection.
        }
        return;
    case FrameType::goodbye:
        _handleGoodbye(frame);
        return;
    case FrameType::callEvent:
        _dispatchCallEvent(frame);
        return;
    case FrameType::callSignal:
        _dispatchParsed(_callSignals, frame, "callSignal dispatch");
        return;
    case FrameType::groupCallState:
        _dispatchParsed(_groupCallStates, frame, "groupCallState dispatch");
        return;
    case FrameType::groupCallParticipant:
        _dispatchParsed(_groupCallParticipants, frame, "groupCallParticipant dispatch");
        return;
    default:
        break;
    }
    if (FrameType::isFramePush(frame.type)) {
        _frameFeed.publish(frame);
        return;
    }
    _handleReply(std::move(frame));
}

void TalvoProtocolClient::_handleGoodbye(const ProtocolFrame &frame)
{
    const auto error = std::make_exception_ptr(parseGoodbyeError(frame));
    _fatalError = error;
    qCInfo(logChat).noquote() << logLine(QStringLiteral("serverGoodbye"), {{QStringLiteral("error"), describe(error)}});
    _emitDisconnected(error);
    _completePendingWithError(error);
}

void TalvoProtocolClient::_handleReply(ProtocolFrame frame)
{
    if (_pending && !_pending->isCompleted()) {
        auto waiter = *_pending;
        _pending.reset();
        waiter.complete(std::move(frame));
        return;
    }
    if (FrameType::isErrorFrame(frame.type) && _activeWaits == 0) {
        // Nobody asked: queueing it would fail the next, unrelated request.
        QString error;
        try {
            error = parseProtocolError(frame).message();
        } catch (...) {
            error = describe(std::current_exception());
        }
        qCWarning(logChat).noquote() << logLine(QStringLiteral("unexpectedErrorFrame"), {{QStringLiteral("type"), frame.type}, {QStringLiteral("error"), error}});
        return;
    }
    _replyQueue.push_back(std::move(frame));
}

void TalvoProtocolClient::_dispatchCallEvent(const ProtocolFrame &frame)
{
    std::optional<CallEvent> event;
    std::exception_ptr failure;
    try {
        const TlvMap fields = tlvDecode(frame.payload);
        qCDebug(logCall).noquote() << QStringLiteral("parseCallEvent tags=") + tagList(fields);
        event = CallEvent::fromTlv(fields);
        qCDebug(logCall).noquote() << logLine(QStringLiteral("parseCallEvent ok"), {{QStringLiteral("type"), event->eventType},
                                                                                   {QStringLiteral("call"), event->callId},
                                                                                   {QStringLiteral("conv"), event->conversationId}});
    } catch (...) {
        failure = std::current_exception();
        qCWarning(logCall).noquote() << logLine(QStringLiteral("parseCallEvent"), {{QStringLiteral("error"), describe(failure)}});
        qCWarning(logCall).noquote() << logLine(QStringLiteral("callNotify dispatch"), {{QStringLiteral("error"), describe(failure)}});
    }
    if (event) {
        _callEvents.publish(*event);
    } else {
        _callEvents.publishError(failure);
    }
}

template<typename T>
void TalvoProtocolClient::_dispatchParsed(const EventFeed<T> &feed, const ProtocolFrame &frame, const char *event)
{
    std::optional<T> record;
    std::exception_ptr failure;
    try {
        record = T::fromTlv(tlvDecode(frame.payload));
    } catch (...) {
        failure = std::current_exception();
        qCWarning(logCall).noquote() << logLine(QString::fromLatin1(event), {{QStringLiteral("error"), describe(failure)}});
    }
    if (record) {
        feed.publish(*record);
    } else {
        feed.publishError(failure);
    }
}

template<typename T>
EventStream<T> TalvoProtocolClient::_framePushes(quint8 type) const
{
    return _frameFeed.stream().filterMap<T>([type](const ProtocolFrame &frame) { return frame.type == type; },
                                            [](const ProtocolFrame &frame) { return T::fromTlv(tlvDecode(frame.payload)); });
}

EventStream<IncomingMessage> TalvoProtocolClient::onNewMessage() const { return _framePushes<IncomingMessage>(FrameType::newMessage); }
EventStream<ReadReceiptEvent> TalvoProtocolClient::onReadReceipt() const { return _framePushes<ReadReceiptEvent>(FrameType::readReceipt); }
EventStream<TypingEvent> TalvoProtocolClient::onTyping() const { return _framePushes<TypingEvent>(FrameType::typing); }
EventStream<PresenceEvent> TalvoProtocolClient::onPresence() const { return _framePushes<PresenceEvent>(FrameType::presence); }
EventStream<EditMessageEvent> TalvoProtocolClient::onEdit() const { return _framePushes<EditMessageEvent>(FrameType::edit); }
EventStream<ReactionEvent> TalvoProtocolClient::onReaction() const { return _framePushes<ReactionEvent>(FrameType::reaction); }
EventStream<StateEvent> TalvoProtocolClient::onStateEvent() const { return _framePushes<StateEvent>(FrameType::stateEvent); }
EventStream<ProfileNotifyEvent> TalvoProtocolClient::onProfileNotify() const { return _framePushes<ProfileNotifyEvent>(FrameType::profileNotify); }
EventStream<DeleteMessagesEvent> TalvoProtocolClient::onDelete() const { return _framePushes<DeleteMessagesEvent>(FrameType::deleteMessages); }
EventStream<PrekeyLowEvent> TalvoProtocolClient::onPrekeyLow() const { return _framePushes<PrekeyLowEvent>(FrameType::prekeyLow); }
EventStream<TaskConversationInfo> TalvoProtocolClient::onTaskNotify() const { return _framePushes<TaskConversationInfo>(FrameType::taskNotify); }

// ---- failures ----

void TalvoProtocolClient::_handleStreamError(std::exception_ptr error)
{
    if (_fatalError || _closing) {
        return;
    }
    auto self = shared_from_this();
    _fatalError = error;
    qCWarning(logChat).noquote() << logLine(QStringLiteral("streamError"), {{QStringLiteral("error"), describe(error)}});
    _dropSocket();
    _emitDisconnected(error);
    _completePendingWithError(error);
}

void TalvoProtocolClient::_handleDone()
{
    if (_fatalError || _closing) {
        return;
    }
    auto self = shared_from_this();
    if (_socket && _socket->bytesAvailable() > 0) {
        _handleData(); // what the server sent before it closed comes first (a goodbye, say)
        if (_fatalError || _closing) {
            return;
        }
    }
    const auto error = std::make_exception_ptr(TalvoProtocolException(QStringLiteral("Server closed the connection.")));
    _fatalError = error;
    qCInfo(logChat).noquote() << logLine(QStringLiteral("streamDone"));
    _dropSocket();
    _emitDisconnected(error);
    _completePendingWithError(error);
}

void TalvoProtocolClient::_handleReplyTimeout()
{
    // Closing the connection is what keeps a late reply from being taken for a later request's.
    _failConnection(std::make_exception_ptr(TalvoProtocolException(QStringLiteral("Server response timed out."))),
                    QStringLiteral("replyTimeout"));
}

void TalvoProtocolClient::_failConnection(std::exception_ptr error, const QString &event)
{
    auto self = shared_from_this();
    if (_closing) {
        _completePendingWithError(error);
        return;
    }
    if (!_fatalError) {
        _fatalError = error;
        qCWarning(logChat).noquote() << logLine(event, {{QStringLiteral("error"), describe(error)}});
    }
    // Even after a goodbye the socket goes: nothing more can be read from it.
    _dropSocket();
    _emitDisconnected(_fatalError);
    _completePendingWithError(_fatalError);
}

void TalvoProtocolClient::_emitDisconnected(std::exception_ptr error)
{
    if (_noticeSent) {
        return;
    }
    _noticeSent = true;
    if (!_connectionClosed.isClosed()) {
        _connectionClosed.publish(error);
    }
}

void TalvoProtocolClient::_completePendingWithError(std::exception_ptr error)
{
    if (!_pending) {
        return;
    }
    auto waiter = *_pending;
    _pending.reset();
    waiter.completeError(error);
}

void TalvoProtocolClient::_dropSocket()
{
    for (const auto &connection : std::as_const(_socketConnections)) {
        QObject::disconnect(connection);
    }
    _socketConnections.clear();
    if (_socket) {
        _socket->abort();
        _socket.reset();
    }
}

// ---- closing ----

QCoro::Task<> TalvoProtocolClient::close(bool sendGoodbye)
{
    auto self = shared_from_this();
    if (_closing) {
        co_return;
    }
    if (sendGoodbye && !_fatalError) {
        try {
            const QList<TlvField> goodbye{{1, TlvValue::uint8(0)}, {2, TlvValue::string(QStringLiteral("Client closing"))}};
            _sendFrame(FrameType::goodbye, tlvEncode(goodbye));
        } catch (...) {
            // Closing goes on regardless.
        }
    }
    _closing = true;
    co_await _releaseSocket();
    _frameFeed.close();
    _callEvents.close();
    _callSignals.close();
    _groupCallStates.close();
    _groupCallParticipants.close();
    _connectionClosed.close();
    _completePendingWithError(std::make_exception_ptr(TalvoProtocolException(QStringLiteral("Connection closed."))));
}

QCoro::Task<> TalvoProtocolClient::_releaseSocket()
{
    for (const auto &connection : std::as_const(_socketConnections)) {
        QObject::disconnect(connection);
    }
    _socketConnections.clear();
    if (!_socket) {
        co_return;
    }
    if (_socket->state() == QAbstractSocket::ConnectedState) {
        // Let what was written (the goodbye) reach the server before the socket goes.
        Completer<bool> gone;
        const auto connection = QObject::connect(_socket.get(), &QAbstractSocket::disconnected, _socket.get(),
                                                 [gone]() mutable { gone.complete(true); });
        auto limit = Clock::instance().schedule(closeFlushLimit, [gone]() mutable { gone.complete(false); });
        _socket->disconnectFromHost();
        if (_socket->state() == QAbstractSocket::UnconnectedState) {
            gone.complete(true);
        }
        co_await gone;
        QObject::disconnect(connection);
    }
    _dropSocket();
}
