/*
 * Compares messages, outbox rows and calls by chosen fields, and conversations as a whole. The
 * list functions hand sameLists() the rule for one item, so two lists match only when they have
 * the same length and agree position by position. A field that the page starts to draw has to be
 * added to its rule here, or a change in that field alone will pass as no difference.
 */
#include "ui/conversation/HistoryEquality.h"

#include <algorithm>

namespace HistoryEquality {

namespace {

bool sameMessage(const LocalMessage &x, const LocalMessage &y)
{
    const auto &a = x.fields();
    const auto &b = y.fields();
    // The forward source's id, kind and title are left out on purpose: they follow the source
    // conversation, not the message.
    return a.messageId == b.messageId && a.conversationId == b.conversationId && a.seq == b.seq &&
           a.senderUin == b.senderUin && a.contentType == b.contentType && a.textContent == b.textContent &&
           a.mediaRef == b.mediaRef && a.linkPreviewUrl == b.linkPreviewUrl && a.linkPreviewTitle == b.linkPreviewTitle &&
           a.linkPreviewDescription == b.linkPreviewDescription && a.linkPreviewSiteName == b.linkPreviewSiteName &&
           a.linkPreviewImageRef == b.linkPreviewImageRef && a.replyTo == b.replyTo &&
           a.forwardFromMessageId == b.forwardFromMessageId && a.forwardAuthorUin == b.forwardAuthorUin &&
           a.createdAtMs == b.createdAtMs && a.editVersion == b.editVersion && a.editedAtMs == b.editedAtMs &&
           a.delivered == b.delivered && a.readByPeer == b.readByPeer && a.reactions == b.reactions;
}

bool sameRow(const OutboxMessage &x, const OutboxMessage &y)
{
    // The retry count and error text are compared, so a failed attempt that alters either counts
    // as a change.
    const auto &a = x.fields();
    const auto &b = y.fields();
    return a.clientMessageId == b.clientMessageId && a.conversationId == b.conversationId &&
           a.contentType == b.contentType && a.textContent == b.textContent && a.mediaRef == b.mediaRef &&
           a.replyTo == b.replyTo && a.createdAtMs == b.createdAtMs && a.retryCount == b.retryCount &&
           a.errorText == b.errorText;
}

bool sameCall(const LocalCallHistoryEntry &a, const LocalCallHistoryEntry &b)
{
    // A new state counts as a difference even when the update time stayed the same.
    return a.callId() == b.callId() && a.state() == b.state() && a.updatedAtMs() == b.updatedAtMs() &&
           a.mediaType() == b.mediaType() && a.isOutgoing() == b.isOutgoing();
}

template<typename T, typename Same>
bool sameLists(const QList<T> &a, const QList<T> &b, Same same)
{
    // The size check has to come first, because this form of std::equal reads as many items from b
    // as a holds. Order counts too: the same items in another order are different.
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), same);
}

} // namespace

bool sameMessages(const QList<LocalMessage> &a, const QList<LocalMessage> &b) { return sameLists(a, b, sameMessage); }
bool sameOutbox(const QList<OutboxMessage> &a, const QList<OutboxMessage> &b) { return sameLists(a, b, sameRow); }
bool sameCalls(const QList<LocalCallHistoryEntry> &a, const QList<LocalCallHistoryEntry> &b) { return sameLists(a, b, sameCall); }

// Two empty values are equal, and an empty one differs from any conversation.
bool sameConversation(const std::optional<LocalConversation> &a, const std::optional<LocalConversation> &b)
{
    // Every stored field is part of the rule, so the generated comparison is the rule.
    return a == b;
}

} // namespace HistoryEquality
