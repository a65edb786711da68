/*
 * Keeps contacts and call privacy as small per-owner lists, searched linearly so that insertion
 * order survives.
 */
#include "server/state/ContactBook.h"

namespace devserver {

bool ContactBook::add(qint64 owner, qint64 uin)
{
    auto &contacts = _contacts[owner];
    if (contacts.contains(uin)) {
        return false;
    }
    contacts.append(uin);
    return true;
}

bool ContactBook::remove(qint64 owner, qint64 uin)
{
    // An unknown owner gets an empty list here, which ownersOf passes over.
    return _contacts[owner].removeOne(uin);
}

QList<qint64> ContactBook::ownersOf(qint64 uin) const
{
    QList<qint64> owners;
    for (auto it = _contacts.cbegin(); it != _contacts.cend(); ++it) {
        if (it.value().contains(uin)) {
            owners.append(it.key());
        }
    }
    return owners;
}

void ContactBook::setCallPrivacy(qint64 owner, qint64 uin, int policy)
{
    auto &entries = _privacy[owner];
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == uin) {
            if (policy == 0) {
                // Erasing invalidates the iterator, so the loop must not go on. An entry set again
                // later goes to the end, while a changed policy keeps its place.
                entries.erase(it);
            } else {
                it->second = policy;
            }
            return;
        }
    }
    if (policy != 0) {
        entries.append({uin, policy});
    }
}

} // namespace devserver
