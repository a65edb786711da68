#pragma once

#include "chat/ChatContext.h"
#include "protocol/TalvoProtocolException.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

// What goes when the user no longer has a conversation: the conversation itself when the server
// says access was lost, and the cached media that no stored message uses any more.
class ConversationCleanup : public std::enable_shared_from_this<ConversationCleanup>
{
public:
    explicit ConversationCleanup(std::shared_ptr<ChatContext> context);

    // Only for code 12 (permission denied) and only for a stored group or channel: deletes it with
    // its messages, evicts their media and announces both changes. Private conversations and other
    // codes stay.
    QCoro::Task<> pruneIfAccessLost(qint64 conversationId, TalvoProtocolException error);

    // Deletes each reference's cache folder; a failure is ignored.
    QCoro::Task<> evictOrphanedMedia(QStringList mediaRefs);

private:
    std::shared_ptr<ChatContext> _context;
};
