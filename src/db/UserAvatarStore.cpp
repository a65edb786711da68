#include "db/UserAvatarStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "platform/Clock.h"

QCoro::Task<> UserAvatarStore::upsertUserAvatar(std::optional<QString> avatarPath, std::optional<QString> avatarRef,
                                                QString uin)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("INSERT OR REPLACE INTO user_avatars (uin, avatar_ref, avatar_path, updated_at) "
                                  "VALUES (?1, ?2, ?3, ?4)");
        statement->bind(uin, avatarRef, avatarPath, now);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<std::optional<LocalUserAvatar>> UserAvatarStore::getUserAvatar(QString uin)
{
    auto job = _database.db()->run([uin](SqliteConnection &db) -> std::optional<LocalUserAvatar> {
        auto row = db.query("SELECT * FROM user_avatars WHERE uin = ?1 LIMIT 1");
        row->bind(uin);
        if (!row->step()) {
            return std::nullopt;
        }
        // Not carried into the record, but required in the row.
        row->text("uin");
        row->integer("updated_at");
        return LocalUserAvatar({.avatarRef = row->optionalText("avatar_ref"), .avatarPath = row->optionalText("avatar_path")});
    });
    co_return co_await job;
}

QCoro::Task<> UserAvatarStore::deleteUserAvatar(QString uin)
{
    auto job = _database.db()->run([uin](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM user_avatars WHERE uin = ?1");
        statement->bind(uin);
        statement->execute();
    });
    co_await job;
}
