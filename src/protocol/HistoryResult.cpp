#include "protocol/HistoryResult.h"

#include "protocol/TlvValue.h"

HistoryResult HistoryResult::fromTlv(const TlvMap &fields)
{
    HistoryResult r;
    const qint64 conversationId = fields.required(2, TlvValue::readUint64);
    r.hasMore = fields.optional(4, TlvValue::readFlag).value_or(false);
    fields.optional(5, TlvValue::readUint64); // checked when present, not kept
    if (const auto list = fields.value(3)) {
        for (const auto item : TlvValue::parseEmbeddedList(*list)) {
            r.messages.append(HistoryMessage::fromTlv(fields.nested(item), conversationId));
        }
    }
    return r;
}
