#pragma once

#include "db/LocalReactionSummary.h"

#include <QHash>
#include <QList>
#include <QString>

class SqliteConnection;

// Sums up the reactions on messages of one conversation as one viewer sees them: per message,
// one entry per emoji in the order of its earliest reaction, with its count and whether the
// viewer is among the reactors. One query for all the messages.
class ReactionSummaryLoader
{
public:
    static QHash<qint64, QList<LocalReactionSummary>> load(SqliteConnection &db, qint64 conversationId,
                                                           const QList<qint64> &messageIds, const QString &viewerUin);
};
