/*
 * Subscribes one lambda to each of a chat service's change streams on construction and tallies
 * what arrives, so a test can act and then compare the totals. The helper at the end reduces
 * stored messages to plain strings for the same sort of comparison.
 */
#pragma once

#include "chat/ChatService.h"
#include "db/LocalMessage.h"
#include "platform/Subscription.h"

#include <QList>
#include <QStringList>

#include <vector>

// Everything a chat service announced since this was built, in order per stream.
struct ChatAnnouncements
{
    // The lambdas capture this, so the object must stay where it was built: after a copy or move
    // they would still write to the old one.
    explicit ChatAnnouncements(ChatService &chat)
    {
        _held.push_back(chat.onConversationsChanged().listen([this] { ++conversations; }));
        // An id announced twice is listed twice.
        _held.push_back(chat.onMessagesChanged().listen([this](const qint64 &id) { messages.append(id); }));
        _held.push_back(chat.onContactsChanged().listen([this] { ++contacts; }));
        _held.push_back(chat.onProfileChanged().listen([this] { ++profile; }));
        _held.push_back(chat.onCallHistoryChanged().listen([this] { ++callHistory; }));
        _held.push_back(chat.onGroupVoiceRoomsChanged().listen([this] { ++rooms; }));
        _held.push_back(chat.onPrivateContactNotesChanged().listen([this] { ++notes; }));
    }

    int conversations = 0;
    QList<qint64> messages;
    int contacts = 0;
    int profile = 0;
    int callHistory = 0;
    int rooms = 0;
    int notes = 0;

private:
    // Declared last, so it is destroyed before the list and counters the lambdas write to.
    std::vector<Subscription> _held;
};

// The messages' texts in order ("" for none).
inline QStringList texts(const QList<LocalMessage> &messages)
{
    QStringList found;
    for (const LocalMessage &message : messages) {
        found.append(message.textContent().value_or(QString()));
    }
    return found;
}
