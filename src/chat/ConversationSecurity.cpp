#include "chat/ConversationSecurity.h"

#include "e2e/TalvoE2eServerPort.h"

ConversationSecurity::ConversationSecurity(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

bool ConversationSecurity::isEncryptedPmConversation(const LocalConversation &conversation, const QString &ownUin)
{
    return conversation.type() != LocalConversation::typeGroup && conversation.type() != LocalConversation::typeTask
        && !conversation.isBot() && conversation.peerUin() && !conversation.peerUin()->isEmpty()
        && *conversation.peerUin() != ownUin;
}

bool ConversationSecurity::encryptsText(const LocalConversation &conversation)
{
    return conversation.type() != LocalConversation::typeGroup && !conversation.isBot() && conversation.peerUin()
        && !conversation.peerUin()->isEmpty();
}

QCoro::Task<std::optional<LocalConversation>> ConversationSecurity::_rowOrStored(qint64 conversationId,
                                                                                 std::optional<LocalConversation> row)
{
    const auto self = shared_from_this();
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
    if (!ownDevices || !ownDevices->ensured) {
        co_await context.e2e().ensureUserRatchetSessions(server, true, session, session.uin);
        context.ensureActive();
        if (ownDevices) {
            ownDevices->ensured = true;
        }
    }
    const QString peer = *conversation->peerUin();
    if (peer != session.uin) {
        pending.peerBundles = co_await context.e2e().fetchPeerSessionBundles(server, peer, session);
        context.ensureActive();
    }
    co_return pending;
}

QCoro::Task<> ConversationSecurity::finishPmRatchets(PendingRatchets pending)
{
    const auto self = shared_from_this();
    if (!pending.conversation) {
        co_return;
    }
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
    if (conversation && encryptsText(*conversation) && *conversation->peerUin() != session.uin) {
        const ConversationSecuritySnapshot security = co_await context.e2e().buildConversationSecurity(
            *conversation->peerUin(), conversation->e2eSafetyNumber(), session);
        context.ensureActive();
        co_await context.store().updateConversationSecurity(conversationId, security.available, security.keyChanged,
                                                            security.safetyNumber);
        co_return;
    }
    co_await context.store().updateConversationSecurity(conversationId, false, false, std::nullopt);
}

QCoro::Task<> ConversationSecurity::refreshConversationSecurity(qint64 conversationId)
{
    const auto self = shared_from_this();
    co_await refreshPmSecurityState(conversationId);
    _context->ensureActive();
    _context->announceConversations();
}
