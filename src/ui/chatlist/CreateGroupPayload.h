#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the group dialog gives: the trimmed title, never empty, and the ticked members in
// ascending order.
struct CreateGroupPayload
{
    QString title;
    QList<qint64> memberUins;

    bool operator==(const CreateGroupPayload &) const = default;

    // None for a blank title.
    static std::optional<CreateGroupPayload> from(const QString &title, const QStringList &selectedUins);
};

// The people a new group can start with: contacts that are neither the user nor bots, then the
// peers of private conversations that are not contacts yet (named by the conversation's title),
// by name ignoring case.
QList<LocalContact> groupCandidates(const QList<LocalContact> &contacts, const QList<LocalConversation> &conversations,
                                    const QString &ownUin);
