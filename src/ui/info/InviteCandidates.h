#pragma once

#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "protocol/GroupMessages.h"

#include <QList>
#include <QString>

// One person the user may invite.
struct SelectableUin
{
    qint64 uin = 0;
    QString label;
    QString subtitle;

    friend bool operator==(const SelectableUin &, const SelectableUin &) = default;
};

namespace InviteCandidates {

// Contacts first (by their display name), then the peers of stored private conversations not yet
// listed (by the conversation's title); never the user, a bot or a member. Sorted by label, case ignored.
QList<SelectableUin> build(const QList<LocalContact> &contacts, const QList<LocalConversation> &conversations,
                           const QList<GroupMember> &members, const QString &ownUin);

} // namespace InviteCandidates
