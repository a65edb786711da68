#pragma once

#include "chat/ChatContext.h"
#include "chat/PushHandlers.h"
#include "platform/AsyncTask.h"
#include "platform/Subscription.h"

#include <memory>
#include <vector>

// Subscribes to the fifteen push feeds of the attached connection, in a fixed order and each under
// its label ("newMessage", "readReceipt", ..., "task"), and to the call media engine's reports.
// Every event starts its handler as an asynchronous step of its own at once, so handlers of later
// events may run before an earlier one ends. A handler that fails, or a feed that delivers an
// event it could not read, is logged with the feed's label and does not end the subscription.
class PushDispatcher : public std::enable_shared_from_this<PushDispatcher>
{
public:
    PushDispatcher(std::shared_ptr<ChatContext> context, PushHandlers handlers);

    // Where the components that own each kind of push put their handler, before the first attach.
    PushHandlers &handlers() { return _handlers; }

    // Ends the subscriptions of the previous connection, then subscribes to this one's.
    void attach(const std::shared_ptr<TalvoProtocolClient> &client);
    void detach();

    // Labels in subscription order.
    static QStringList feedLabels();

private:
    template<typename Event>
    void _follow(const EventStream<Event> &stream, const QString &label, const PushHandler<Event> &handler);
    template<typename Event>
    static QCoro::Task<> _handle(std::shared_ptr<ChatContext> context, QString label, PushHandler<Event> handler,
                                 Event event);

    std::shared_ptr<ChatContext> _context;
    PushHandlers _handlers;
    std::vector<Subscription> _subscriptions;
};
