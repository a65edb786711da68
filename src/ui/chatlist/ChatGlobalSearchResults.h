#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "db/LocalMessageSearchHit.h"
#include "ui/chatlist/ConversationListModel.h"

#include <QList>
#include <QString>

#include <functional>

// The outcome of one global search: the eight lists in the order the sections show them.
struct ChatGlobalSearchResults
{
    QList<LocalConversation> conversations;
    QList<LocalContact> contacts;
    QList<LocalMessageSearchHit> messages;
    QList<LocalMessageSearchHit> links;
    QList<LocalMessageSearchHit> media;
    QList<LocalMessageSearchHit> files;
    QList<LocalMessageSearchHit> voice;
    QList<LocalConversation> tasks;

    bool isEmpty() const
    {
        return conversations.isEmpty() && contacts.isEmpty() && messages.isEmpty() && links.isEmpty() && media.isEmpty()
            && files.isEmpty() && voice.isEmpty() && tasks.isEmpty();
    }
};

// One row of the results view: a section header or a tile.
struct SearchRow
{
    enum Kind { Header, Conversation, Contact, Message, Task };

    // Unique within one outcome: the section and the result's id.
    QString id;
    Kind kind = Header;
    // The tile as the chat list draws it; for other kinds only its title, subtitle, conversation
    // id, avatar and marks are used.
    ChatListRow tile;
    QString uin;
    qint64 messageId = 0;

    const QString &key() const { return id; }
    bool operator==(const SearchRow &) const = default;
};

// What a results row needs from outside the search: the chat list's own row of a conversation,
// and the avatars and notes the chat service knows.
struct SearchRowSources
{
    QString ownUin;
    std::function<ChatListRow(const LocalConversation &)> conversationRow;
    std::function<QString(const QString &uin)> avatarPathForUin;
    std::function<QString(const LocalConversation &)> avatarPathForConversation;
    std::function<bool(const QString &uin)> hasPrivateNote;
};

// The rows of the results view, sections in their fixed order, each only when it has results.
QList<SearchRow> searchRows(const ChatGlobalSearchResults &results, const SearchRowSources &sources);
// The contact tile's subtitle: "@username", else "UIN <uin>".
QString contactSearchSubtitle(const LocalContact &contact);
// The task tile's title and subtitle.
QString taskSearchTitle(const LocalConversation &task);
QString taskSearchSubtitle(const LocalConversation &task);
