#pragma once

#include "protocol/TlvMap.h"
#include "protocol/TlvValue.h"

#include <QList>

#include <type_traits>

// The records of an embedded list in `tag` of a reply, each item decoded as a payload of its own
// and turned into a record by `read`. An absent or empty list is empty; a cut-off last item is dropped.
template<typename Read>
auto readEmbeddedList(const TlvMap &fields, quint16 tag, Read read) -> QList<std::invoke_result_t<Read, const TlvMap &>>
{
    QList<std::invoke_result_t<Read, const TlvMap &>> records;
    if (const auto value = fields.value(tag)) {
        for (const auto item : TlvValue::parseEmbeddedList(*value)) {
            records.append(read(fields.nested(item)));
        }
    }
    return records;
}
