#pragma once

#include "ui/conversation/DialogHistoryEntry.h"
#include "ui/conversation/DialogTextHelpers.h"

#include <QVariantMap>

#include <optional>

// What the page knows when it draws the cards between the messages.
struct HistoryCardContext
{
    const DialogNames *names = nullptr;
    QDateTime now;
    QString localeName;
    // The conversation's live room, if any.
    std::optional<QString> liveRoomId;
    // The user's member role (0 member, 1 admin, 2 owner), when known.
    std::optional<int> memberRole;
};

// The texts and choices of the cards: calls, group voice events and the live room, tasks and day
// separators. Each card is a plain map for its QML delegate.
namespace HistoryCards {

QString callStatus(const LocalCallHistoryEntry &call);
// The card's symbol for the call's kind, a code point of the icon font.
QString callSymbol(const LocalCallHistoryEntry &call);
QString voiceEventText(const HistoryVoiceEvent &event, const DialogNames &names);
bool canEndRoom(const HistoryVoiceRoom &room, const HistoryCardContext &context);
bool canClaimTask(const LocalConversation &task, const DialogNames &names);
bool canOpenTask(const LocalConversation &task, const DialogNames &names);
QString taskStatus(const LocalConversation &task, qint64 nowMs);

QVariantMap card(const DialogHistoryEntry &entry, const HistoryCardContext &context);

} // namespace HistoryCards
