#pragma once

#include "chat/AvatarPriming.h"
#include "chat/ChatContext.h"
#include "chat/ConnectionSupervisor.h"
#include "chat/ConversationCleanup.h"
#include "chat/ConversationSecurity.h"
#include "chat/HistoryGapFill.h"
#include "chat/MessageResolver.h"
#include "chat/OutboxFlush.h"
#include "chat/RequestQueue.h"
#include "chat/SummaryPageWriter.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Brings the local store in step with the server: after sign-in and after every reconnect as the
// background bootstrap (device keys, contacts, call privacy, the conversation roster, the newest
// message of each conversation, dropping the stored ones newer than it that the server no longer
// has, tasks, the outbox, then the recorded gaps of the stored history, among them those the newest
// messages just opened), and on return to the foreground without the key step. Every exchange is a
// request of the queue.
//
// One bootstrap runs at a time; a kick-off while one runs asks for exactly one more round. A
// failure of the key step is only logged; any later failure ends the round, logged once.
class ServerSync : public std::enable_shared_from_this<ServerSync>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ConnectionSupervisor> supervisor;
        std::shared_ptr<ConversationSecurity> security;
        std::shared_ptr<ConversationCleanup> cleanup;
        std::shared_ptr<MessageResolver> resolver;
        std::shared_ptr<AvatarPriming> avatars;
        std::shared_ptr<OutboxFlush> outbox;
        std::shared_ptr<HistoryGapFill> gaps;
    };

    ServerSync(std::shared_ptr<ChatContext> context, Parts parts);

    // Starts the bootstrap, or asks the running one for another round. Not awaited.
    void kickOffBackgroundBootstrap();
    bool isBootstrapRunning() const { return _running; }

    // Nothing once disposed or ended; a session-ending failure ends the session and completes
    // normally; any other failure goes to the caller.
    QCoro::Task<> refreshOnForeground();

    QCoro::Task<> syncContacts();
    QCoro::Task<> syncContactCallPrivacyPolicies();
    QCoro::Task<> syncConversationRoster();
    QCoro::Task<> syncTasks(std::optional<qint64> parentConversationId = std::nullopt);
    // The newest message of every visible conversation but tasks, one request each.
    QCoro::Task<> refreshConversationSummaries();

private:
    // One request of the queue, then the check that the service was not disposed meanwhile.
    template<typename T>
    QCoro::Task<T> _ask(RequestQueue::Action<T> action);
    QCoro::Task<> _runBootstrap();
    QCoro::Task<> _round();
    QCoro::Task<> _initializeE2e();
    QCoro::Task<> _flushHiddenConversations();
    // `newestStored`: the conversation's newest seq stored before the sync asked for any page.
    QCoro::Task<bool> _refreshSummary(LocalConversation conversation, std::optional<qint64> newestStored,
                                      std::shared_ptr<ConversationSecurity::OwnDeviceSessions> ownDevices);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
    const std::shared_ptr<SummaryPageWriter> _summaryPages;
    bool _running = false;
    bool _furtherRound = false;
};
