/*
 * Builds the invite list in one pass over the contacts and one over the conversations. A shared
 * set of UIN texts, seeded with the user and the current members, decides who is still free to
 * list. Since contacts go first, a person found in both sources keeps the contact's name.
 */
#include "ui/info/InviteCandidates.h"

#include <QSet>

#include <algorithm>

namespace InviteCandidates {

namespace {

QString uinText(const QString &uin) { return QStringLiteral("UIN ") + uin; }

} // namespace

QList<SelectableUin> build(const QList<LocalContact> &contacts, const QList<LocalConversation> &conversations,
                           const QList<GroupMember> &members, const QString &ownUin)
{
    QSet<QString> taken{ownUin};
    for (const GroupMember &member : members) {
        taken.insert(QString::number(member.uin));
    }
    QList<SelectableUin> candidates;
    const auto add = [&](const QString &uin, const QString &label) {
        bool parsed = false;
        const qint64 value = uin.toLongLong(&parsed);
        // Text that is not a number is dropped, since an entry needs a numeric uin.
        if (!parsed || taken.contains(uin)) {
            return;
        }
        // Marks the person as listed, so a later conversation with the same peer adds no second
        // entry.
        taken.insert(uin);
        candidates.append({value, label, uinText(uin)});
    };
    for (const LocalContact &contact : contacts) {
        if (!contact.isBot()) {
            add(contact.uin(), contact.displayName());
        }
    }
    for (const LocalConversation &conversation : conversations) {
        const int type = conversation.type();
        if (type == LocalConversation::typeGroup || type == LocalConversation::typeChannel
            || type == LocalConversation::typeTask || conversation.isBot() || !conversation.peerUin()) {
            continue;
        }
        const QString &peer = *conversation.peerUin();
        const QString title = conversation.title().value_or(QString());
        add(peer, title.isEmpty() ? uinText(peer) : title);
    }
    // Stable, so "Ann" and "ann", equal once lowered, stay in the order they were added.
    std::stable_sort(candidates.begin(), candidates.end(), [](const SelectableUin &a, const SelectableUin &b) {
        return a.label.toLower() < b.label.toLower();
    });
    return candidates;
}

} // namespace InviteCandidates
