#pragma once

#include "server/state/UserProfile.h"

#include <QHash>
#include <QString>

#include <optional>

namespace devserver {

// The public profiles of the accounts, by UIN and by username (usernames are unique regardless of
// case). Which accounts exist is the account store's business; see ServerStore::profile.
class UserDirectory
{
public:
    // The profile of an account, made with a plain display name when the account has none yet.
    const UserProfile &ensure(qint64 uin);
    void add(UserProfile profile);
    void remove(qint64 uin) { _profiles.remove(uin); }
    // How an account without a profile of its own shows.
    static UserProfile placeholder(qint64 uin);

    bool exists(qint64 uin) const { return _profiles.contains(uin); }
    const UserProfile *find(qint64 uin) const;
    // Ignores case, surrounding spaces and a leading "@".
    const UserProfile *findByUsername(const QString &username) const;

    // Each value given replaces the current one; an empty username or avatar removes it.
    // Refuses an empty display name (code 8) and a username another account holds (code 18).
    const UserProfile &updateProfile(qint64 uin, const std::optional<QString> &displayName,
                                     const std::optional<QString> &username, const std::optional<QString> &avatarRef);

    static QString normalizedUsername(const QString &username);

private:
    QHash<qint64, UserProfile> _profiles;
};

} // namespace devserver
