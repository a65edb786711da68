/*
 * Prepares both ends of the group dialog: the people it offers and the payload built from what was
 * ticked. UINs are text in the candidates and become numbers in the payload.
 */
#include "ui/chatlist/CreateGroupPayload.h"

#include "ui/chatlist/ChatListTexts.h"

#include <QSet>

#include <algorithm>

std::optional<CreateGroupPayload> CreateGroupPayload::from(const QString &title, const QStringList &selectedUins)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QList<qint64> members;
    for (const QString &uin : selectedUins) {
        bool ok = false;
        const qint64 value = uin.toLongLong(&ok);
        // Text that is no number is skipped without failing the whole payload, and duplicates are
        // found by value: "7", "x", "07", "3" give 3 and 7 after sorting.
        if (ok && !members.contains(value)) {
            members.append(value);
        }
    }
    // A fixed order makes payloads equal whatever order the members were ticked in.
    std::sort(members.begin(), members.end());
    return CreateGroupPayload{.title = trimmed, .memberUins = members};
}

QList<LocalContact> groupCandidates(const QList<LocalContact> &contacts, const QList<LocalConversation> &conversations,
                                    const QString &ownUin)
{
    QList<LocalContact> candidates;
    QSet<QString> known;
    for (const LocalContact &contact : contacts) {
        if (contact.uin() == ownUin || contact.isBot()) {
            continue;
        }
        const auto existing = std::find_if(candidates.begin(), candidates.end(),
                                           [&contact](const LocalContact &c) { return c.uin() == contact.uin(); });
        // A repeated contact replaces the earlier entry in its place, so the last one's data wins.
        if (existing != candidates.end()) {
            *existing = contact;
        } else {
            candidates.append(contact);
        }
        known.insert(contact.uin());
    }
    for (const LocalConversation &conversation : conversations) {
        // The check that a peer exists must come before the dereferences that follow it.
        if (conversation.type() != LocalConversation::typePrivate || conversation.isBot() || !conversation.peerUin()
            || *conversation.peerUin() == ownUin || known.contains(*conversation.peerUin())) {
            continue;
        }
        const QString &uin = *conversation.peerUin();
        const QString name = conversation.title() ? *conversation.title() : ChatListTexts::uinLabel(uin);
        candidates.append(LocalContact({.uin = uin, .serverDisplayName = name}));
        // Keeps a second private conversation with the same peer from adding them twice.
        known.insert(uin);
    }
    // Stable, so on equal lowercased names contacts stay ahead of conversation peers.
    std::stable_sort(candidates.begin(), candidates.end(), [](const LocalContact &a, const LocalContact &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return candidates;
}
