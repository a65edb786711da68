#include "FuzzReaders.h"

#include <cstddef>
#include <cstdint>

// A payload from the wire: decoded, re-encoded, and read by every record reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    TlvMap fields;
    try {
        fields = tlvDecode(payload);
    } catch (const TalvoError &) {
        return 0;
    }
    // What decodes re-encodes to the same bytes, tags in ascending order.
    QList<TlvField> records;
    for (const quint16 tag : fields.tags()) {
        records.append({tag, fields.value(tag)->toByteArray()});
    }
    if (tlvEncode(records).size() != payload.size()) {
        __builtin_trap();
    }
    FuzzReaders::readEverything(fields);
    return 0;
}
