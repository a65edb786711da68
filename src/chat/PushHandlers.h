#pragma once

#include "calls/VoiceCallTransportSnapshot.h"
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

#include <QCoroTask>

#include <functional>
#include <optional>

template<typename Event>
using PushHandler = std::function<QCoro::Task<>(Event)>;

// What the chat service does with each server push and with the call media engine's reports; the
// components that own each kind of event fill in their handler. A push without a handler is let go.
struct PushHandlers
{
    PushHandler<IncomingMessage> newMessage;
    PushHandler<ReadReceiptEvent> readReceipt;
    PushHandler<TypingEvent> typing;
    PushHandler<PresenceEvent> presence;
    PushHandler<ProfileNotifyEvent> profile;
    PushHandler<EditMessageEvent> edit;
    PushHandler<ReactionEvent> reaction;
    PushHandler<DeleteMessagesEvent> deleteMessages;
    PushHandler<StateEvent> stateEvent;
    PushHandler<PrekeyLowEvent> prekeyLow;
    PushHandler<CallEvent> callEvent;
    PushHandler<CallSignalEvent> callSignal;
    PushHandler<GroupCallStateEvent> groupCallState;
    PushHandler<GroupCallParticipantEvent> groupCallParticipant;
    PushHandler<TaskConversationInfo> task;
    PushHandler<std::optional<VoiceCallTransportSnapshot>> voiceTransport;
};
