#pragma once

#include "chat/ChatContext.h"
#include "chat/HistoryPages.h"
#include "platform/SharedRun.h"

#include <QCoroTask>
#include <QHash>

#include <memory>
#include <optional>

// The server pushes a message only to the connections open at that moment, and the sync after a
// connection comes asks for each conversation's newest message alone. So what arrived while the
// device was away, or between its last push and the connection's loss, would stay missing below
// the newest. This remembers the newest seq stored per conversation when a connection starts,
// before any of its pushes is stored, and reads the server's history back down to it.
class MissedMessageCatchUp
{
public:
    // Newest stored seq per conversation; a conversation with nothing stored is not listed.
    using Marks = QHash<qint64, qint64>;

    explicit MissedMessageCatchUp(std::shared_ptr<ChatContext> context);

    void setPages(std::weak_ptr<HistoryPages> pages) { _pages = std::move(pages); }

    // Called as a connection becomes current. A mark not yet caught up with is kept: it is the
    // older, so it covers the gap of the newer connection too.
    void noteConnectionStart();
    // The marks to catch up with, now owed by the caller; none when no connection started since.
    QCoro::Task<std::optional<Marks>> take();
    // Gives back the marks of conversations the caller could not catch up with.
    QCoro::Task<> giveBack(Marks owed);

    // Stores every page of the conversation's history from the server's newest seq down to the
    // mark, at most `maxPages` of them. Failures go to the caller.
    QCoro::Task<> fill(qint64 conversationId, qint64 mark, qint64 serverNewest);

    static constexpr int maxPages = 20;

private:
    std::shared_ptr<ChatContext> _context;
    std::weak_ptr<HistoryPages> _pages;
    std::optional<SharedRun<Marks>> _pending;
};
