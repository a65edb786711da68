/*
 * Turns history entries into the maps of texts and flags that their cards are drawn from. card
 * picks the builder by the entry's kind, and the builder fills the map with the help of the status
 * and permission functions, which can also be called on their own. Names and times come from
 * DialogTextHelpers, so cards word them as the rest of the page does. The context supplies what an
 * entry doesn't hold, such as the current time, the live room and the names; its names pointer is
 * dereferenced unchecked and must be set.
 */
#include "ui/conversation/HistoryCards.h"

#include "ui/conversation/ConversationTexts.h"

namespace HistoryCards {

namespace {

// Media types of a call that get their own wording and symbol; any other value is treated as a
// voice call.
constexpr int videoCall = 2;
constexpr int remoteDesktopCall = 3;

// A remote desktop call reads its state differently from other calls: 0 and 2 share one text, and
// anything outside 0 to 3 counts as an ended session.
QString remoteDesktopStatus(int state)
{
    switch (state) {
    case 0:
    case 2:
        return ConversationTexts::remoteDesktopRequestSent();
    case 1:
        return ConversationTexts::remoteDesktop();
    case 3:
        return ConversationTexts::remoteDesktopSessionActive();
    default:
        return ConversationTexts::remoteDesktopSessionEnded();
    }
}

QVariantMap callCard(const LocalCallHistoryEntry &call, const HistoryCardContext &context)
{
    // A title of blanks only counts as missing and gives way to the UIN label; a usable title is
    // shown untrimmed.
    const QString title = call.peerTitle().trimmed().isEmpty() ? ConversationTexts::uinLabel(call.peerUin()) : call.peerTitle();
    return {{QStringLiteral("title"), title},
            {QStringLiteral("status"), callStatus(call)},
            {QStringLiteral("symbol"), callSymbol(call)},
            {QStringLiteral("savedMessages"), call.peerUin() == context.names->selfUin},
            {QStringLiteral("time"), DialogTextHelpers::formatCardDateTime(call.updatedAt())}};
}

QVariantMap voiceEventCard(const HistoryVoiceEvent &event, const HistoryCardContext &context)
{
    return {{QStringLiteral("pill"), ConversationTexts::voiceChat()},
            {QStringLiteral("text"), voiceEventText(event, *context.names)},
            {QStringLiteral("time"), DialogTextHelpers::formatCardDateTime(QDateTime::fromMSecsSinceEpoch(event.atMs))},
            {QStringLiteral("roomLive"), context.liveRoomId == event.roomId},
            {QStringLiteral("openRoom"), ConversationTexts::openRoom()}};
}

QVariantMap roomCard(const HistoryVoiceRoom &room, const HistoryCardContext &context)
{
    // Whether the user is in the participant list decides both the hint and the action text, so
    // the two always agree.
    const bool joined = room.participantUins.contains(context.names->selfUin);
    return {{QStringLiteral("title"), ConversationTexts::voiceChatActive()},
            {QStringLiteral("count"), ConversationTexts::participantCount(room.participantCount)},
            {QStringLiteral("joined"), joined},
            {QStringLiteral("hint"), joined ? ConversationTexts::inThisRoom() : ConversationTexts::joinToAppear()},
            {QStringLiteral("action"), joined ? ConversationTexts::openRoom() : ConversationTexts::joinVoiceChat()},
            {QStringLiteral("canEnd"), canEndRoom(room, context)},
            {QStringLiteral("endForAll"), ConversationTexts::endForAll()},
            {QStringLiteral("roomId"), room.roomId}};
}

QVariantMap taskCard(const LocalConversation &task, const HistoryCardContext &context)
{
    // Owner and assignee go through the same label function, so a task without an assignee reads
    // as open to claim, and one held by the user as "Me".
    const DialogNames &names = *context.names;
    const QString due = task.taskDueAt() ? DialogTextHelpers::formatCardDateTime(*task.taskDueAt())
                                         : ConversationTexts::noDeadline();
    const QString title = task.title().value_or(QString());
    // The status is judged against the context's time and not the clock, so cards built with one
    // context agree on what is overdue.
    return {{QStringLiteral("status"), taskStatus(task, context.now.toMSecsSinceEpoch())},
            {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("#%1").arg(task.conversationId()) : title},
            {QStringLiteral("description"), task.taskDescription().value_or(QString()).trimmed()},
            {QStringLiteral("owner"),
             ConversationTexts::owner(DialogTextHelpers::taskParticipantLabel(names, task.taskOwnerUin()))},
            {QStringLiteral("assignee"),
             ConversationTexts::assignee(DialogTextHelpers::taskParticipantLabel(names, task.taskAssigneeUin()), due)},
            {QStringLiteral("canClaim"), canClaimTask(task, names)},
            {QStringLiteral("canOpen"), canOpenTask(task, names)},
            {QStringLiteral("takeInWork"), ConversationTexts::takeInWork()},
            {QStringLiteral("open"), ConversationTexts::openButton()},
            {QStringLiteral("taskId"), QString::number(task.conversationId())}};
}

} // namespace

QString callStatus(const LocalCallHistoryEntry &call)
{
    // Remote desktop calls must leave before the switch below, which would give their states the
    // wording of voice calls.
    if (call.mediaType() == remoteDesktopCall) {
        return remoteDesktopStatus(call.state());
    }
    // Only a video call reads as video; any other kind reads as a voice call.
    const bool video = call.mediaType() == videoCall;
    // Only states 0 and 1 word video and voice differently. A state outside 0 to 5 reads as
    // missed.
    switch (call.state()) {
    case 0:
        return video ? ConversationTexts::startingVideoCall() : ConversationTexts::calling();
    case 1:
        return video ? ConversationTexts::incomingVideoCall() : ConversationTexts::incomingVoiceCall();
    case 2:
        return ConversationTexts::ringing();
    case 3:
        return ConversationTexts::callConnected();
    case 4:
        return ConversationTexts::callDeclined();
    case 5:
        return ConversationTexts::callEnded();
    default:
        return ConversationTexts::missedCall();
    }
}

QString callSymbol(const LocalCallHistoryEntry &call)
{
    switch (call.mediaType()) {
    case videoCall:
        return QStringLiteral("\ue04b"); // videocam
    case remoteDesktopCall:
        return QStringLiteral("\ue30c"); // desktop_windows
    default:
        break;
    }
    return QStringLiteral("\ue0b0"); // call
}

QString voiceEventText(const HistoryVoiceEvent &event, const DialogNames &names)
{
    // Both names are worked out first, though each text uses one at most: starting and ending name
    // the actor, joining and leaving the participant. An empty UIN gives the general word for
    // participants.
    const QString actor = DialogTextHelpers::participantDisplayName(names, event.actorUin);
    const QString participant = DialogTextHelpers::participantDisplayName(names, event.participantUin);
    switch (event.kind) {
    case 1:
        return ConversationTexts::startedVoiceChat(actor);
    case 2:
        return ConversationTexts::joinedVoiceChat(participant);
    case 3:
        return ConversationTexts::leftVoiceChat(participant);
    case 4:
        return ConversationTexts::endedVoiceChat(actor);
    default:
        return ConversationTexts::voiceChat();
    }
}

bool canEndRoom(const HistoryVoiceRoom &room, const HistoryCardContext &context)
{
    // The starter may end the room whatever role they hold.
    if (room.starterUin == context.names->selfUin) {
        return true;
    }
    const auto &conversation = context.names->conversation;
    // The member role in the context wins over the one stored with the conversation, and with
    // neither the role is 0. A context role of 0 beside a stored 2 therefore gives 0, and the user
    // can't end the room.
    const int role = context.memberRole.value_or(conversation ? conversation->groupRole().value_or(0) : 0);
    return role >= 1;
}

bool canClaimTask(const LocalConversation &task, const DialogNames &names)
{
    // A task can be claimed only from a group, while nobody holds it and it isn't closed.
    return names.isGroup() && !task.taskAssigneeUin() && !task.isClosedTask();
}

bool canOpenTask(const LocalConversation &task, const DialogNames &names)
{
    // Both UINs are optional, and a missing one equals no string, so an unassigned task opens only
    // for its owner.
    return task.taskOwnerUin() == names.selfUin || task.taskAssigneeUin() == names.selfUin;
}

QString taskStatus(const LocalConversation &task, qint64 nowMs)
{
    // Overdue is tested first and hides the stored status: a task in progress that is past due
    // shows as overdue.
    if (task.isOverdueTask(nowMs)) {
        return ConversationTexts::overdue();
    }
    // A task without a stored status counts as 1, which falls to the default and reads as open, as
    // does any unknown value.
    switch (task.taskStatus().value_or(1)) {
    case 2:
        return ConversationTexts::inProgress();
    case 3:
        return ConversationTexts::done();
    case 4:
        return ConversationTexts::canceled();
    default:
        return ConversationTexts::openTask();
    }
}

QVariantMap card(const DialogHistoryEntry &entry, const HistoryCardContext &context)
{
    // The kind decides which type as<>() asks for, so each case must name the type that entries of
    // its kind carry. With no default label, a compiler can warn when a new kind isn't handled
    // here.
    switch (entry.kind()) {
    case DialogHistoryEntryKind::dateSeparator:
        return {{QStringLiteral("label"),
                 DialogTextHelpers::historyDayLabel(entry.as<QDateTime>(), context.now, context.localeName)}};
    case DialogHistoryEntryKind::activeGroupVoiceRoom:
        return roomCard(entry.as<HistoryVoiceRoom>(), context);
    case DialogHistoryEntryKind::taskCard:
        return taskCard(entry.as<LocalConversation>(), context);
    case DialogHistoryEntryKind::groupVoiceHistoryCard:
        return voiceEventCard(entry.as<HistoryVoiceEvent>(), context);
    case DialogHistoryEntryKind::callHistoryCard:
        return callCard(entry.as<LocalCallHistoryEntry>(), context);
    case DialogHistoryEntryKind::withoutCopyNotice:
        return {{QStringLiteral("label"), ConversationTexts::withoutCopyHere()}};
    case DialogHistoryEntryKind::message:
    case DialogHistoryEntryKind::gapLoading:
        break;
    }
    // Messages and the gap's loading row have no card and give an empty map.
    return {};
}

} // namespace HistoryCards
