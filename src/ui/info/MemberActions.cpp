/*
 * Decides what the user may do to a member of a group or channel and words the result. The own
 * role found by myRole goes into availableActions, which yields the sheet's entries, and
 * confirmation then gives the question for the kinds that need one. The functions keep no state,
 * so the answers are only as fresh as the member list passed in.
 */
#include "ui/info/MemberActions.h"

#include "ui/info/InfoTexts.h"

#include <QStringList>

namespace MemberActions {

std::optional<int> myRole(const QList<GroupMember> &members, const QString &ownUin)
{
    for (const GroupMember &member : members) {
        if (QString::number(member.uin) == ownUin) {
            return member.role;
        }
    }
    return std::nullopt;
}

QList<MemberActionOption> availableActions(std::optional<int> ownRole, const GroupMember &member, const QString &ownUin,
                                           bool channel)
{
    using namespace MemberActionKind;
    // The user must outrank the member: an admin (1) gets nothing for another admin (1) or the
    // owner (2), while the owner may act on an admin.
    if (!ownRole || QString::number(member.uin) == ownUin || member.role >= *ownRole) {
        return {};
    }
    // Returning here leaves unban as the single entry, without role changes or a second ban.
    if (member.banned) {
        return {{unban, channel ? InfoTexts::unbanInChannel() : InfoTexts::unbanInGroup(), false}};
    }
    QList<MemberActionOption> options;
    if (!channel) {
        options.append(member.canSendMessages ? MemberActionOption{restrictSending, InfoTexts::restrictSending(), false}
                                              : MemberActionOption{allowSending, InfoTexts::allowSending(), false});
    }
    if (*ownRole == owner) {
        options.append(member.role == admin ? MemberActionOption{demoteDefault, InfoTexts::dismissAdmin(), false}
                                            : MemberActionOption{promoteAdmin, InfoTexts::makeAdmin(), false});
        options.append({transferOwnership, InfoTexts::transferOwnership(), false});
    } else if (*ownRole != admin) {
        // Any other role also loses the sending entry gathered above.
        return {};
    }
    options.append({ban, channel ? InfoTexts::banFromChannel() : InfoTexts::banFromGroup(), true});
    // Written with its namespace because the C library has a remove function too, and the bare
    // name could be ambiguous.
    options.append({MemberActionKind::remove, channel ? InfoTexts::removeFromChannel() : InfoTexts::removeFromGroup(), true});
    return options;
}

QString roleLabel(int role, bool channel)
{
    switch (role) {
    case owner:
        return InfoTexts::owner();
    case admin:
        return InfoTexts::admin();
    default:
        return channel ? InfoTexts::subscriber() : InfoTexts::member();
    }
}

QString subtitle(const GroupMember &member, bool channel)
{
    QStringList parts{QStringLiteral("UIN ") + QString::number(member.uin)};
    parts.append(member.banned ? InfoTexts::banned() : roleLabel(member.role, channel));
    // A subscriber gets no such mark. An active group member who may not send reads "UIN 42 ·
    // Member · Read only".
    if (!channel && member.isActive && !member.canSendMessages) {
        parts.append(InfoTexts::readOnly());
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<MemberActionConfirmation> confirmation(MemberActionKind::Value kind, const QString &name, bool channel)
{
    switch (kind) {
    case MemberActionKind::remove:
        return MemberActionConfirmation{channel ? InfoTexts::removeFromChannel() : InfoTexts::removeFromGroup(),
                                        channel ? InfoTexts::removeFromThisChannel(name) : InfoTexts::removeFromThisGroup(name)};
    case MemberActionKind::ban:
        return MemberActionConfirmation{channel ? InfoTexts::banFromChannel() : InfoTexts::banFromGroup(),
                                        channel ? InfoTexts::banFromThisChannel(name) : InfoTexts::banFromThisGroup(name)};
    case MemberActionKind::transferOwnership:
        return MemberActionConfirmation{InfoTexts::transferOwnership(), InfoTexts::transferOwnershipTo(name)};
    // Unbanning, changing the sending right and making or dismissing an admin have no question.
    default:
        return std::nullopt;
    }
}

} // namespace MemberActions
