#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>
#include <QList>
#include <QMap>

#include <set>

// Pinned conversations, and the pinned messages of each conversation.
struct ConversationPinSettings
{
    std::set<qint64> pinnedConversationIds;
    // Newest pin first, no repeats; a conversation without pinned messages has no entry.
    QMap<qint64, QList<qint64>> pinnedMessageIdsByConversation;

    OrderedJsonObject toJson() const;
    // Malformed ids are skipped.
    static ConversationPinSettings fromJson(const QJsonObject &json);
};
