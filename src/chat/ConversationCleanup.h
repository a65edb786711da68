#pragma once

#include "chat/ChatContext.h"
#include "protocol/MessagingMessages.h"
#include "protocol/TalvoProtocolException.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

// What goes when the user no longer has something: a conversation when the server says access was
// lost, messages deleted on the server, and the cached media that no stored message uses any more.
class ConversationCleanup : public std::enable_shared_from_this<ConversationCleanup>
{
public:
    explicit ConversationCleanup(std::shared_ptr<ChatContext> context);

    // Only for code 12 (permission denied) and only for a stored group or channel: deletes it with
    // its messages, evicts their media and announces both changes. Private conversations and other
    // codes stay.
    QCoro::Task<> pruneIfAccessLost(qint64 conversationId, TalvoProtocolException error);

    // Deletes the stored messages (remembered as deleted: no copy of them is stored again), evicts
    // the media only they used and recomputes the conversation's last message. Announces nothing:
    // the caller does, with whatever else it changed.
    QCoro::Task<> removeMessages(qint64 conversationId, QList<qint64> messageIds);
    // Removes, as removeMessages does but without remembering them, the stored messages that a
    // history page shows gone (see HistoryPageSpan); `newestStoredSeq` is the conversation's newest
    // seq stored before the page was asked for. Whether any went.
    QCoro::Task<bool> removeMessagesMissingFrom(qint64 conversationId, HistoryResult page,
                                                std::optional<qint64> beforeSeq, std::optional<qint64> newestStoredSeq);
    // For a private conversation whose peer's account is gone (the server's roster names no peer
    // for it): what the account wrote went with it on the server, also where no page reaches.
    // Removes, as removeMessagesMissingFrom does, every stored message but the user's own; whether
    // any went.
    QCoro::Task<bool> removeGonePeersMessages(qint64 conversationId);

    // Deletes each reference's cache folder; a failure is ignored.
    QCoro::Task<> evictOrphanedMedia(QStringList mediaRefs);

private:
    // After stored messages went: the media only they used, and the conversation's last message.
    QCoro::Task<> _settleRemoved(qint64 conversationId, QStringList released);

    std::shared_ptr<ChatContext> _context;
};
