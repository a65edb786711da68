#pragma once

#include "db/LocalConversation.h"
#include "db/LocalMessage.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// What the conversation page knows about names at one moment: who the user is, the opener's
// title, the conversation row and the contact and member names read so far.
struct DialogNames
{
    QString selfUin;
    QString openerTitle;
    std::optional<LocalConversation> conversation;
    QHash<QString, QString> contactNames;
    QHash<QString, QString> participantNames;
    // The stored pictures of other conversations, by id: a forward's source shows its own.
    QHash<qint64, QString> conversationAvatars;

    bool isGroup() const { return conversation && conversation->type() == LocalConversation::typeGroup; }
    bool isChannel() const { return conversation && conversation->type() == LocalConversation::typeChannel; }
    std::optional<QString> peerUin() const { return conversation ? conversation->peerUin() : std::nullopt; }
    bool isSavedMessages() const { return peerUin() == selfUin; }
};

// The small texts several parts of the page share: names, snippets, times.
namespace DialogTextHelpers {

// "Me" for the user; in a group the member name, else the contact name, else "UIN …"; elsewhere
// the contact name, else the opener's title.
QString displayNameForMessage(const DialogNames &names, const LocalMessage &message);
// The text on one line, else a word for its kind ("Photo", "Voice message", "File", "...").
QString messageSnippet(const LocalMessage &message);
// "Open to claim" for none, "Me", else the member name, else the contact name, else the title of
// the private conversation with that person, else "UIN …".
QString taskParticipantLabel(const DialogNames &names, const std::optional<QString> &uin);
// "Me", else a name as above; "Participants" when the UIN is missing.
QString participantDisplayName(const DialogNames &names, const QString &uin);
QString headerTitle(const DialogNames &names);
// "HH:mm" in local time.
QString formatMsgTime(const QDateTime &time);
// "dd.MM HH:mm" in local time.
QString formatTaskDueDateTime(const QDateTime &time);
// "d.MM.yyyy HH:mm" in local time, as cards show it.
QString formatCardDateTime(const QDateTime &time);
// "yesterday", else "d MMMM" this year and "d MMMM yyyy" before, in the language of the texts.
QString historyDayLabel(const QDateTime &day, const QDateTime &now, const QString &localeName);

} // namespace DialogTextHelpers
