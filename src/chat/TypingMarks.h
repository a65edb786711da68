#pragma once

#include "chat/ChatContext.h"
#include "platform/TimerHandle.h"
#include "protocol/TypingEvent.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>

// Who is typing where, from the typing pushes: at most one mark per conversation, the latest user
// who started typing there. A mark goes with a typing-stopped push for its conversation (whoever
// sends it), or 6 s after the last typing-started push for it, since a composer that stops
// without saying so (closed, offline) would otherwise leave it for good; a writing user's composer
// repeats the start every 3 s. Each change is announced on the conversations and on the
// conversation's messages.
class TypingMarks : public std::enable_shared_from_this<TypingMarks>
{
public:
    static constexpr std::chrono::seconds expiry{6};

    explicit TypingMarks(std::shared_ptr<ChatContext> context);

    void apply(const TypingEvent &event);
    // The UIN text of the user typing in the conversation.
    std::optional<QString> typingUin(qint64 conversationId) const;
    // Forgets every mark without announcing (the service ends).
    void clear() { _marks.clear(); }

private:
    struct Mark
    {
        qint64 uin = 0;
        quint64 generation = 0; // tells a renewed mark from the one whose time ran out
        std::unique_ptr<TimerHandle> expiry;
    };

    void _expire(qint64 conversationId, quint64 generation);
    void _remove(qint64 conversationId);

    std::shared_ptr<ChatContext> _context;
    std::map<qint64, Mark> _marks;
    quint64 _generations = 0;
};
