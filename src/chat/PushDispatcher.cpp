/*
 * Connects the push streams of a client to the handlers the chat components supplied. attach drops
 * the old subscriptions and makes new ones; an event then passes from its stream through the
 * callback made in _follow into a detached _handle coroutine, which runs the handler and logs its
 * failure. The callbacks hold the context weakly and do not hold the dispatcher, while a running
 * handler holds the context strongly.
 */
#include "chat/PushDispatcher.h"

namespace {

// The label and the place of failure form the log title: "typing stream" for an event that could
// not be read, "typing handler" for one whose handler failed.
void logFailure(const ChatContext &context, const QString &label, const QString &what, std::exception_ptr error)
{
    qCWarning(logChat).noquote() << logLine(label + QLatin1Char(' ') + what,
                                            {{QStringLiteral("error"), describeException(error)}, context.uinField()});
}

} // namespace

PushDispatcher::PushDispatcher(std::shared_ptr<ChatContext> context, PushHandlers handlers)
    : _context(std::move(context)), _handlers(std::move(handlers))
{}

QStringList PushDispatcher::feedLabels()
{
    // attach picks these by index, so a label added or moved here needs the same change there, or
    // failures are logged under the wrong feed.
    return {QStringLiteral("newMessage"),
            QStringLiteral("readReceipt"),
            QStringLiteral("typing"),
            QStringLiteral("presence"),
            QStringLiteral("profile"),
            QStringLiteral("edit"),
            QStringLiteral("reaction"),
            QStringLiteral("delete"),
            QStringLiteral("stateEvent"),
            QStringLiteral("prekeyLow"),
            QStringLiteral("callEvent"),
            QStringLiteral("callSignal"),
            QStringLiteral("groupCallState"),
            QStringLiteral("groupCallParticipant"),
            QStringLiteral("task")};
}

void PushDispatcher::attach(const std::shared_ptr<TalvoProtocolClient> &client)
{
    // Without this, a second attach would leave the earlier subscriptions in place beside the new
    // ones.
    detach();
    const QStringList labels = feedLabels();
    // _follow copies the handler into its callback, so a handler replaced after this call takes
    // effect at the next attach.
    _follow(client->onNewMessage(), labels[0], _handlers.newMessage);
    _follow(client->onReadReceipt(), labels[1], _handlers.readReceipt);
    _follow(client->onTyping(), labels[2], _handlers.typing);
    _follow(client->onPresence(), labels[3], _handlers.presence);
    _follow(client->onProfileNotify(), labels[4], _handlers.profile);
    _follow(client->onEdit(), labels[5], _handlers.edit);
    _follow(client->onReaction(), labels[6], _handlers.reaction);
    _follow(client->onDelete(), labels[7], _handlers.deleteMessages);
    _follow(client->onStateEvent(), labels[8], _handlers.stateEvent);
    _follow(client->onPrekeyLow(), labels[9], _handlers.prekeyLow);
    _follow(client->onCallEvent(), labels[10], _handlers.callEvent);
    _follow(client->onCallSignal(), labels[11], _handlers.callSignal);
    _follow(client->onGroupCallState(), labels[12], _handlers.groupCallState);
    _follow(client->onGroupCallParticipant(), labels[13], _handlers.groupCallParticipant);
    _follow(client->onTaskNotify(), labels[14], _handlers.task);
    // This stream comes from the context, not from the client, and its label is not part of
    // feedLabels; it is still renewed with the rest.
    _follow(_context->voiceCalls().onStateChanged(), QStringLiteral("voiceTransport"), _handlers.voiceTransport);
}

void PushDispatcher::detach()
{
    // Cancelling only lets the listeners go; nothing of it waits.
    for (Subscription &subscription : _subscriptions) {
        subscription.cancel();
    }
    _subscriptions.clear();
}

template<typename Event>
void PushDispatcher::_follow(const EventStream<Event> &stream, const QString &label, const PushHandler<Event> &handler)
{
    // A strong pointer here would let a subscription keep the context alive.
    std::weak_ptr<ChatContext> weak = _context;
    _subscriptions.push_back(stream.subscribe(
        [weak, label, handler](const Event &event) {
            const auto context = weak.lock();
            if (!context || context->isDisposed() || !handler) {
                return;
            }
            // The event is copied into the coroutine, because the reference is good just for the
            // callback. Handlers started here run on after a detach.
            startDetached(_handle<Event>(context, label, handler, event), label);
        },
        [weak, label](std::exception_ptr error) {
            if (const auto context = weak.lock()) {
                logFailure(*context, label, QStringLiteral("stream"), error);
            }
        }));
}

// The handler is taken by value so that its captures live in this coroutine's frame; cancelling
// the subscription may destroy the callback's copy while the handler is still waiting.
template<typename Event>
QCoro::Task<> PushDispatcher::_handle(std::shared_ptr<ChatContext> context, QString label, PushHandler<Event> handler,
                                      Event event)
{
    try {
        co_await handler(std::move(event));
    } catch (...) {
        logFailure(*context, label, QStringLiteral("handler"), std::current_exception());
    }
}
