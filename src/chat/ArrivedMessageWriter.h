#pragma once

#include "chat/ChatContext.h"
#include "db/LocalStoredMessageInsert.h"
#include "platform/Completer.h"

#include <QCoroTask>

#include <memory>
#include <vector>

// Stores messages that arrive one by one (pushes) in as few transactions as the database's pace
// allows: the first is written at once, and those that arrive while a write runs go together in
// the next one. Each caller learns whether its own message was stored, and whether it is new (not
// stored before), which is what counts it as unread when someone else sent it. When a write of
// several fails, each of them is written alone, so that one bad message fails only its own caller.
class ArrivedMessageWriter : public std::enable_shared_from_this<ArrivedMessageWriter>
{
public:
    explicit ArrivedMessageWriter(std::shared_ptr<ChatContext> context);

    // Whether the message is new; fails when it could not be stored.
    QCoro::Task<bool> store(LocalStoredMessageInsert message);

private:
    struct Pending
    {
        LocalStoredMessageInsert message;
        Completer<bool> stored;
    };

    QCoro::Task<> _writeAll();
    QCoro::Task<> _write(std::vector<Pending> batch);

    std::shared_ptr<ChatContext> _context;
    std::vector<Pending> _pending;
    bool _writing = false;
};
