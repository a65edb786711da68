/*
 * Pulls the server's state into the local store in a fixed order of steps. A typical step asks
 * through the request queue, checks that the service is still active, writes what came back to the
 * store and then announces the change. The order carries data forward: the summaries walk the
 * conversations that the roster step stored, and the gap fill works on gaps that the newest pages
 * may have opened. The background bootstrap and the foreground refresh share these steps but
 * handle failures differently, and two flags fold overlapping kick-offs into further rounds of one
 * bootstrap.
 */
#include "chat/ServerSync.h"

#include "chat/ConnectionFailures.h"
#include "chat/ServerErrorCode.h"
#include "chat/bridges/PushRegistrations.h"
#include "e2e/TalvoE2eServerPort.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/SharedRun.h"
#include "protocol/ContactRequests.h"
#include "protocol/MessagingRequests.h"
#include "protocol/TaskRequests.h"
#include "settings/ContactCallPrivacyStore.h"

#include <QSet>

#include <QVariantMap>
#include <deque>

namespace {

using ClientPtr = RequestQueue::ClientPtr;
constexpr int summaryPageSize = 1;
// Bounds how many summaries are held at once. When the 64th is added, the loop waits for the
// oldest, which leaves 63. With 100 conversations the 65th thus starts once the first has settled,
// and the last 63 are awaited after the loop.
constexpr int summaryWindow = 64;

QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant orNull(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant orNull(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant msOrNull(const std::optional<QDateTime> &value)
{
    return value ? QVariant(value->toMSecsSinceEpoch()) : QVariant();
}

QVariant uinOrNull(const std::optional<qint64> &uin)
{
    return uin ? QVariant(QString::number(*uin)) : QVariant();
}

QVariantMap contactRow(const ContactInfo &contact, qint64 nowMs)
{
    return {{QStringLiteral("uin"), QString::number(contact.uin)},
            {QStringLiteral("display_name"), contact.displayName},
            {QStringLiteral("username"), orNull(contact.username)},
            {QStringLiteral("is_bot"), contact.isBot},
            {QStringLiteral("is_online"), contact.isOnline},
            {QStringLiteral("last_seen_at"), msOrNull(contact.lastSeenAt)},
            {QStringLiteral("added_at"), nowMs}};
}

QVariantMap rosterRow(const ConversationRosterEntry &entry)
{
    // Role and avatar are passed on just for the types they belong to. With a role set, a group's
    // row gets group_role and a null channel_role, a channel's row the reverse, and a private
    // chat's row null in both. Conversations other than groups are stored as writable, whatever
    // the entry says.
    const bool isPrivate = entry.type == LocalConversation::typePrivate;
    const bool isGroup = entry.type == LocalConversation::typeGroup;
    const bool isChannel = entry.type == LocalConversation::typeChannel;
    const QString title = entry.title.value_or(QString()).trimmed();
    return {{QStringLiteral("conversation_id"), entry.conversationId},
            {QStringLiteral("type"), entry.type},
            {QStringLiteral("peer_uin"), uinOrNull(entry.peerUin)},
            {QStringLiteral("title"), title.isEmpty() ? QVariant() : QVariant(title)},
            {QStringLiteral("avatar_ref"), isGroup || isChannel ? orNull(entry.avatarRef) : QVariant()},
            {QStringLiteral("channel_role"), isChannel ? orNull(entry.role) : QVariant()},
            {QStringLiteral("group_role"), isGroup ? orNull(entry.role) : QVariant()},
            {QStringLiteral("can_send_messages"), isGroup ? entry.canSendMessages : true},
            {QStringLiteral("is_bot"), isPrivate && entry.isBot}};
}

QVariantMap taskRow(const TaskConversationInfo &task)
{
    // A task is stored as a conversation of its own type. Its creation time serves as
    // last_message_at, while the time of its last change goes to updated_at.
    return {{QStringLiteral("conversation_id"), task.conversationId},
            {QStringLiteral("type"), LocalConversation::typeTask},
            {QStringLiteral("title"), task.title},
            {QStringLiteral("parent_conversation_id"), task.parentConversationId},
            {QStringLiteral("task_owner_uin"), QString::number(task.ownerUin)},
            {QStringLiteral("task_assignee_uin"), uinOrNull(task.assigneeUin)},
            {QStringLiteral("task_status"), task.status},
            {QStringLiteral("task_due_at"), msOrNull(task.dueAt)},
            {QStringLiteral("task_description"), orNull(task.description)},
            {QStringLiteral("task_source_message_id"), orNull(task.sourceMessageId)},
            {QStringLiteral("updated_at"), task.updatedAt.toMSecsSinceEpoch()},
            {QStringLiteral("last_message_at"), task.createdAt.toMSecsSinceEpoch()}};
}

ContactCallPrivacy privacyOf(int serverPolicy)
{
    // Any code besides 1 and 2, including one this client does not know, counts as allow.
    switch (serverPolicy) {
    case 1:
        return ContactCallPrivacy::blocked;
    case 2:
        return ContactCallPrivacy::invisible;
    default:
        return ContactCallPrivacy::allow;
    }
}

// A free coroutine that takes its arguments by value: parameters are kept in the coroutine's
// frame, while a coroutine lambda's captures stay in the lambda object, which may be gone after
// the first suspension. `storedBefore` is shared so that the caller can read it once the queue has
// run this.
QCoro::Task<QList<ConversationRosterEntry>> listRosterAfterNoting(std::shared_ptr<ChatContext> context,
                                                                  std::shared_ptr<QSet<qint64>> storedBefore,
                                                                  ClientPtr client)
{
    // Read in the request's turn, right before it goes out: what is stored later is newer than the roster.
    const QList<LocalConversation> stored = co_await context->store().getConversations();
    context->ensureActive();
    for (const LocalConversation &conversation : stored) {
        storedBefore->insert(conversation.conversationId());
    }
    co_return co_await ContactRequests::listConversations(*client);
}

// A conversation's newest page, and what its ratchet set-up left for after the request's turn.
struct SummaryPage
{
    ConversationSecurity::PendingRatchets ratchets;
    HistoryResult history;
};

QCoro::Task<SummaryPage> newestMessage(std::shared_ptr<ConversationSecurity> security, LocalConversation conversation,
                                       std::shared_ptr<ConversationSecurity::OwnDeviceSessions> ownDevices,
                                       ClientPtr client)
{
    // Read out first: the conversation is moved away in the call below, and the order in which
    // arguments are evaluated is not fixed.
    const qint64 conversationId = conversation.conversationId();
    SummaryPage page;
    // Both exchanges happen in one turn of the queue, the set-up before the page. What the set-up
    // leaves over travels back with the page, for _refreshSummary to finish outside the turn.
    page.ratchets =
        co_await security->fetchPmRatchets(client, conversationId, std::move(conversation), std::move(ownDevices));
    page.history = co_await MessagingRequests::fetchHistory(*client, conversationId, std::nullopt, summaryPageSize);
    co_return page;
}

// Waits for the oldest summary under way: notes whether it stored anything, or keeps the first
// failure that ends the step.
QCoro::Task<> settleOldest(std::deque<SharedRun<bool>> &running, bool &changed, std::exception_ptr &failure)
{
    // Needs a non-empty queue. The run is copied and taken off before the wait, so a failed one is
    // not met again.
    const SharedRun<bool> oldest = running.front();
    running.pop_front();
    try {
        // The wait has to stand on the left of the ||: with `changed` first, a true value would
        // skip the wait, and this run's failure would go unseen.
        changed = co_await oldest.result() || changed;
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
}

QCoro::Task<> ensureDeviceKeys(std::shared_ptr<ChatContext> context, ClientPtr client)
{
    TalvoE2eServerPort server(std::move(client));
    co_await context->e2e().ensureDeviceBootstrap(server, context->session());
}

} // namespace

ServerSync::ServerSync(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts)),
      _summaryPages(std::make_shared<SummaryPageWriter>(_context))
{}

template<typename T>
QCoro::Task<T> ServerSync::_ask(RequestQueue::Action<T> action)
{
    // Holds the object while the coroutine is suspended, since a member coroutine keeps a bare
    // `this` and the owner may let go during the wait. The other member coroutines here do the
    // same. The object must be owned by a shared_ptr, else shared_from_this throws.
    const auto self = shared_from_this();
    T reply = co_await _parts.queue->run(action);
    _context->ensureActive();
    co_return reply;
}

// ---- the background bootstrap ----

void ServerSync::kickOffBackgroundBootstrap()
{
    if (_context->isDisposed()) {
        return;
    }
    // Kick-offs during a round set the flag without counting: three of them still lead to one
    // further round.
    if (_running) {
        _furtherRound = true;
        return;
    }
    // Set before the task starts, because a QCoro task runs at once up to its first suspension,
    // and a kick-off from within it must find this set.
    _running = true;
    _furtherRound = false;
    startDetached(_runBootstrap(), QStringLiteral("backgroundBootstrap"));
}

QCoro::Task<> ServerSync::_runBootstrap()
{
    const auto self = shared_from_this();
    for (;;) {
        // Cleared before the round, not after it, so that a kick-off arriving during the round
        // survives until the check below.
        _furtherRound = false;
        co_await _round();
        if (!_furtherRound || _context->isDisposed()) {
            break;
        }
    }
    // Nothing suspends between the check that left the loop and this line, so a kick-off on the
    // same thread cannot slip in and be left to a bootstrap that is about to end.
    _running = false;
}

QCoro::Task<> ServerSync::_round()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    co_await _initializeE2e();
    try {
        context.ensureActive();
        // The roster comes before the summaries, which read their conversations from the store,
        // and the summaries before the gap fill. The first step that fails ends the round, so the
        // later ones wait for the next.
        co_await syncContacts();
        co_await syncContactCallPrivacyPolicies();
        co_await syncConversationRoster();
        co_await refreshConversationSummaries();
        co_await syncTasks();
        // The gaps are filled after the outbox: what the user wrote goes out before older history comes in.
        co_await _parts.outbox->flushOutbox();
        co_await _parts.gaps->fillOpenGaps();
        context.ensureActive();
        qCInfo(logChat).noquote() << logLine(QStringLiteral("backgroundBootstrap success"), {context.uinField()});
    } catch (...) {
        // Disposal ends a step with an exception as well. That is an ordinary stop and is not
        // logged as a failure.
        if (!context.isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("backgroundBootstrap failed"),
                {context.uinField(), {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

QCoro::Task<> ServerSync::_initializeE2e()
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    // The keys are the delivering process's to make and publish.
    if (!co_await context->delivery().holds() || context->isDisposed()) {
        co_return;
    }
    try {
        const RequestQueue::Action<void> bootstrap = [context](ClientPtr client) {
            return ensureDeviceKeys(context, std::move(client));
        };
        co_await _parts.queue->run(bootstrap);
    } catch (...) {
        // Swallowed after logging, so that contacts and history are still synced where the keys
        // could not be published.
        if (!context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("initializeE2e failed"),
                {context->uinField(),
                 context->deviceField(),
                 {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

// ---- the foreground sync ----

QCoro::Task<> ServerSync::refreshOnForeground()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (context.isDisposed() || context.isSessionEnded()) {
        co_return;
    }
    PushRegistrations::sync();
    // Carried out of the handler because co_await is not allowed inside a catch block, and ending
    // the session has to be awaited.
    std::exception_ptr failure;
    try {
        co_await syncContacts();
        co_await syncContactCallPrivacyPolicies();
        co_await syncConversationRoster();
        co_await refreshConversationSummaries();
        co_await syncTasks();
        // The gaps are filled after the outbox: what the user wrote goes out before older history comes in.
        co_await _parts.outbox->flushOutbox();
        co_await _parts.gaps->fillOpenGaps();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (ConnectionFailures::isSessionEnding(failure)) {
        co_await _parts.supervisor->handleSessionInvalidated(failure);
        co_return;
    }
    std::rethrow_exception(failure);
}

// ---- contacts and call privacy ----

QCoro::Task<> ServerSync::syncContacts()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<QList<ContactInfo>> list = [](ClientPtr client) {
        return ContactRequests::listContacts(*client);
    };
    const QList<ContactInfo> contacts = co_await _ask(list);

    // Cleared after the reply has arrived, so a failed request leaves the old presence in place.
    // Clearing and refilling happen without a suspension, so other code on this thread does not
    // see a half-filled map. A contact no longer listed loses its entry.
    context.presence.clear();
    const qint64 nowMs = Clock::instance().nowMs();
    QList<QVariantMap> rows;
    for (const ContactInfo &contact : contacts) {
        const QString uin = QString::number(contact.uin);
        _parts.avatars->primeUserAvatar(uin, contact.avatarRef);
        context.presence.insert(uin, PresenceEvent{contact.uin, contact.isOnline, contact.lastSeenAt});
        rows.append(contactRow(contact, nowMs));
    }
    co_await context.store().replaceAllContacts(rows);
    context.ensureActive();
    co_await context.store().reconcilePmPeerProfilesFromContacts();
    context.ensureActive();
    context.announceContacts();
    context.announceConversations();
    context.announceCallHistory();
}

QCoro::Task<> ServerSync::syncContactCallPrivacyPolicies()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<QList<CallPrivacyPolicyEntry>> list = [](ClientPtr client) {
        return ContactRequests::listCallPrivacyPolicies(*client);
    };
    const QList<CallPrivacyPolicyEntry> policies = co_await _ask(list);

    context.callPrivacy.clear();
    for (const CallPrivacyPolicyEntry &entry : policies) {
        const ContactCallPrivacy privacy = privacyOf(entry.policy);
        if (privacy != ContactCallPrivacy::allow) {
            context.callPrivacy.insert(QString::number(entry.uin), privacy);
        }
    }
    // A copy, since the loops below suspend at their writes, and a change to the shared map
    // meanwhile would invalidate the iterators.
    const QHash<QString, ContactCallPrivacy> current = context.callPrivacy;
    ContactCallPrivacyStore &settings = ContactCallPrivacyStore::instance();
    const QStringList storedBefore = settings.current().policiesByUin.keys();
    for (const QString &uin : storedBefore) {
        // Restrictions the server no longer lists are lifted. With A and B stored and the server
        // naming just B with code 2, A is set to allow here and B to invisible in the next loop.
        if (!current.contains(uin)) {
            co_await settings.setPolicy(uin, ContactCallPrivacy::allow);
        }
    }
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        co_await settings.setPolicy(it.key(), it.value());
    }
    context.ensureActive();
    context.announceContacts();
    context.announceCallHistory();
}

// ---- the roster ----

QCoro::Task<> ServerSync::syncConversationRoster()
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    // Pending deletions go out first; otherwise the roster could still list conversations already
    // removed on this device.
    co_await _flushHiddenConversations();

    const auto storedBefore = std::make_shared<QSet<qint64>>();
    const RequestQueue::Action<QList<ConversationRosterEntry>> list = [context, storedBefore](ClientPtr client) {
        return listRosterAfterNoting(context, storedBefore, std::move(client));
    };
    const QList<ConversationRosterEntry> roster = co_await _ask(list);
    // Read again after the reply: a conversation may have been hidden while the request was under
    // way, and the roster would still list it.
    const QList<qint64> hiddenIds = co_await context->store().getHiddenConversationIds();
    context->ensureActive();
    const QSet<qint64> hidden(hiddenIds.cbegin(), hiddenIds.cend());

    QSet<qint64> serverIds;
    QList<QVariantMap> rows;
    QList<std::pair<qint64, std::optional<QString>>> conversationAvatars;
    QList<qint64> peerGone;
    for (const ConversationRosterEntry &entry : roster) {
        serverIds.insert(entry.conversationId);
        // With a peer, the avatar is that user's and is primed under the uin; without one, a group
        // or channel owns it. A private chat without a peer primes no avatar and is set aside for
        // the cleanup below.
        if (entry.peerUin) {
            _parts.avatars->primeUserAvatar(QString::number(*entry.peerUin), entry.avatarRef);
        } else if (entry.type == LocalConversation::typeGroup || entry.type == LocalConversation::typeChannel) {
            conversationAvatars.append({entry.conversationId, entry.avatarRef});
        } else if (entry.type == LocalConversation::typePrivate) {
            peerGone.append(entry.conversationId);
        }
        if (!hidden.contains(entry.conversationId)) {
            rows.append(rosterRow(entry));
        }
    }
    // The noted ids tell a conversation the server dropped from one stored while the roster was on
    // its way. If 7 was noted and is missing from the server's ids, it is gone there; if 7 was not
    // noted, it is newer than the roster.
    const QStringList released =
        co_await context->store().syncConversationRoster(hidden, serverIds, rows, *storedBefore);
    context->ensureActive();
    _parts.avatars->primeConversationAvatars(std::move(conversationAvatars));
    co_await _parts.cleanup->evictOrphanedMedia(released);
    context->ensureActive();
    // A private conversation without a peer is a deleted account's, and its messages went with the
    // account. No page says so where the server's history starts after them (once only the user's
    // reply is left): a server may keep less than the device does. Looked at in every roster, so a
    // start that stopped short of it gets there the next time.
    for (const qint64 conversationId : std::as_const(peerGone)) {
        if (!hidden.contains(conversationId) && co_await _parts.cleanup->removeGonePeersMessages(conversationId)) {
            context->announceMessages(conversationId);
        }
    }
    context->announceConversations();
}

QCoro::Task<> ServerSync::_flushHiddenConversations()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QList<qint64> hidden = co_await context.store().getHiddenConversationIds();
    context.ensureActive();
    for (const qint64 conversationId : hidden) {
        const RequestQueue::Action<void> remove = [conversationId](ClientPtr client) {
            return ContactRequests::deleteConversation(*client, conversationId);
        };
        try {
            co_await _parts.queue->run(remove);
        } catch (const TalvoProtocolException &e) {
            // Gone already, or no longer the user's: done either way.
            if (e.code() != ServerErrorCode:: notFound && e.code() != ServerErrorCode:: permissionDenied) {
                // Any other refusal ends the roster sync with the conversation still stored as
                // hidden, so its deletion is tried again at the next sync.
                throw;
            }
        }
        context.ensureActive();
        // The local copy goes after the server has let go of its own. In the reverse order, a
        // failed request would leave nothing here to say that the deletion is still owed.
        const QStringList released = co_await context.store().deleteConversation(conversationId);
        context.ensureActive();
        co_await _parts.cleanup->evictOrphanedMedia(released);
        context.ensureActive();
        context.announceMessages(conversationId);
        context.announceConversations();
    }
}

// ---- conversation summaries ----

QCoro::Task<> ServerSync::refreshConversationSummaries()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QList<LocalConversation> conversations = co_await context.store().getConversations();
    context.ensureActive();
    // Read before any page is asked for: what is stored after it may be newer than the pages.
    const QHash<qint64, qint64> newestStored = co_await context.store().getNewestMessageSeqs();
    context.ensureActive();
    // Several conversations at a time: their requests still go out one by one in the queue, while
    // the sessions, replies and stores of those before are under way outside it.
    std::deque<SharedRun<bool>> running;
    const auto ownDevices = std::make_shared<ConversationSecurity::OwnDeviceSessions>();
    bool changed = false;
    std::exception_ptr failure;
    for (const LocalConversation &conversation : conversations) {
        if (conversation.type() == LocalConversation::typeTask) {
            continue;
        }
        // A failure stops new starts, but the summaries already running are still awaited below,
        // so their outcomes are collected before the failure is rethrown.
        if (context.isDisposed() || context.isSessionEnded() || failure) {
            break;
        }
        const auto newest = newestStored.constFind(conversation.conversationId());
        running.emplace_back(_refreshSummary(
            conversation, newest == newestStored.cend() ? std::nullopt : std::optional<qint64>(*newest), ownDevices));
        if (int(running.size()) >= summaryWindow) {
            co_await settleOldest(running, changed, failure);
        }
    }
    while (!running.empty()) {
        co_await settleOldest(running, changed, failure);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    context.ensureActive();
    if (changed) {
        context.announceConversations();
    }
}

QCoro::Task<bool> ServerSync::_refreshSummary(LocalConversation conversation, std::optional<qint64> newestStored,
                                              std::shared_ptr<ConversationSecurity::OwnDeviceSessions> ownDevices)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const qint64 conversationId = conversation.conversationId();
    // Carries the refusal out of its handler, as the pruning below has to be awaited and a catch
    // block cannot do that.
    std::optional<TalvoProtocolException> refused;
    try {
        const std::shared_ptr<ConversationSecurity> security = _parts.security;
        const RequestQueue::Action<SummaryPage> fetch = [security, conversation, ownDevices](ClientPtr client) {
            return newestMessage(security, conversation, ownDevices, std::move(client));
        };
        SummaryPage page = co_await _parts.queue->run(fetch);
        context.ensureActive();
        // The sessions are in place before the page's messages are decrypted, as within the turn.
        co_await security->finishPmRatchets(std::move(page.ratchets));
        context.ensureActive();
        // The newest message deleted while this device was away is newer than the page's.
        const bool removed = co_await _parts.cleanup->removeMessagesMissingFrom(conversationId, page.history,
                                                                                std::nullopt, newestStored);
        context.ensureActive();
        // Stored with what it speaks for: a newest message far above the stored ones opens a gap
        // below it in the same transaction, whether or not it can be read here, which the gap fill
        // then reads back.
        LocalHistoryPage newest = co_await _parts.resolver->resolveHistoryPage(
            conversationId, page.history, std::nullopt, conversation, MessageResolver::Origin::summary);
        context.ensureActive();
        // Read before the page is moved away. A page without messages is stored all the same,
        // since it may still record a gap.
        const bool stored = !newest.messages.isEmpty();
        co_await _summaryPages->store(std::move(newest));
        context.ensureActive();
        if (!removed && !stored) {
            co_return false;
        }
        context.announceMessages(conversationId);
        co_return true;
    } catch (const TalvoProtocolException &e) {
        // An ended session concerns all conversations, so this goes on to settleOldest and ends
        // the whole step. Other refusals are dealt with for this conversation alone.
        if (ConnectionFailures::isSessionEndingCode(e.code())) {
            throw;
        }
        refused = e;
    } catch (...) {
        // After disposal the error is passed on and stops the loop. Otherwise it is logged and
        // false is returned, so one failed conversation does not keep the others from being
        // refreshed.
        if (context.isDisposed()) {
            throw;
        }
        qCWarning(logChat).noquote() << logLine(
            QStringLiteral("refreshConversationSummary failed"),
            {{QStringLiteral("conversation"), conversationId},
             {QStringLiteral("error"), describeException(std::current_exception())}});
    }
    if (refused) {
        co_await _parts.cleanup->pruneIfAccessLost(conversationId, *refused);
    }
    co_return false;
}

// ---- tasks ----

QCoro::Task<> ServerSync::syncTasks(std::optional<qint64> parentConversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<QList<TaskConversationInfo>> list = [parentConversationId](ClientPtr client) {
        return TaskRequests::listTasks(*client, parentConversationId);
    };
    const QList<TaskConversationInfo> tasks = co_await _ask(list);
    QList<QVariantMap> rows;
    for (const TaskConversationInfo &task : tasks) {
        rows.append(taskRow(task));
    }
    co_await context.store().syncTasks(rows);
    context.ensureActive();
    // Tasks are stored as conversations, so the conversation listeners are the ones told.
    context.announceConversations();
}
