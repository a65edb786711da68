/*
 * Turns the payload of a private message into tagged bytes and back. encode collects the fields
 * that are set, encodes the list and returns the result as secret bytes; decode reads the same
 * tags one by one. The tag numbers appear as literals in both methods, so a change in one needs
 * the same change in the other.
 */
#include "e2e/E2ePmPayload.h"

#include "e2e/E2eTlv.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

#include <openssl/crypto.h>

namespace {

// An empty text is left out just like a missing one, so the encoded bytes do not tell the two
// apart.
void appendText(QList<TlvField> &fields, quint16 tag, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        fields.append({tag, text->toUtf8()});
}

} // namespace

SecretBytes E2ePmPayload::encode(const DecryptedPmPayload &payload)
{
    QList<TlvField> fields;
    fields.append({1, TlvValue::uint8(static_cast<quint8>(payload.contentType))});
    appendText(fields, 2, payload.text);
    appendText(fields, 3, payload.mediaRef);
    if (payload.replyTo)
        fields.append({4, TlvValue::int64(*payload.replyTo)});
    // The position of the key depends on which optional fields came before it: with only a text
    // set it is 2, with nothing else set it is 1. It stays -1 when no key is written.
    qsizetype keyIndex = -1;
    if (payload.mediaKey && !payload.mediaKey->isEmpty()) {
        keyIndex = fields.size();
        fields.append({5, payload.mediaKey->toByteArray()});
    }
    appendText(fields, 6, payload.mimeType);
    if (payload.size)
        fields.append({7, TlvValue::uint32(static_cast<quint64>(*payload.size))});
    appendText(fields, 8, payload.linkPreviewUrl);
    appendText(fields, 9, payload.linkPreviewTitle);
    appendText(fields, 10, payload.linkPreviewDescription);
    appendText(fields, 11, payload.linkPreviewSiteName);
    QByteArray encoded = tlvEncode(fields);
    // The field list holds a plain copy of the media key. It is wiped only after tlvEncode has
    // read it; the encoded copy is wiped by takeAndWipe.
    if (keyIndex >= 0) {
        QByteArray &key = fields[keyIndex].value;
        OPENSSL_cleanse(key.data(), static_cast<std::size_t>(key.size()));
    }
    return SecretBytes::takeAndWipe(encoded);
}

DecryptedPmPayload E2ePmPayload::decode(QByteArrayView plaintext, std::optional<qint64> fallbackReplyTo)
{
    const TlvMap fields = E2eTlv::decode(plaintext);
    DecryptedPmPayload payload;
    payload.contentType = E2eTlv::readUint8(fields, 1).value_or(0);
    payload.text = E2eTlv::readString(fields, 2);
    payload.mediaRef = E2eTlv::readString(fields, 3);
    const std::optional<qint64> replyTo = E2eTlv::readInt64(fields, 4);
    // A reply target inside the payload wins over the fallback.
    payload.replyTo = replyTo ? replyTo : fallbackReplyTo;
    if (const std::optional<QByteArray> key = E2eTlv::readBytes(fields, 5))
        payload.mediaKey = SecretBytes(*key);
    payload.mimeType = E2eTlv::readString(fields, 6);
    if (const std::optional<quint32> size = E2eTlv::readUint32(fields, 7))
        payload.size = *size;
    payload.linkPreviewUrl = E2eTlv::readString(fields, 8);
    payload.linkPreviewTitle = E2eTlv::readString(fields, 9);
    payload.linkPreviewDescription = E2eTlv::readString(fields, 10);
    payload.linkPreviewSiteName = E2eTlv::readString(fields, 11);
    return payload;
}
