#pragma once

#include "db/LocalUserAvatar.h"

#include <QCoroTask>

#include <optional>

class LocalDatabase;

// The known avatars of users, one row per UIN.
class UserAvatarStore
{
public:
    explicit UserAvatarStore(LocalDatabase &database) : _database(database) {}

    QCoro::Task<> upsertUserAvatar(std::optional<QString> avatarPath, std::optional<QString> avatarRef, QString uin);
    QCoro::Task<std::optional<LocalUserAvatar>> getUserAvatar(QString uin);
    QCoro::Task<> deleteUserAvatar(QString uin);

private:
    LocalDatabase &_database;
};
