#include "protocol/GroupCallMediaAccess.h"

#include "protocol/TlvValue.h"

std::optional<GroupCallMediaAccess> GroupCallMediaAccess::fromReply(const TlvMap &fields, const QString &roomId)
{
    for (const quint16 tag : {7, 8, 9, 10}) {
        if (!fields.contains(tag)) {
            return std::nullopt;
        }
    }
    return GroupCallMediaAccess{roomId, fields.required(7, TlvValue::readString), fields.required(8, TlvValue::readString)};
}
