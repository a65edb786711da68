#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "db/LocalMessageSearchHit.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class LocalDatabase;

// The global search over the local database: every word of the query must occur, ignoring
// case (by Unicode rules), in at least one of the searched columns. A blank query finds nothing
// and never reaches the database.
class LocalSearchStore
{
public:
    explicit LocalSearchStore(LocalDatabase &database) : _database(database) {}

    QCoro::Task<QList<LocalConversation>> searchConversations(QString query);
    QCoro::Task<QList<LocalContact>> searchContacts(QString query);
    QCoro::Task<QList<LocalConversation>> searchTaskConversations(QString query);
    // Text messages without a link preview.
    QCoro::Task<QList<LocalMessageSearchHit>> searchMessagesGlobal(QString query, QString viewerUin);
    // Messages with a link preview or a web address in their text.
    QCoro::Task<QList<LocalMessageSearchHit>> searchLinkMessagesGlobal(QString query, QString viewerUin);
    // Images and videos.
    QCoro::Task<QList<LocalMessageSearchHit>> searchMediaMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchFileMessagesGlobal(QString query, QString viewerUin);
    QCoro::Task<QList<LocalMessageSearchHit>> searchVoiceMessagesGlobal(QString query, QString viewerUin);

    enum class MessageKind { Text, Link, Media, File, Voice };

private:
    QCoro::Task<QList<LocalMessageSearchHit>> _searchMessages(MessageKind kind, QString query, QString viewerUin);

    LocalDatabase &_database;
};
