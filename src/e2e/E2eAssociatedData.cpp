#include "e2e/E2eAssociatedData.h"

#include "platform/FormatException.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

QByteArray E2eAssociatedData::build(qint64 conversationId, quint32 counter, const QString &senderDeviceId)
{
    const QList<TlvField> fields{
        {1, TlvValue::int64(conversationId)},
        {2, uuidToBytes(senderDeviceId)},
        {3, TlvValue::uint32(counter)},
    };
    return tlvEncode(fields);
}

QByteArray E2eAssociatedData::uuidToBytes(const QString &deviceId)
{
    QString digits = deviceId;
    digits.remove(QLatin1Char('-'));
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (digits.size() != 32 || !std::all_of(digits.cbegin(), digits.cend(), isHex))
        throw FormatException(QStringLiteral("Invalid UUID string."));
    return QByteArray::fromHex(digits.toLatin1());
}
