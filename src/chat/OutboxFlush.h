#pragma once

#include <QCoroTask>

// Delivers the outbox's pending rows, oldest first; the last step of every sync round. Fails when
// a row fails for good.
class OutboxFlush
{
public:
    virtual ~OutboxFlush() = default;
    virtual QCoro::Task<> flushOutbox() = 0;
};
