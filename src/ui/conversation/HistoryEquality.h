#pragma once

#include "db/LocalCallHistoryEntry.h"
#include "db/LocalConversation.h"
#include "db/LocalMessage.h"
#include "db/OutboxMessage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Whether freshly read data differs from what the conversation page shows in a way a reader can
// see. Narrower than operator==: a message whose forward source title changed, or an outbox row
// whose last attempt moved, draws the same.
namespace HistoryEquality {

bool sameMessages(const QList<LocalMessage> &a, const QList<LocalMessage> &b);
bool sameOutbox(const QList<OutboxMessage> &a, const QList<OutboxMessage> &b);
bool sameConversation(const std::optional<LocalConversation> &a, const std::optional<LocalConversation> &b);
bool sameCalls(const QList<LocalCallHistoryEntry> &a, const QList<LocalCallHistoryEntry> &b);

} // namespace HistoryEquality
