/*
 * Decides which conversations are end-to-end encrypted, and keeps their ratchet sessions and
 * stored security state up to date. bootstrapPmRatchets runs in two halves: fetchPmRatchets needs
 * the client and gathers what the server has, then finishPmRatchets opens the fetched sessions and
 * has refreshPmSecurityState store the result. PendingRatchets carries the data between them, and
 * one without a conversation means there is nothing to finish.
 */
#include "chat/ConversationSecurity.h"

#include "e2e/TalvoE2eServerPort.h"

namespace {

// A missing peer and an empty one count the same. The code below dereferences peerUin only after
// this has returned true.
bool namesPeer(const LocalConversation &conversation)
{
    return conversation.peerUin() && !conversation.peerUin()->isEmpty();
}

// A private conversation that names no peer is a deleted account's, or one that a message from
// another device of the user opened before the roster named the other party. Its history came end
// to end all the same, and nothing may go there in the clear.
bool isPeerlessPrivate(const LocalConversation &conversation)
{
    return conversation.type() == LocalConversation::typePrivate && !conversation.isBot() && !namesPeer(conversation);
}

} // namespace

ConversationSecurity::ConversationSecurity(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

bool ConversationSecurity::isEncryptedPmConversation(const LocalConversation &conversation, const QString &ownUin)
{
    // Has to come first: the expression below requires a named peer and would answer false for
    // such a conversation.
    if (isPeerlessPrivate(conversation)) {
        return true;
    }
    return conversation.type() != LocalConversation::typeGroup && conversation.type() != LocalConversation::typeTask
        && !conversation.isBot() && namesPeer(conversation) && *conversation.peerUin() != ownUin;
}

// Wider than isEncryptedPmConversation, as it does not compare the peer with the user. For a
// private conversation whose peer is "42", seen by user "42", this gives true and the other gives
// false.
bool ConversationSecurity::encryptsText(const LocalConversation &conversation)
{
    if (isPeerlessPrivate(conversation)) {
        return true;
    }
    return conversation.type() != LocalConversation::typeGroup && !conversation.isBot() && namesPeer(conversation);
}

QCoro::Task<std::optional<LocalConversation>> ConversationSecurity::_rowOrStored(qint64 conversationId,
                                                                                 std::optional<LocalConversation> row)
{
    const auto self = shared_from_this();
    // A row that is handed in saves the read but is used as it is, even if the store has changed
    // since. Nothing was suspended on this path, so no active check is needed.
    if (row) {
        co_return row;
    }
    std::optional<LocalConversation> stored = co_await _context->store().getConversation(conversationId);
    _context->ensureActive();
    co_return stored;
}

QCoro::Task<> ConversationSecurity::bootstrapPmRatchets(std::shared_ptr<TalvoProtocolClient> client,
                                                        qint64 conversationId, std::optional<LocalConversation> row,
                                                        std::shared_ptr<OwnDeviceSessions> ownDevices)
{
    const auto self = shared_from_this();
    PendingRatchets pending =
        co_await fetchPmRatchets(std::move(client), conversationId, std::move(row), std::move(ownDevices));
    co_await finishPmRatchets(std::move(pending));
}

QCoro::Task<ConversationSecurity::PendingRatchets>
ConversationSecurity::fetchPmRatchets(std::shared_ptr<TalvoProtocolClient> client, qint64 conversationId,
                                      std::optional<LocalConversation> row,
                                      std::shared_ptr<OwnDeviceSessions> ownDevices)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    PendingRatchets pending;
    pending.conversationId = conversationId;
    const std::optional<LocalConversation> conversation = co_await _rowOrStored(conversationId, std::move(row));
    if (!conversation || !encryptsText(*conversation)) {
        co_return pending;
    }
    pending.conversation = conversation;
    TalvoE2eServerPort server(std::move(client));
    const AccountSession session = context.session();
    // Callers that pass the same object for several conversations share this step: with three
    // fetched in turn, the first ensures the user's own sessions and the other two skip it. The
    // flag is set only after success, so a failure leaves the step to the next call. With a null
    // pointer it runs every time.
    if (!ownDevices || !ownDevices->ensured) {
        co_await context.e2e().ensureUserRatchetSessions(server, true, session, session.uin);
        context.ensureActive();
        if (ownDevices) {
            ownDevices->ensured = true;
        }
    }
    // Without another party, as in saved messages, no bundles are fetched. The conversation is
    // still set in pending, so finishPmRatchets goes on to refresh the security state.
    if (namesPeer(*conversation) && *conversation->peerUin() != session.uin) {
        pending.peerBundles = co_await context.e2e().fetchPeerSessionBundles(server, *conversation->peerUin(), session);
        context.ensureActive();
    }
    co_return pending;
}

QCoro::Task<> ConversationSecurity::finishPmRatchets(PendingRatchets pending)
{
    const auto self = shared_from_this();
    // Leaves the stored security state untouched, unlike refreshPmSecurityState, which resets it
    // for a conversation that does not qualify.
    if (!pending.conversation) {
        co_return;
    }
    // The sessions are opened before the refresh so that the snapshot is built with them in place.
    if (pending.peerBundles) {
        co_await _context->e2e().openFetchedSessions(std::move(*pending.peerBundles));
        _context->ensureActive();
    }
    co_await refreshPmSecurityState(pending.conversationId, std::move(pending.conversation));
}

QCoro::Task<> ConversationSecurity::refreshPmSecurityState(qint64 conversationId, std::optional<LocalConversation> row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalConversation> conversation = co_await _rowOrStored(conversationId, std::move(row));
    const AccountSession session = context.session();
    if (conversation && encryptsText(*conversation) && namesPeer(*conversation)
        && *conversation->peerUin() != session.uin) {
        // The safety number stored so far goes in, and the one in the snapshot then replaces it in
        // the store.
        const ConversationSecuritySnapshot security = co_await context.e2e().buildConversationSecurity(
            *conversation->peerUin(), conversation->e2eSafetyNumber(), session);
        context.ensureActive();
        co_await context.store().updateConversationSecurity(conversationId, security.available, security.keyChanged,
                                                            security.safetyNumber);
        co_return;
    }
    // Groups, bots, saved messages and peerless conversations end here, as does an id with no
    // stored row. Earlier values are cleared, so no old safety number or key warning remains.
    co_await context.store().updateConversationSecurity(conversationId, false, false, std::nullopt);
}

QCoro::Task<> ConversationSecurity::refreshConversationSecurity(qint64 conversationId)
{
    const auto self = shared_from_this();
    // Passes no row, so the conversation is read from the store and the current safety number is
    // used.
    co_await refreshPmSecurityState(conversationId);
    _context->ensureActive();
    _context->announceConversations();
}
