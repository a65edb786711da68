#include "protocol/MessageReactionEntry.h"

#include "protocol/TlvValue.h"

MessageReactionEntry MessageReactionEntry::fromTlv(const TlvMap &fields)
{
    MessageReactionEntry entry;
    entry.reactorUin = fields.required(1, TlvValue::readUint64);
    entry.emoji = fields.required(2, TlvValue::readString);
    return entry;
}

QList<MessageReactionEntry> MessageReactionEntry::listFromTlv(const TlvMap &fields, quint16 tag)
{
    QList<MessageReactionEntry> entries;
    if (const auto value = fields.value(tag)) {
        for (const auto item : TlvValue::parseEmbeddedList(*value)) {
            entries.append(fromTlv(fields.nested(item)));
        }
    }
    return entries;
}
