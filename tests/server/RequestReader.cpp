/*
 * Decodes a request payload once, in the constructor, and then hands out typed fields by tag. The
 * getters pass a TlvValue reader to _read, or to _optional when the field may be absent, and both
 * report a bad field by throwing a refusal. A handler can therefore read field after field without
 * checks of its own.
 */
#include "server/RequestReader.h"

#include "platform/FormatException.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/ServerRefusal.h"

namespace devserver {

namespace {

// Rethrows the codec's exception as a refusal, so a payload that does not decode fails in the same
// way as a bad field.
TlvMap decode(const QByteArray &payload)
{
    try {
        return tlvDecode(payload);
    } catch (const FormatException &e) {
        throw ServerRefusal::malformed(e.message());
    }
}

} // namespace

RequestReader::RequestReader(const QByteArray &payload) : _fields(decode(payload)) {}

// The return type is deduced from the body, so this definition has to stand before the getters
// that call it.
template<typename Read>
auto RequestReader::_read(quint16 tag, Read read) const
{
    const auto value = _fields.value(tag);
    if (!value) {
        throw ServerRefusal::malformed(QStringLiteral("Request is missing required tag %1.").arg(tag));
    }
    // The reader's own message is replaced by one that names the tag: a bad tag 5 gives "Request
    // tag 5 is malformed."
    try {
        return read(*value);
    } catch (const TalvoProtocolException &) {
        throw ServerRefusal::malformed(QStringLiteral("Request tag %1 is malformed.").arg(tag));
    }
}

template<typename Read>
auto RequestReader::_optional(quint16 tag, Read read) const -> std::optional<decltype(read(QByteArrayView()))>
{
    // Only absence yields nothing. A field that is present but malformed still throws in _read.
    if (!_fields.contains(tag)) {
        return std::nullopt;
    }
    return _read(tag, read);
}

qint64 RequestReader::id(quint16 tag) const { return _read(tag, TlvValue::readUint64); }
int RequestReader::byte(quint16 tag) const { return _read(tag, TlvValue::readUint8); }
int RequestReader::uint16(quint16 tag) const { return _read(tag, TlvValue::readUint16); }
bool RequestReader::flag(quint16 tag) const { return _read(tag, TlvValue::readFlag); }
QString RequestReader::text(quint16 tag) const { return _read(tag, TlvValue::readString); }
QByteArray RequestReader::bytes(quint16 tag) const { return _read(tag, TlvValue::readBytes); }
qint64 RequestReader::timeMs(quint16 tag) const { return _read(tag, TlvValue::readInt64); }
QString RequestReader::deviceId(quint16 tag) const { return _read(tag, TlvValue::bytesToUuid); }
QList<qint64> RequestReader::idList(quint16 tag) const { return _read(tag, TlvValue::parseUint64List); }

QList<qint64> RequestReader::embeddedIds(quint16 tag) const
{
    // The whole loop runs inside the try of _read, so one item that readUint64 rejects refuses the
    // entire field.
    return _read(tag, [](QByteArrayView value) {
        QList<qint64> ids;
        for (const auto item : TlvValue::parseEmbeddedList(value)) {
            ids.append(TlvValue::readUint64(item));
        }
        return ids;
    });
}

std::optional<qint64> RequestReader::optionalId(quint16 tag) const { return _optional(tag, TlvValue::readUint64); }
std::optional<int> RequestReader::optionalByte(quint16 tag) const
{
    // This tests presence, not the number, so a field holding 0 is returned as 0.
    if (const auto value = _optional(tag, TlvValue::readUint8)) {
        return *value;
    }
    return std::nullopt;
}
std::optional<int> RequestReader::optionalUint16(quint16 tag) const
{
    if (const auto value = _optional(tag, TlvValue::readUint16)) {
        return *value;
    }
    return std::nullopt;
}
std::optional<bool> RequestReader::optionalFlag(quint16 tag) const { return _optional(tag, TlvValue::readFlag); }
std::optional<QString> RequestReader::optionalText(quint16 tag) const { return _optional(tag, TlvValue::readString); }
std::optional<QByteArray> RequestReader::optionalBytes(quint16 tag) const { return _optional(tag, TlvValue::readBytes); }
std::optional<qint64> RequestReader::optionalTimeMs(quint16 tag) const { return _optional(tag, TlvValue::readInt64); }

} // namespace devserver
