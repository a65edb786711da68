/*
 * Runs the data channel for file work between the two ends of a session: access requests,
 * directory listings and the messages of file transfers. Incoming text and bytes join one queue,
 * drained by a single coroutine that checks each text message's type and this side's role before a
 * handler sees it. The viewer's calls send a request and wait on a Completer, which an answer, a
 * timer or a teardown completes. Such a wait can outlast the object, so coroutines that use
 * members afterwards hold a QPointer and test it first.
 */
#include "remote/RdFileChannel.h"

#include "calls/rtc/RtcDataChannel.h"
#include "net/TimeoutException.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "remote/RdPeerLink.h"
#include "remote/RdSessionHolder.h"
#include "remote/RemoteDesktopFileSystemHelper.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace {

const QString deniedText = QStringLiteral("Remote desktop file access was denied by the host.");
const QString readOnlyText = QStringLiteral("The host granted read-only file access for this remote desktop session.");
const QString closedText = QStringLiteral("Remote desktop file channel closed.");
const QString overrunText = QStringLiteral("Remote desktop file messages arrived faster than they could be handled.");
const QString listingTooLargeText = QStringLiteral("Remote listing is larger than 8 MiB.");

// Kinds taken only while this side is the host. "fs_list_result" and "fs_transfer_error" are in
// neither role set: the first is matched by its request id, the second is accepted in both roles.
const QSet<QString> hostMessages{QStringLiteral("fs_list"), QStringLiteral("fs_access_request"),
                                 QStringLiteral("fs_pull"), QStringLiteral("fs_push_start"),
                                 QStringLiteral("fs_push_done")};
const QSet<QString> viewerMessages{QStringLiteral("fs_access_result"), QStringLiteral("fs_pull_start"),
                                   QStringLiteral("fs_pull_done"), QStringLiteral("fs_push_ready"),
                                   QStringLiteral("fs_push_complete")};
// A new transfer kind has to be added here, or _process drops it silently, and to the set of the
// role that receives it, or both roles would accept it.
const QSet<QString> transferMessages{QStringLiteral("fs_pull"),          QStringLiteral("fs_push_start"),
                                     QStringLiteral("fs_push_done"),     QStringLiteral("fs_pull_start"),
                                     QStringLiteral("fs_pull_done"),     QStringLiteral("fs_push_ready"),
                                     QStringLiteral("fs_push_complete"), QStringLiteral("fs_transfer_error")};

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

RdFileChannel::RdFileChannel(RdSessionHolder &session, const RdPeerLink &link,
                             const RemoteDesktopFileSystemHelper &files, Clock &clock, QObject *parent)
    : QObject(parent), _session(session), _link(link), _files(files), _clock(clock)
{}

RdFileChannel::~RdFileChannel() = default;

void RdFileChannel::bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel)
{
    if (!_link.isCurrent(connection)) {
        return;
    }
    // The lambdas connected below capture the channel's own shared_ptr, so the channel keeps
    // itself alive until they are disconnected. Disconnecting also stops a replaced channel from
    // adding bytes to the queue.
    if (_rawChannel) {
        disconnect(_rawChannel.get(), nullptr, this, nullptr);
    }
    _rawChannel = channel;
    _channel.reset(new RdFramedTextChannel(channel));
    channel->setBufferedAmountLowThreshold(bufferedAmountLowThreshold);
    // Both kinds come from one channel in arrival order and join one queue in that order.
    connect(_channel.get(), &RdFramedTextChannel::messageReceived, this,
            [this](const QString &text) { _enqueue(text); });
    // Nothing else this side waits for grows that large.
    connect(_channel.get(), &RdFramedTextChannel::tooLargeDropped, this,
            [this] { _failPendingListings(listingTooLargeText); });
    connect(channel.get(), &RtcDataChannel::binaryReceived, this, [this](const QByteArray &bytes) { _enqueue(bytes); });
    connect(channel.get(), &RtcDataChannel::opened, this, [this, connection, channel] {
        // A late signal of a replaced channel must not touch the state of its successor, so both
        // the connection and the channel have to be the current ones.
        if (_link.isCurrent(connection) && _rawChannel == channel) {
            _updateState();
        }
    });
    connect(channel.get(), &RtcDataChannel::closed, this, [this, connection, channel] {
        if (_link.isCurrent(connection) && _rawChannel == channel) {
            _updateState();
            _failPendingListings(closedText);
        }
    });
    // The channel may already be open when it is bound, and then no opened signal need follow;
    // this call reports the state in either case.
    _updateState();
}

// Leaves the access modes alone, because a grant belongs to the session and outlives a single
// connection; reset() clears them.
void RdFileChannel::release()
{
    if (_rawChannel) {
        disconnect(_rawChannel.get(), nullptr, this, nullptr);
        _rawChannel.reset();
        _channel.reset();
    }
    // Comes after the pointers are cleared, so that isOpen() is false and a live session goes back
    // to connecting.
    _updateState();
    _failPendingListings(closedText);
}

void RdFileChannel::reset()
{
    _grantedMode = RdFileAccessMode::none;
    _knownMode = RdFileAccessMode::none;
    if (std::exchange(_pendingRequest, std::nullopt)) {
        _requestFeed.publish(std::nullopt);
    }
    // The answer is detached before it is failed, so the end callback of the shared run no longer
    // matches it and leaves the clean-up to this method. All callers sharing the run get the
    // closed text.
    if (const auto answer = std::exchange(_accessAnswer, nullptr)) {
        answer->completeError(StateError(closedText));
    }
    _outstandingAccess.reset();
}

bool RdFileChannel::isOpen() const
{
    return _channel && _channel->isOpen();
}

void RdFileChannel::_updateState()
{
    // Goes out on each call, even without a live session or a real change, so listeners must
    // accept repeats. Only the session update below is limited to changes.
    Q_EMIT openChanged(isOpen());
    if (!_session.isLive()) {
        return;
    }
    const RdFileChannelState state = isOpen() ? RdFileChannelState::ready : RdFileChannelState::connecting;
    if (_session.current()->fileChannelState != state) {
        _session.update({.fileChannelState = state});
    }
}

void RdFileChannel::sendJson(const QJsonObject &message)
{
    _sendText(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void RdFileChannel::_sendText(const QByteArray &text)
{
    // A send can still fail after the check for an open channel; both cases give the same
    // StateError, so callers have one failure to handle.
    if (!isOpen() || !_channel->send(text)) {
        throw StateError(QStringLiteral("Remote desktop file channel is not open."));
    }
}

QString RdFileChannel::nextRequestId(const QString &prefix)
{
    ++_requestCounter;
    // The clock counts milliseconds, so ids made within the same one differ only in the counter.
    // At 5000 ms, with the counter raised to 36, the prefix "list" gives "list-5000000-10".
    return prefix + u'-' + QString::number(_clock.nowMs() * 1000) + u'-'
        + QString::number(_requestCounter, 36);
}

// ---------------------------------------------------------------------------------------------
// The ordered chain

void RdFileChannel::_enqueue(Message message)
{
    if (!_queue.push(std::move(message))) {
        qCWarning(logRd).noquote() << QStringLiteral("rd file messages dropped: more than ")
                + QString::number(RdMessageQueue::maxMessages) + QStringLiteral(" messages or ")
                + QString::number(RdMessageQueue::maxBytes) + QStringLiteral(" bytes waited");
        // A listing answer may be among the lost messages, so waiting listings fail now instead of
        // after 30 s. The signal tells a transfer that bytes may be missing.
        _failPendingListings(overrunText);
        Q_EMIT overrun(overrunText);
        return;
    }
    // Only one drain runs at a time; a message arriving while a handler waits is picked up by the
    // running loop. The flag is set before the start because the coroutine runs at once and may
    // finish before startDetached returns. Set afterwards, it would stay true and no later message
    // would be handled.
    if (!_draining) {
        _draining = true;
        startDetached(_drain(), QStringLiteral("rd.fileMessages"));
    }
}

QCoro::Task<> RdFileChannel::_drain()
{
    QPointer<RdFileChannel> self(this);
    while (self && !_queue.isEmpty()) {
        try {
            // Waiting here for the handler to finish is what keeps messages strictly in order. An
            // exception costs only the message that raised it: it is logged and the loop goes on.
            co_await _process(*_queue.take());
        } catch (...) {
            qCWarning(logRd).noquote() << QStringLiteral("rd file message handling failed: ")
                    + logText(describeException(std::current_exception()));
        }
    }
    if (self) {
        _draining = false;
    }
}

QCoro::Task<> RdFileChannel::_process(Message message)
{
    if (auto *bytes = std::get_if<QByteArray>(&message)) {
        // Bytes carry no type or role to check and go straight to the transfer handler; without
        // one they are dropped.
        if (_transferHandler) {
            co_await _transferHandler(std::move(*bytes));
        }
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(std::get<QString>(message).toUtf8());
    if (!document.isObject()) {
        co_return;
    }
    const QJsonObject json = document.object();
    const QJsonValue type = json.value(QStringLiteral("t"));
    // Text that is no JSON object is dropped quietly, but an object without a text type throws,
    // which leaves a line in the log through _drain.
    if (!type.isString()) {
        throw FormatException(QStringLiteral("File message without a text type."));
    }
    const QString kind = type.toString();
    // Drops what is meant for the other role, so a viewer never answers "fs_list" and a host never
    // takes an "fs_access_result" as a grant.
    if ((hostMessages.contains(kind) && !_session.hasRole(RdRole::host))
        || (viewerMessages.contains(kind) && !_session.hasRole(RdRole::viewer))) {
        co_return;
    }
    if (kind == QLatin1String("fs_access_request")) {
        _handleFileAccessRequest(json);
    } else if (kind == QLatin1String("fs_access_result")) {
        _handleFileAccessResult(json);
    } else if (kind == QLatin1String("fs_list")) {
        _handleRemoteListRequest(json);
    } else if (kind == QLatin1String("fs_list_result")) {
        _handleRemoteListResult(json);
    } else if (transferMessages.contains(kind) && _transferHandler) {
        co_await _transferHandler(json);
    }
}

// ---------------------------------------------------------------------------------------------
// Access

QCoro::Task<> RdFileChannel::requireViewerFileManager(bool writeAccess)
{
    if (!_session.hasRole(RdRole::viewer)) {
        throw StateError(QStringLiteral("Remote desktop file manager is available only in the viewer window."));
    }
    if (_session.current()->state != RdSessionState::active) {
        throw StateError(QStringLiteral("Remote desktop file manager is available only during an active session."));
    }
    QPointer<RdFileChannel> self(this);
    co_await _waitForChannelReady();
    // The host is asked only while no access is known. After a denial the mode is still none, so
    // the next call asks again; a known read-only grant is never asked to be widened.
    if (self && _knownMode == RdFileAccessMode::none) {
        co_await _requestRemoteFileAccess();
    }
    // Callers go on to use the channel (and what it belongs to) once this returns.
    if (!self) {
        throw StateError(closedText);
    }
    // The answer's handler stores the mode before it wakes the waiting caller, so _knownMode is up
    // to date here.
    if (writeAccess && _knownMode != RdFileAccessMode::full) {
        throw StateError(readOnlyText);
    }
}

QCoro::Task<> RdFileChannel::_waitForChannelReady()
{
    QPointer<RdFileChannel> self(this);
    const qint64 deadline = _clock.nowMs() + channelWait.count();
    // Polling looks at whichever channel is bound at the moment, so one that bind() replaces
    // during the wait is noticed too. With exact sleeps, 80 ms steps within 5000 ms give 63
    // checks, at 0, 80 and so on up to 4960 ms.
    while (self && _clock.nowMs() < deadline) {
        if (isOpen()) {
            co_return;
        }
        co_await _clock.sleep(channelPoll);
    }
    // One more look, for a channel that opened during the last sleep.
    if (!self || !isOpen()) {
        throw StateError(QStringLiteral("Remote desktop file channel is not ready yet."));
    }
}

QCoro::Task<RdFileAccessMode> RdFileChannel::_requestRemoteFileAccess()
{
    // The local copy keeps the run alive while this caller waits, even when the end callback or
    // reset() clears the member.
    std::shared_ptr<SharedRun<RdFileAccessMode>> run = _outstandingAccess;
    if (!run) {
        if (!_session.current()) {
            throw StateError(QStringLiteral("Remote desktop session is not available."));
        }
        auto answer = std::make_shared<Completer<RdFileAccessMode>>();
        _accessAnswer = answer;
        QPointer<RdFileChannel> self(this);
        run = std::make_shared<SharedRun<RdFileAccessMode>>(_askHost(answer), [self, answer] {
            // The comparison keeps the end of an old run from clearing the members of a newer
            // request, started after reset().
            if (self && self->_accessAnswer == answer) {
                self->_accessAnswer.reset();
                self->_outstandingAccess.reset();
            }
        });
        // The run may be over already, for example when _askHost fails to send at once. Storing it
        // then would hand that old failure to later callers instead of asking the host again.
        if (!run->isDone()) {
            _outstandingAccess = run;
        }
    }
    const RdFileAccessMode mode = co_await run->result();
    // A denial arrives as an ordinary answer and becomes an exception here, separately for each
    // caller sharing the run.
    if (mode == RdFileAccessMode::none) {
        throw StateError(deniedText);
    }
    co_return mode;
}

QCoro::Task<RdFileAccessMode> RdFileChannel::_askHost(std::shared_ptr<Completer<RdFileAccessMode>> answer)
{
    _session.update({.fileAccessState = RdFileAccessState::requesting, .fileAccessMode = RdFileAccessMode::none});
    sendJson({{QStringLiteral("t"), QStringLiteral("fs_access_request")},
              {QStringLiteral("callId"), _session.current()->callId}});
    // The callback holds the answer and not this object, so it needs no member when it fires. The
    // handle stays in the coroutine until the wait is over.
    const std::unique_ptr<TimerHandle> timeout = _clock.schedule(accessAnswerWait, [answer] {
        answer->completeError(
            TimeoutException(QStringLiteral("Remote desktop file access request timed out."), accessAnswerWait));
    });
    const RdFileAccessMode mode = co_await *answer;
    co_return mode;
}

void RdFileChannel::_handleFileAccessResult(const QJsonObject &message)
{
    // A missing or non-text mode gives an empty string, which reads as none, so a malformed answer
    // counts as a denial.
    const RdFileAccessMode mode = RdFileAccessModes::fromWire(message.value(QStringLiteral("mode")).toString());
    _knownMode = mode;
    _session.update({.fileAccessState =
                         mode == RdFileAccessMode::none ? RdFileAccessState::denied : RdFileAccessState::granted,
                     .fileAccessMode = mode});
    // After a timeout nobody waits any more, but the late answer has still been stored above, so a
    // grant spares the next call a new request.
    if (_accessAnswer) {
        _accessAnswer->complete(mode);
    }
}

void RdFileChannel::_handleFileAccessRequest(const QJsonObject &message)
{
    if (!_session.current()) {
        return;
    }
    // A grant already given is repeated without asking the user again. A denial leaves the mode at
    // none, so a later request does reach the user.
    if (_grantedMode != RdFileAccessMode::none) {
        sendJson({{QStringLiteral("t"), QStringLiteral("fs_access_result")},
                  {QStringLiteral("callId"), _session.current()->callId},
                  {QStringLiteral("mode"), RdFileAccessModes::wireText(_grantedMode)}});
        return;
    }
    const QString callId = message.value(QStringLiteral("callId")).toString();
    const RdFileAccessRequest request{callId.isEmpty() ? _session.current()->callId : callId,
                                      _session.current()->peerName};
    // Only one request is kept; a newer one replaces one still waiting.
    _pendingRequest = request;
    _session.update({.fileAccessState = RdFileAccessState::requesting, .fileAccessMode = RdFileAccessMode::none});
    _requestFeed.publish(request);
}

void RdFileChannel::resolveIncomingFileAccessRequest(RdFileAccessMode mode)
{
    // Taking the request out first makes a second call find none and return without changing the
    // grant or sending another answer.
    const auto request = std::exchange(_pendingRequest, std::nullopt);
    _requestFeed.publish(std::nullopt);
    if (!request) {
        return;
    }
    _grantedMode = mode;
    // A denial puts the host's session back to idle, whereas the viewer's session shows denied for
    // the same answer.
    _session.update({.fileAccessState =
                         mode == RdFileAccessMode::none ? RdFileAccessState::idle : RdFileAccessState::granted,
                     .fileAccessMode = mode});
    // Sent last, as this can throw: a grant is then already stored, and the viewer's next request
    // is answered from it.
    sendJson({{QStringLiteral("t"), QStringLiteral("fs_access_result")},
              {QStringLiteral("callId"), request->callId},
              {QStringLiteral("mode"), RdFileAccessModes::wireText(mode)}});
}

// With read-only granted, a read gives no refusal and a write gives the read-only text; with none
// granted, both give the denial.
std::optional<QString> RdFileChannel::refusalFor(bool writeAccess) const
{
    if (_grantedMode == RdFileAccessMode::none) {
        return deniedText;
    }
    if (writeAccess && _grantedMode != RdFileAccessMode::full) {
        return readOnlyText;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Listings

QCoro::Task<RdDirectoryListing> RdFileChannel::listRemoteDirectory(std::optional<QString> path)
{
    QPointer<RdFileChannel> self(this);
    co_await requireViewerFileManager(false);
    if (!self) {
        throw StateError(closedText);
    }
    const QString id = nextRequestId(QStringLiteral("list"));
    auto result = std::make_shared<Completer<RdDirectoryListing>>();
    // Entered before sending, so that an answer or the loss of the channel finds the waiting call.
    _pendingListings.insert(id, result);
    const auto forget = [self, id, result] {
        if (self && self->_pendingListings.value(id) == result) {
            self->_pendingListings.remove(id);
        }
    };
    try {
        sendJson({{QStringLiteral("t"), QStringLiteral("fs_list")},
                  {QStringLiteral("req"), id},
                  {QStringLiteral("path"), textOrNull(path)}});
    } catch (...) {
        // A request that was never sent can get no answer, so its entry must not stay behind.
        forget();
        throw;
    }
    const std::unique_ptr<TimerHandle> timeout = _clock.schedule(listingWait, [result] {
        result->completeError(TimeoutException(QStringLiteral("Remote listing timed out."), listingWait));
    });
    // The failure is kept rather than thrown at once, so that the entry is removed on one path for
    // an answer, an error and a timeout alike.
    std::exception_ptr failure;
    std::optional<RdDirectoryListing> listing;
    try {
        listing = co_await *result;
    } catch (...) {
        failure = std::current_exception();
    }
    forget();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return *listing;
}

void RdFileChannel::_handleRemoteListRequest(const QJsonObject &message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    // Without an id the viewer could not match an answer to its call, so none is sent.
    if (id.isEmpty()) {
        return;
    }
    OrderedJsonObject answer;
    answer.insert(u"t", QStringLiteral("fs_list_result")).insert(u"req", id);
    // Works on a copy, so the common start with type and id stays unchanged for whichever answer
    // is built in the end.
    const auto failure = [&answer](const QString &text) {
        return OrderedJsonObject(answer).insert(u"ok", false).insert(u"error", text).toCompactJson();
    };
    if (const auto refusal = refusalFor(false)) {
        _sendText(failure(*refusal));
        return;
    }
    QByteArray text;
    try {
        const QJsonValue path = message.value(QStringLiteral("path"));
        if (!path.isNull() && !path.isUndefined() && !path.isString()) {
            throw FormatException(QStringLiteral("Listing path is not text."));
        }
        // A missing or null path asks for the roots; an empty text is passed on as a path.
        const RdDirectoryListing listing =
            _files.listDirectory(path.isString() ? std::optional(path.toString()) : std::nullopt);
        text = OrderedJsonObject(answer).insert(u"ok", true).insert(u"listing", listing.toJson()).toCompactJson();
        // The viewer would drop a larger answer unread and wait for it in vain.
        if (text.size() > RdMessageFraming::maxJoinedBytes) {
            text =
                failure(QStringLiteral("Remote listing is too large to send: %1 entries.").arg(listing.entries.size()));
        }
    } catch (...) {
        // A folder that cannot be listed becomes an answer with the reason, so the viewer's call
        // fails at once instead of running into its timeout.
        text = failure(describeException(std::current_exception()));
    }
    // Stays outside the try block, since a failed send cannot be reported over the same channel;
    // its StateError goes up to _drain and is logged.
    _sendText(text);
}

void RdFileChannel::_handleRemoteListResult(const QJsonObject &message)
{
    const QJsonValue id = message.value(QStringLiteral("req"));
    const auto pending = id.isString() ? _pendingListings.value(id.toString()) : nullptr;
    // Ignores an answer whose call has ended or was never made, and a repeated one that comes
    // before the waiting call has removed its entry.
    if (!pending || pending->isCompleted()) {
        return;
    }
    const QJsonValue listing = message.value(QStringLiteral("listing"));
    // toBool() is false for anything but a JSON true, so a missing "ok" or the number 1 counts as
    // a failure.
    if (message.value(QStringLiteral("ok")).toBool()) {
        if (!listing.isObject()) {
            pending->completeError(StateError(QStringLiteral("Remote listing payload is empty.")));
            return;
        }
        try {
            pending->complete(RdDirectoryListing::fromJson(listing.toObject()));
        } catch (...) {
            // Passes a malformed listing's error to the call that waits for it; left to _drain, it
            // would only be logged and the call would wait for its timeout.
            pending->completeError(std::current_exception());
        }
        return;
    }
    const QJsonValue error = message.value(QStringLiteral("error"));
    pending->completeError(StateError(error.isString() ? error.toString() : QStringLiteral("Remote listing failed.")));
}

void RdFileChannel::_failPendingListings(const QString &text)
{
    // The map is emptied before the first call is failed, because a resumed caller may remove its
    // entry or start a new listing at once, which would change the map during the loop. Such a new
    // listing goes into the fresh map and is not failed here.
    for (const auto &pending : std::exchange(_pendingListings, {})) {
        pending->completeError(StateError(text));
    }
}
