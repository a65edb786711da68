/*
 * Decodes a peer's record into a map and reads typed fields from it, each reader passing through
 * one helper that turns protocol errors into format errors.
 */
#include "e2e/E2eTlv.h"

#include "platform/FormatException.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

namespace {

template<typename Reader>
auto readAs(const TlvMap &fields, quint16 tag, Reader read)
{
    try {
        // An absent tag gives an empty optional; only a field that is present but unreadable for
        // its type reaches the handler.
        return fields.optional(tag, read);
    } catch (const TalvoProtocolException &error) {
        // The tag is put in front of the reader's own message, so a bad tag 7 is reported as
        // "Field 7: " and the cause.
        throw FormatException(QStringLiteral("Field %1: %2").arg(tag).arg(error.message()));
    }
}

} // namespace

TlvMap E2eTlv::decode(QByteArrayView payload)
{
    // No copy: decrypted plaintexts stay in their wiped buffers.
    return tlvDecode(QByteArray::fromRawData(payload.data(), payload.size()));
}

std::optional<quint8> E2eTlv::readUint8(const TlvMap &fields, quint16 tag)
{
    return readAs(fields, tag, TlvValue::readUint8);
}

std::optional<quint32> E2eTlv::readUint32(const TlvMap &fields, quint16 tag)
{
    return readAs(fields, tag, TlvValue::readUint32);
}

std::optional<qint64> E2eTlv::readInt64(const TlvMap &fields, quint16 tag)
{
    return readAs(fields, tag, TlvValue::readInt64);
}

std::optional<QByteArray> E2eTlv::readBytes(const TlvMap &fields, quint16 tag)
{
    return readAs(fields, tag, TlvValue::readBytes);
}

std::optional<QString> E2eTlv::readString(const TlvMap &fields, quint16 tag)
{
    return readAs(fields, tag, TlvValue::readString);
}
