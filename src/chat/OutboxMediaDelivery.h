#pragma once

#include "db/LocalConversation.h"
#include "db/OutboxMessage.h"

#include <QCoroTask>

#include <optional>

// Delivers an outbox row that carries media (uploads its staged file, then sends it), for the
// outbox, which delivers text itself. Fails as a delivery attempt does.
class OutboxMediaDelivery
{
public:
    virtual ~OutboxMediaDelivery() = default;
    virtual QCoro::Task<> deliver(OutboxMessage row, std::optional<LocalConversation> conversation) = 0;
};
