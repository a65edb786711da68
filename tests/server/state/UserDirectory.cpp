#include "server/state/UserDirectory.h"

#include "server/ServerRefusal.h"

namespace devserver {

const UserProfile &UserDirectory::ensure(qint64 uin)
{
    auto it = _profiles.find(uin);
    if (it == _profiles.end()) {
        it = _profiles.insert(uin, placeholder(uin));
    }
    return *it;
}

UserProfile UserDirectory::placeholder(qint64 uin)
{
    UserProfile profile;
    profile.uin = uin;
    profile.displayName = QStringLiteral("User %1").arg(uin);
    return profile;
}

void UserDirectory::add(UserProfile profile)
{
    _profiles.insert(profile.uin, std::move(profile));
}

const UserProfile *UserDirectory::find(qint64 uin) const
{
    const auto it = _profiles.constFind(uin);
    return it == _profiles.cend() ? nullptr : &*it;
}

QString UserDirectory::normalizedUsername(const QString &username)
{
    QString name = username.trimmed();
    if (name.startsWith(QLatin1Char('@'))) {
        name.remove(0, 1);
    }
    return name.toLower();
}

const UserProfile *UserDirectory::findByUsername(const QString &username) const
{
    const QString wanted = normalizedUsername(username);
    if (wanted.isEmpty()) {
        return nullptr;
    }
    for (const auto &profile : _profiles) {
        if (profile.username && normalizedUsername(*profile.username) == wanted) {
            return &profile;
        }
    }
    return nullptr;
}

const UserProfile &UserDirectory::updateProfile(qint64 uin, const std::optional<QString> &displayName,
                                                const std::optional<QString> &username,
                                                const std::optional<QString> &avatarRef)
{
    UserProfile profile = ensure(uin);
    if (displayName) {
        const QString name = displayName->trimmed();
        if (name.isEmpty()) {
            throw ServerRefusal::malformed(QStringLiteral("Display name is empty."));
        }
        profile.displayName = name;
    }
    if (username) {
        QString name = username->trimmed();
        if (name.startsWith(QLatin1Char('@'))) {
            name.remove(0, 1);
        }
        if (name.isEmpty()) {
            profile.username.reset();
        } else {
            const UserProfile *holder = findByUsername(name);
            if (holder && holder->uin != uin) {
                throw ServerRefusal::conflict(QStringLiteral("Username is already taken."));
            }
            profile.username = name;
        }
    }
    if (avatarRef) {
        profile.avatarRef = avatarRef->isEmpty() ? std::nullopt : avatarRef;
    }
    _profiles.insert(uin, profile);
    return *_profiles.constFind(uin);
}

} // namespace devserver
