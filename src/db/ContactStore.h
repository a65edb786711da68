#pragma once

#include "db/LocalContact.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <optional>

class LocalDatabase;

// The contacts table. Names of contacts also title private conversations and call history
// entries, so the operations that change names re-title those rows in the same transaction.
class ContactStore
{
public:
    explicit ContactStore(LocalDatabase &database) : _database(database) {}

    // Stores the server's view of a contact; the user's own name for it stays.
    QCoro::Task<> upsertContact(QString uin, QString displayName, std::optional<QString> username, bool isBot,
                                bool isOnline, std::optional<QDateTime> lastSeenAt);
    // Replaces the whole list (column maps holding uin and display_name); local names survive
    // for every UIN that comes back.
    QCoro::Task<> replaceAllContacts(QList<QVariantMap> rows);
    QCoro::Task<std::optional<LocalContact>> getContact(QString uin);
    // Every contact, by display name ignoring case.
    QCoro::Task<QList<LocalContact>> getContacts();
    QCoro::Task<> deleteContact(QString uin);
    // Sets (or, for a blank name, clears) the user's own name for the contact.
    QCoro::Task<> setContactLocalDisplayName(QString uin, std::optional<QString> name);
    QCoro::Task<> updateContactPresence(QString uin, bool isOnline, std::optional<QDateTime> lastSeenAt);
    // Nobody counts as online any more (last seen times stay): presence is unknown until the
    // next contact sync.
    QCoro::Task<> markContactsOffline();
    // A user's profile changed: updates the contact, or creates it when asked to.
    QCoro::Task<> applyPmPeerProfile(QString uin, QString displayName, std::optional<QString> username,
                                     bool createIfMissing);
    // Re-titles every private conversation and call entry whose peer is a contact.
    QCoro::Task<> reconcilePmPeerProfilesFromContacts();

private:
    LocalDatabase &_database;
};
