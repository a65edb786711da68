#pragma once

#include <QHash>
#include <QList>

namespace devserver {

// Each account's contacts (in the order added) and its call privacy policy per other account.
class ContactBook
{
public:
    // Whether anything changed.
    bool add(qint64 owner, qint64 uin);
    bool remove(qint64 owner, qint64 uin);
    QList<qint64> contactsOf(qint64 owner) const { return _contacts.value(owner); }
    // The accounts that keep `uin` among their contacts.
    QList<qint64> ownersOf(qint64 uin) const;

    // Policy 0 (allow) is the absence of an entry.
    void setCallPrivacy(qint64 owner, qint64 uin, int policy);
    // The owner's non-default policies, in the order first set.
    QList<std::pair<qint64, int>> callPrivacyOf(qint64 owner) const { return _privacy.value(owner); }

private:
    QHash<qint64, QList<qint64>> _contacts;
    QHash<qint64, QList<std::pair<qint64, int>>> _privacy;
};

} // namespace devserver
