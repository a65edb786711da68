#pragma once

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
#include "protocol/TypingEvent.h"

#include "protocol/TlvField.h"

#include <QByteArray>
#include <QList>
#include <QDateTime>

namespace devserver {

// The server's side of every push: the payload it sends for each kind of event. Fields that
// clients check but do not keep (who acted, when, in which scope) are parameters of their own.
class PushEncoder
{
public:
    static QByteArray newMessage(const IncomingMessage &message);
    static QByteArray readReceipt(const ReadReceiptEvent &event);
    static QByteArray typing(const TypingEvent &event);
    static QByteArray presence(const PresenceEvent &event);
    static QByteArray edit(const EditMessageEvent &event, qint64 editorUin);
    static QByteArray reaction(const ReactionEvent &event);
    static QByteArray state(const StateEvent &event, qint64 actorUin, const QDateTime &at);
    static QByteArray profileNotify(const ProfileNotifyEvent &event);
    static QByteArray deleteMessages(const DeleteMessagesEvent &event, qint64 actorUin, const QDateTime &at, int scope);
    static QByteArray prekeyLow(const PrekeyLowEvent &event, quint32 remaining, quint32 threshold);
    static QByteArray task(const TaskConversationInfo &task);
    // The task record's fields: the whole payload of a task push and of a task reply.
    static QList<TlvField> taskFields(const TaskConversationInfo &task);
    static QByteArray callEvent(const CallEvent &event);
    static QByteArray callSignal(const CallSignalEvent &event, const QDateTime &at);
    static QByteArray groupCallState(const GroupCallStateEvent &event);
    static QByteArray groupCallParticipant(const GroupCallParticipantEvent &event);
};

} // namespace devserver
