#pragma once

#include "protocol/GroupMessages.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What an owner or admin may do to one member of a group or channel, decided from the loaded
// member list alone; the server may still refuse.
namespace MemberActionKind {
Q_NAMESPACE
QML_ELEMENT

enum Value { promoteAdmin, demoteDefault, restrictSending, allowSending, ban, unban, transferOwnership, remove };
Q_ENUM_NS(Value)

} // namespace MemberActionKind

// One entry of a member's action sheet.
struct MemberActionOption
{
    MemberActionKind::Value kind = MemberActionKind::remove;
    QString label;
    bool destructive = false;

    friend bool operator==(const MemberActionOption &, const MemberActionOption &) = default;
};

// A question asked before an action runs.
struct MemberActionConfirmation
{
    QString title;
    QString text;

    friend bool operator==(const MemberActionConfirmation &, const MemberActionConfirmation &) = default;
};

namespace MemberActions {

enum Role { member = 0, admin = 1, owner = 2 };

// The user's role: that of the listed member with the own UIN; none when the user is not listed.
std::optional<int> myRole(const QList<GroupMember> &members, const QString &ownUin);
QList<MemberActionOption> availableActions(std::optional<int> ownRole, const GroupMember &member, const QString &ownUin,
                                           bool channel);
// "Owner", "Admin", else "Subscriber" in a channel or "Member" in a group.
QString roleLabel(int role, bool channel);
// "UIN n · role or Banned", plus "Read only" for a group member who may not send.
QString subtitle(const GroupMember &member, bool channel);
// The question before a ban, a removal or a transfer of ownership; none for the other kinds.
std::optional<MemberActionConfirmation> confirmation(MemberActionKind::Value kind, const QString &name, bool channel);

} // namespace MemberActions
