#pragma once

#include "platform/TalvoError.h"
#include "protocol/CallEvent.h"
#include "protocol/CallSignalEvent.h"
#include "protocol/DeleteMessagesEvent.h"
#include "protocol/EditMessageEvent.h"
#include "protocol/GroupCallParticipantEvent.h"
#include "protocol/GroupCallStateEvent.h"
#include "protocol/IncomingMessage.h"
#include "protocol/PrekeyLowEvent.h"
#include "protocol/PresenceEvent.h"
#include "protocol/ProfileNotifyEvent.h"
#include "protocol/ReactionEvent.h"
#include "protocol/ReadReceiptEvent.h"
#include "protocol/StateEvent.h"
#include "protocol/TaskMessages.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "protocol/TypingEvent.h"

// Runs every reader of the protocol over one decoded payload. Readers may reject the input with
// the project's own errors; anything else (a crash, a sanitizer report, a foreign exception) is a bug.
namespace FuzzReaders {

template<typename Fn>
inline void tolerate(Fn fn)
{
    try {
        fn();
    } catch (const TalvoError &) {
    }
}

inline void readEverything(const TlvMap &fields)
{
    tolerate([&] { IncomingMessage::fromTlv(fields); });
    tolerate([&] { ReadReceiptEvent::fromTlv(fields); });
    tolerate([&] { TypingEvent::fromTlv(fields); });
    tolerate([&] { PresenceEvent::fromTlv(fields); });
    tolerate([&] { EditMessageEvent::fromTlv(fields); });
    tolerate([&] { ReactionEvent::fromTlv(fields); });
    tolerate([&] { StateEvent::fromTlv(fields); });
    tolerate([&] { ProfileNotifyEvent::fromTlv(fields); });
    tolerate([&] { DeleteMessagesEvent::fromTlv(fields); });
    tolerate([&] { PrekeyLowEvent::fromTlv(fields); });
    tolerate([&] { TaskConversationInfo::fromTlv(fields); });
    tolerate([&] { CallEvent::fromTlv(fields); });
    tolerate([&] { CallSignalEvent::fromTlv(fields); });
    tolerate([&] { GroupCallStateEvent::fromTlv(fields); });
    tolerate([&] { GroupCallParticipantEvent::fromTlv(fields); });
    for (const quint16 tag : fields.tags()) {
        const QByteArrayView value = *fields.value(tag);
        tolerate([&] { TlvValue::readUint8(value); });
        tolerate([&] { TlvValue::readUint16(value); });
        tolerate([&] { TlvValue::readUint32(value); });
        tolerate([&] { TlvValue::readUint64(value); });
        tolerate([&] { TlvValue::readTime(value); });
        tolerate([&] { TlvValue::bytesToUuid(value); });
        tolerate([&] { TlvValue::parseUint64List(value); });
        TlvValue::readString(value);
        for (const auto item : TlvValue::parseEmbeddedList(value)) {
            if (item.data() < value.data() || item.data() + item.size() > value.data() + value.size()) {
                __builtin_trap(); // an item outside its list
            }
            tolerate([&] { fields.nested(item); });
        }
        tolerate([&] { fields.nested(value); });
    }
}

} // namespace FuzzReaders
