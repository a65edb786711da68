#pragma once

#include "db/LocalConversation.h"
#include "db/OutboxMessage.h"
#include "platform/StateError.h"

#include <QCoroTask>

#include <optional>

// A media row whose staged payload is gone: it can never be delivered, so the outbox removes it.
class MissingOutboxPayload : public StateError
{
public:
    using StateError::StateError;
};

// Delivers an outbox row that carries media (uploads its staged file, then sends it and stores the
// sent message), for the outbox, which removes the row afterwards and delivers text itself. Fails
// as a delivery attempt does.
class OutboxMediaDelivery
{
public:
    virtual ~OutboxMediaDelivery() = default;
    virtual QCoro::Task<> deliver(OutboxMessage row, std::optional<LocalConversation> conversation) = 0;
};
