#include "server/PushEncoder.h"

#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

namespace devserver {

namespace {

// Appends a field only when the value is there.
template<typename T, typename Writer>
void addOptional(QList<TlvField> &fields, quint16 tag, const std::optional<T> &value, Writer write)
{
    if (value) {
        fields.append({tag, write(*value)});
    }
}

QByteArray id(qint64 value)
{
    return TlvValue::uint64(quint64(value));
}

QByteArray byte(int value)
{
    return TlvValue::uint8(quint8(value));
}

void addLinkPreview(QList<TlvField> &fields, const std::optional<QString> &url, const std::optional<QString> &title,
                    const std::optional<QString> &description, const std::optional<QString> &siteName,
                    const std::optional<QString> &imageRef)
{
    addOptional(fields, 22, url, TlvValue::string);
    addOptional(fields, 23, title, TlvValue::string);
    addOptional(fields, 24, description, TlvValue::string);
    addOptional(fields, 25, siteName, TlvValue::string);
    addOptional(fields, 26, imageRef, TlvValue::string);
}

} // namespace

QByteArray PushEncoder::newMessage(const IncomingMessage &m)
{
    QList<TlvField> fields{{1, id(m.messageId)}, {2, id(m.seq)}, {3, id(m.conversationId)}, {4, id(m.senderUin)},
                           {5, TlvValue::time(m.createdAt)}, {6, byte(m.contentType)}};
    addOptional(fields, 7, m.text, TlvValue::string);
    addOptional(fields, 8, m.mediaRef, TlvValue::string);
    addOptional(fields, 9, m.replyTo, id);
    addOptional(fields, 10, m.forwardFromMessageId, id);
    addOptional(fields, 11, m.forwardAuthorUin, id);
    fields.append({14, TlvValue::uint32(m.editVersion)});
    addOptional(fields, 15, m.editedAt, TlvValue::time);
    if (!m.reactions.isEmpty()) {
        QList<QByteArray> items;
        for (const auto &reaction : m.reactions) {
            items.append(tlvEncode({{1, id(reaction.reactorUin)}, {2, TlvValue::string(reaction.emoji)}}));
        }
        fields.append({16, TlvValue::encodeEmbeddedList(items)});
    }
    addOptional(fields, 17, m.forwardSourceConversationId, id);
    addOptional(fields, 18, m.forwardSourceConversationType, byte);
    addOptional(fields, 19, m.forwardSourceConversationTitle, TlvValue::string);
    addOptional(fields, 20, m.conversationType, byte);
    addOptional(fields, 21, m.conversationTitle, TlvValue::string);
    addLinkPreview(fields, m.linkPreviewUrl, m.linkPreviewTitle, m.linkPreviewDescription, m.linkPreviewSiteName,
                   m.linkPreviewImageRef);
    addOptional(fields, 50, m.ciphertext, [](const QByteArray &b) { return b; });
    addOptional(fields, 51, m.senderDeviceId, TlvValue::uuidToBytes);
    addOptional(fields, 52, m.x3dhHeader, [](const QByteArray &b) { return b; });
    return tlvEncode(fields);
}

QByteArray PushEncoder::readReceipt(const ReadReceiptEvent &e)
{
    return tlvEncode({{1, id(e.conversationId)}, {2, id(e.seq)}, {3, id(e.readerUin)}});
}

QByteArray PushEncoder::typing(const TypingEvent &e)
{
    return tlvEncode({{1, id(e.conversationId)}, {2, id(e.uin)}, {3, TlvValue::flag(e.isTyping)}});
}

QByteArray PushEncoder::presence(const PresenceEvent &e)
{
    QList<TlvField> fields{{1, id(e.uin)}, {2, TlvValue::flag(e.isOnline)}};
    fields.append({3, e.lastSeenAt ? TlvValue::time(*e.lastSeenAt) : TlvValue::int64(0)});
    return tlvEncode(fields);
}

QByteArray PushEncoder::edit(const EditMessageEvent &e, qint64 editorUin)
{
    QList<TlvField> fields{{1, id(e.conversationId)}, {2, id(e.messageId)}, {3, id(editorUin)}, {4, TlvValue::string(e.text)},
                           {6, TlvValue::uint32(e.editVersion)}, {7, TlvValue::time(e.editedAt)}};
    addLinkPreview(fields, e.linkPreviewUrl, e.linkPreviewTitle, e.linkPreviewDescription, e.linkPreviewSiteName,
                   e.linkPreviewImageRef);
    return tlvEncode(fields);
}

QByteArray PushEncoder::reaction(const ReactionEvent &e)
{
    return tlvEncode({{1, id(e.conversationId)}, {2, id(e.messageId)}, {3, id(e.reactorUin)}, {4, TlvValue::string(e.emoji)},
                      {5, TlvValue::flag(e.removed)}, {6, TlvValue::time(e.at)}});
}

QByteArray PushEncoder::state(const StateEvent &e, qint64 actorUin, const QDateTime &at)
{
    QList<TlvField> details{{1, byte(e.conversationType)}, {2, id(actorUin)}};
    addOptional(details, 3, e.role, byte);
    addOptional(details, 4, e.title, TlvValue::string);
    addOptional(details, 5, e.canSendMessages, TlvValue::flag);
    addOptional(details, 7, e.avatarRef, TlvValue::string);
    QList<TlvField> fields{{1, id(actorUin)}, {2, TlvValue::uint16(quint64(e.kind))}, {3, TlvValue::time(at)}};
    addOptional(fields, 4, e.targetUin, id);
    fields.append({5, id(e.conversationId)});
    fields.append({6, tlvEncode(details)});
    return tlvEncode(fields);
}

QByteArray PushEncoder::profileNotify(const ProfileNotifyEvent &e)
{
    QList<TlvField> fields{{1, id(e.uin)}, {2, TlvValue::string(e.displayName)}};
    addOptional(fields, 3, e.username, TlvValue::string);
    addOptional(fields, 4, e.avatarRef, TlvValue::string);
    return tlvEncode(fields);
}

QByteArray PushEncoder::deleteMessages(const DeleteMessagesEvent &e, qint64 actorUin, const QDateTime &at, int scope)
{
    return tlvEncode({{1, id(e.conversationId)}, {2, TlvValue::encodeUint64List(e.messageIds)}, {3, id(actorUin)},
                      {4, TlvValue::time(at)}, {5, byte(scope)}});
}

QByteArray PushEncoder::prekeyLow(const PrekeyLowEvent &e, quint32 remaining, quint32 threshold)
{
    return tlvEncode({{1, TlvValue::uuidToBytes(e.deviceId)}, {2, TlvValue::uint32(remaining)}, {3, TlvValue::uint32(threshold)}});
}

QByteArray PushEncoder::task(const TaskConversationInfo &t)
{
    return tlvEncode(taskFields(t));
}

QList<TlvField> PushEncoder::taskFields(const TaskConversationInfo &t)
{
    QList<TlvField> fields{{1, id(t.conversationId)}, {2, id(t.parentConversationId)}, {3, TlvValue::string(t.title)}, {4, id(t.ownerUin)}};
    addOptional(fields, 5, t.assigneeUin, id);
    fields.append({6, byte(t.status)});
    addOptional(fields, 7, t.description, TlvValue::string);
    addOptional(fields, 8, t.dueAt, TlvValue::time);
    fields.append({9, TlvValue::time(t.createdAt)});
    fields.append({10, TlvValue::time(t.updatedAt)});
    addOptional(fields, 11, t.sourceMessageId, id);
    return fields;
}

QByteArray PushEncoder::callEvent(const CallEvent &e)
{
    QList<TlvField> fields{{1, TlvValue::string(e.callId)}, {2, id(e.conversationId)}, {3, id(e.peerUin)}, {4, byte(int(e.mediaType))},
                           {5, byte(e.eventType)}, {6, id(e.actorUin)}, {7, TlvValue::time(e.at)}};
    if (!e.iceServers.isEmpty()) {
        QList<QByteArray> items;
        for (const auto &server : e.iceServers) {
            QList<TlvField> item{{1, TlvValue::string(server.url)}};
            addOptional(item, 2, server.username, TlvValue::string);
            addOptional(item, 3, server.credential, TlvValue::string);
            items.append(tlvEncode(item));
        }
        fields.append({8, TlvValue::encodeEmbeddedList(items)});
    }
    return tlvEncode(fields);
}

QByteArray PushEncoder::callSignal(const CallSignalEvent &e, const QDateTime &at)
{
    QList<TlvField> fields{{1, TlvValue::string(e.callId)}, {2, id(e.conversationId)}, {3, byte(int(e.signalType))}, {4, id(e.actorUin)},
                           {5, TlvValue::time(at)}};
    addOptional(fields, 6, e.sdp, TlvValue::string);
    addOptional(fields, 7, e.candidate, TlvValue::string);
    addOptional(fields, 8, e.sdpMid, TlvValue::string);
    addOptional(fields, 9, e.sdpMLineIndex, [](int index) { return TlvValue::uint16(quint64(index)); });
    return tlvEncode(fields);
}

QByteArray PushEncoder::groupCallState(const GroupCallStateEvent &e)
{
    return tlvEncode({{1, TlvValue::string(e.roomId)}, {2, id(e.conversationId)}, {3, byte(e.state)}, {4, id(e.actorUin)},
                      {5, TlvValue::time(e.at)}, {6, TlvValue::string(e.title)}, {7, TlvValue::uint16(quint64(e.participantCount))},
                      {8, id(e.starterUin)}});
}

QByteArray PushEncoder::groupCallParticipant(const GroupCallParticipantEvent &e)
{
    return tlvEncode({{1, TlvValue::string(e.roomId)}, {2, id(e.conversationId)}, {3, byte(e.kind)}, {4, id(e.participantUin)},
                      {5, id(e.actorUin)}, {6, TlvValue::time(e.at)}, {7, TlvValue::uint16(quint64(e.participantCount))}});
}

} // namespace devserver
