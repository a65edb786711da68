/*
 * Answers a conversation page's side questions by calling the chat service and converting its
 * records into the plain structures of the page. Call history and members are awaited, while the
 * live room, voice events and avatar path are returned directly. The service pointer is the only
 * state, so results are fetched anew on each call.
 */
#include "ui/conversation/ChatConversationSideSource.h"

#include "chat/ChatService.h"

ChatConversationSideSource::ChatConversationSideSource(std::shared_ptr<ChatService> chat) : _chat(std::move(chat)) {}

QCoro::Task<QList<LocalCallHistoryEntry>> ChatConversationSideSource::callHistory(int limit)
{
    // The copy lives in the coroutine frame and keeps the service alive if this object is
    // destroyed during the wait.
    const auto chat = _chat;
    co_return co_await chat->getCallHistory(limit);
}

std::optional<HistoryVoiceRoom> ChatConversationSideSource::liveVoiceRoom(qint64 conversationId) const
{
    const auto room = _chat->groupVoiceRoomForConversation(conversationId);
    if (!room) {
        return std::nullopt;
    }
    QList<QString> uins;
    // Keeps the order the room gives its participants. The count below comes from the room itself,
    // not from this list.
    for (const auto &participant : room->sortedParticipants()) {
        uins.append(participant.uin);
    }
    return HistoryVoiceRoom{.roomId = room->roomId,
                            .starterUin = room->starterUin,
                            .participantCount = room->participantCount,
                            .participantUins = std::move(uins),
                            .updatedAtMs = room->updatedAt.toMSecsSinceEpoch()};
}

QList<HistoryVoiceEvent> ChatConversationSideSource::voiceHistory(qint64 conversationId) const
{
    QList<HistoryVoiceEvent> events;
    for (const auto &event : _chat->groupVoiceHistoryForConversation(conversationId)) {
        // An event without a participant gets an empty string, and times become milliseconds since
        // the epoch.
        events.append({.roomId = event.roomId,
                       .kind = event.kind,
                       .actorUin = event.actorUin,
                       .participantUin = event.participantUin.value_or(QString()),
                       .atMs = event.at.toMSecsSinceEpoch()});
    }
    return events;
}

QCoro::Task<QList<ConversationMember>> ChatConversationSideSource::members(qint64 conversationId, int kind)
{
    const auto chat = _chat;
    QList<GroupMember> found;
    // Every kind other than a channel goes to the group member call, so callers must not ask for
    // kinds that have no member list.
    if (kind == LocalConversation::typeChannel) {
        found = co_await chat->listChannelMembers(conversationId);
    } else {
        found = co_await chat->listGroupMembers(conversationId);
    }
    QList<ConversationMember> members;
    members.reserve(found.size());
    for (const auto &member : found) {
        members.append({.uin = QString::number(member.uin), .displayName = member.displayName, .role = member.role});
    }
    co_return members;
}

std::optional<QString> ChatConversationSideSource::avatarPathForUin(const QString &uin) const
{
    return _chat->avatarPathForUin(uin);
}
