/*
 * Builds each payload the same way: tagged fields are collected in a list and encoded once at the
 * end. An optional value that is absent leaves its tag out instead of sending an empty one, so a
 * goodbye with neither reason nor text encodes an empty list.
 */
#include "server/ServerFrames.h"

#include "protocol/FrameType.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

namespace devserver {

QByteArray ServerFrames::helloReply(const ServerSettings &settings)
{
    QList<TlvField> fields{{6, TlvValue::uint8(settings.registrationMode == ServerRegistrationMode::closed ? 1 : 0)}};
    if (settings.mediaBaseUrl) {
        fields.append({7, TlvValue::string(*settings.mediaBaseUrl)});
    }
    return tlvEncode(fields);
}

QByteArray ServerFrames::error(quint8 errorType, std::optional<int> code, std::optional<QString> message)
{
    // The two tags are chosen independently: a serverError carries its code under 1 and its
    // message under 4, an error18 uses 2 and 3.
    const quint16 codeTag = errorType == FrameType::error18 || errorType == FrameType::error21 ? 2 : 1;
    const quint16 messageTag = errorType == FrameType::serverError ? 4 : 3;
    QList<TlvField> fields;
    if (code) {
        fields.append({codeTag, TlvValue::uint16(quint64(*code))});
    }
    if (message) {
        fields.append({messageTag, TlvValue::string(*message)});
    }
    return tlvEncode(fields);
}

QByteArray ServerFrames::goodbye(std::optional<int> reason, std::optional<QString> text)
{
    QList<TlvField> fields;
    if (reason) {
        fields.append({1, TlvValue::uint8(quint8(*reason))});
    }
    if (text) {
        fields.append({2, TlvValue::string(*text)});
    }
    return tlvEncode(fields);
}

} // namespace devserver
