#include "protocol/MessagingRequests.h"

#include "platform/StateError.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvValue.h"

namespace {

void addNonEmpty(QList<TlvField> &fields, quint16 tag, const std::optional<QString> &value)
{
    if (value && !value->isEmpty()) {
        fields.append({tag, TlvValue::string(*value)});
    }
}

void addId(QList<TlvField> &fields, quint16 tag, const std::optional<qint64> &value)
{
    if (value) {
        fields.append({tag, TlvValue:: id(*value)});
    }
}

QList<TlvField> sendMessageFields(qint64 conversationId, const SendMessageOptions &o)
{
    QList<TlvField> fields{{102, TlvValue:: id(conversationId)}};
    if (o.ciphertext) {
        if (!o.targetDeviceId || !o.x3dhHeader) {
            throw StateError(QStringLiteral("An end-to-end message needs its target device and session header."));
        }
        addNonEmpty(fields, 3, o.mediaRef);
        fields.append({50, *o.ciphertext});
        fields.append({51, TlvValue::uuidToBytes(*o.targetDeviceId)});
        fields.append({52, *o.x3dhHeader});
    } else {
        fields.append({1, TlvValue::uint8(quint8(o.contentType))});
        if (o.text) {
            fields.append({2, TlvValue::string(*o.text)});
        }
        addNonEmpty(fields, 3, o.mediaRef);
    }
    addNonEmpty(fields, 101, o.clientMessageId);
    addId(fields, 4, o.replyTo);
    addId(fields, 5, o.forwardFromMessageId);
    addId(fields, 6, o.forwardAuthorUin);
    addId(fields, 17, o.forwardSourceConversationId);
    if (o.forwardSourceConversationType) {
        fields.append({18, TlvValue::uint8(quint8(*o.forwardSourceConversationType))});
    }
    addNonEmpty(fields, 19, o.forwardSourceConversationTitle);
    return fields;
}

} // namespace

QCoro::Task<SendMessageResult> MessagingRequests::sendMessage(TalvoProtocolClient &client, qint64 conversationId,
                                                              SendMessageOptions options)
{
    const QList<TlvField> fields = sendMessageFields(conversationId, options);
    const RequestOptions form{.requestIdTag = 100, .replyType = std::nullopt};
    co_return SendMessageResult::fromTlv(co_await client.request(RequestType::sendMessage, fields, form));
}

QCoro::Task<HistoryResult> MessagingRequests::fetchHistory(TalvoProtocolClient &client, qint64 conversationId,
                                                           std::optional<qint64> beforeSeq, int limit)
{
    QList<TlvField> fields{{2, TlvValue:: id(conversationId)}, {4, TlvValue::uint16(quint64(limit))}};
    addId(fields, 3, beforeSeq);
    co_return HistoryResult::fromTlv(co_await client.request(RequestType::fetchHistory, fields));
}

QCoro::Task<EditMessageAckResult> MessagingRequests::editMessage(TalvoProtocolClient &client, qint64 conversationId,
                                                                 qint64 messageId, QString text)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}, {3, TlvValue:: id(messageId)}, {4, TlvValue::string(text)}};
    co_return EditMessageAckResult::fromTlv(co_await client.request(RequestType::editMessage, fields));
}

QCoro::Task<> MessagingRequests::updateReaction(TalvoProtocolClient &client, qint64 conversationId, QString emoji,
                                                qint64 messageId, bool remove)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}, {3, TlvValue:: id(messageId)}, {4, TlvValue::string(emoji)},
                                 {5, TlvValue::flag(remove)}};
    co_await client.request(RequestType::updateReaction, fields);
}

QCoro::Task<quint32> MessagingRequests::deleteMessages(TalvoProtocolClient &client, qint64 conversationId,
                                                       QList<qint64> messageIds, int scope)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}, {3, TlvValue::encodeUint64List(messageIds)},
                                 {4, TlvValue::uint8(quint8(scope))}};
    const RequestOptions form{.replyType = RequestType::deleteMessagesReply};
    const TlvMap reply = co_await client.request(RequestType::deleteMessages, fields, form);
    co_return reply.required(3, TlvValue::readUint32);
}

void MessagingRequests::sendMessageAck(TalvoProtocolClient &client, qint64 conversationId, qint64 seq)
{
    client.sendOneWay(RequestType::messageAck, {{1, TlvValue:: id(conversationId)}, {2, TlvValue:: id(seq)}});
}

void MessagingRequests::sendReadReceipt(TalvoProtocolClient &client, qint64 conversationId, qint64 seq)
{
    client.sendOneWay(RequestType::readReceipt, {{1, TlvValue:: id(conversationId)}, {2, TlvValue:: id(seq)}});
}

void MessagingRequests::sendTypingStart(TalvoProtocolClient &client, qint64 conversationId)
{
    client.sendOneWay(RequestType::typingStart, {{1, TlvValue:: id(conversationId)}});
}

void MessagingRequests::sendTypingStop(TalvoProtocolClient &client, qint64 conversationId)
{
    client.sendOneWay(RequestType::typingStop, {{1, TlvValue:: id(conversationId)}});
}
