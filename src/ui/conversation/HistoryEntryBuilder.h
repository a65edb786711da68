#pragma once

#include "db/OutboxMessage.h"
#include "ui/conversation/DialogHistoryEntry.h"

#include <optional>

// Turns what the conversation page holds into its history rows, oldest first: the live room card
// and the tasks without a source message, then the loaded messages with the calls and voice
// events due before each, day separators whenever the day changes, each message's tasks after
// it, the remaining events and calls, and the outbox rows last. Each unbroken run of messages
// without a copy for this device becomes one notice in their place, and a gap being filled one
// loading row between the messages around it. A pure function of its input.
namespace HistoryEntryBuilder {

struct Input
{
    std::optional<HistoryVoiceRoom> liveRoom;
    QList<LocalConversation> tasks;
    QList<LocalCallHistoryEntry> calls;
    QList<HistoryVoiceEvent> voiceEvents;
    // Oldest first.
    QList<LocalMessage> messages;
    // Outbox message views, oldest first.
    QList<LocalMessage> outbox;
    // A recorded gap among the messages that is being filled: its loading row goes just below the
    // first message above it.
    std::optional<LocalHistoryGap> fillingGap;
};

QList<DialogHistoryEntry> build(const Input &input);

// Whether a loaded message gets a row at all: some text, an image, file or voice note with its
// media, or forward data.
bool shouldRender(const LocalMessage &message);

// Local midnight at the start of the time's calendar day.
QDateTime dayStart(const QDateTime &time);

} // namespace HistoryEntryBuilder
