#include "settings/ConversationPinSettings.h"

#include "platform/IntegerText.h"
#include "settings/SettingsJson.h"

#include <QJsonArray>

OrderedJsonObject ConversationPinSettings::toJson() const
{
    QJsonArray conversationIds;
    for (const qint64 id : pinnedConversationIds) {
        conversationIds.append(id);
    }
    OrderedJsonObject messagesByConversation;
    for (auto it = pinnedMessageIdsByConversation.cbegin(); it != pinnedMessageIdsByConversation.cend(); ++it) {
        if (it.value().isEmpty()) {
            continue;
        }
        QJsonArray messageIds;
        for (const qint64 id : it.value()) {
            messageIds.append(id);
        }
        messagesByConversation.insert(QString::number(it.key()), messageIds);
    }
    return OrderedJsonObject()
        .insert(u"pinned_conversation_ids", conversationIds)
        .insert(u"pinned_message_ids_by_conversation", messagesByConversation);
}

ConversationPinSettings ConversationPinSettings::fromJson(const QJsonObject &json)
{
    ConversationPinSettings value;
    for (const QJsonValue &element : json.value(u"pinned_conversation_ids").toArray()) {
        if (const auto id = SettingsJson::integerOrIntegerText(element)) {
            value.pinnedConversationIds.insert(*id);
        }
    }
    const QJsonObject byConversation = json.value(u"pinned_message_ids_by_conversation").toObject();
    for (auto it = byConversation.constBegin(); it != byConversation.constEnd(); ++it) {
        const auto conversationId = parseIntegerText(it.key());
        if (!conversationId) {
            continue;
        }
        QList<qint64> messageIds;
        for (const QJsonValue &element : it.value().toArray()) {
            const auto id = SettingsJson::integerOrIntegerText(element);
            if (id && !messageIds.contains(*id)) {
                messageIds.append(*id);
            }
        }
        if (!messageIds.isEmpty()) {
            value.pinnedMessageIdsByConversation.insert(*conversationId, messageIds);
        }
    }
    return value;
}
