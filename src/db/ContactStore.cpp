#include "db/ContactStore.h"

#include "db/ColumnMapWriter.h"
#include "db/DatabaseSchema.h"
#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"
#include "db/StoredValues.h"
#include "platform/Clock.h"

#include <QHash>

#include <algorithm>

namespace {

// The name a contact goes by in other tables: the local name unless it is NULL or empty.
const QByteArray effectiveName("(SELECT COALESCE(NULLIF(c.local_display_name, ''), c.display_name) FROM contacts c ");

void retitle(SqliteConnection &db, const QString &uin)
{
    static const QByteArray conversations =
        "UPDATE conversations SET title = " + effectiveName + "WHERE c.uin = ?1) WHERE type = 0 AND peer_uin = ?1";
    static const QByteArray calls =
        "UPDATE call_history SET peer_title = " + effectiveName + "WHERE c.uin = ?1) WHERE peer_uin = ?1";
    for (const QByteArray &sql : {conversations, calls}) {
        auto statement = db.query(sql);
        statement->bind(uin);
        statement->execute();
    }
}

} // namespace

QCoro::Task<> ContactStore::upsertContact(QString uin, QString displayName, std::optional<QString> username, bool isBot,
                                          bool isOnline, std::optional<QDateTime> lastSeenAt)
{
    const qint64 now = Clock::instance().nowMs();
    const auto lastSeenMs = StoredValues::toMs(lastSeenAt);
    auto job = _database.db()->run([=](SqliteConnection &db) {
        // added_at records the last store, not the first.
        auto statement = db.query("INSERT INTO contacts (uin, display_name, username, is_bot, is_online, last_seen_at, "
                                  "added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                                  "ON CONFLICT(uin) DO UPDATE SET display_name = excluded.display_name, "
                                  "username = excluded.username, is_bot = excluded.is_bot, "
                                  "is_online = excluded.is_online, last_seen_at = excluded.last_seen_at, "
                                  "added_at = excluded.added_at");
        statement->bind(uin, displayName, username, isBot, isOnline, lastSeenMs, now);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> ContactStore::replaceAllContacts(QList<QVariantMap> rows)
{
    auto job = _database.db()->run([rows](SqliteConnection &db) {
        const ColumnMapWriter writer("contacts", DatabaseSchema::contactColumns());
        db.transaction([&] {
            QHash<QString, std::optional<QString>> localNames;
            {
                auto stored = db.query("SELECT uin, local_display_name FROM contacts");
                while (stored->step()) {
                    localNames.insert(stored->text("uin"), stored->optionalText("local_display_name"));
                }
            }
            db.execute("DELETE FROM contacts");
            const QString uinKey = QStringLiteral("uin");
            for (const QVariantMap &row : rows) {
                // The key column accepts NULL in SQLite, so its absence is caught here.
                const QString uin = ColumnMapWriter::textKey(row, uinKey);
                QVariantMap copy = row;
                const auto localName = localNames.value(uin);
                copy.insert(QStringLiteral("local_display_name"), localName ? QVariant(*localName) : QVariant());
                writer.insert(db, copy);
            }
        });
    });
    co_await job;
}

QCoro::Task<std::optional<LocalContact>> ContactStore::getContact(QString uin)
{
    auto job = _database.db()->run([uin](SqliteConnection &db) -> std::optional<LocalContact> {
        auto row = db.query("SELECT * FROM contacts WHERE uin = ?1 LIMIT 1");
        row->bind(uin);
        if (!row->step()) {
            return std::nullopt;
        }
        return StoredRowReader::contact(*row);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalContact>> ContactStore::getContacts()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        QList<LocalContact> all;
        auto rows = db.query("SELECT * FROM contacts");
        while (rows->step()) {
            all.append(StoredRowReader::contact(*rows));
        }
        return all;
    });
    QList<LocalContact> contacts = co_await job;
    QList<std::pair<QString, LocalContact>> keyed;
    keyed.reserve(contacts.size());
    for (LocalContact &contact : contacts) {
        keyed.append({contact.displayName().toLower(), std::move(contact)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<LocalContact> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed) {
        sorted.append(std::move(entry.second));
    }
    co_return sorted;
}

QCoro::Task<> ContactStore::deleteContact(QString uin)
{
    auto job = _database.db()->run([uin](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM contacts WHERE uin = ?1");
        statement->bind(uin);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> ContactStore::setContactLocalDisplayName(QString uin, std::optional<QString> name)
{
    std::optional<QString> stored;
    if (name && !name->trimmed().isEmpty()) {
        stored = name->trimmed();
    }
    auto job = _database.db()->run([uin, stored](SqliteConnection &db) {
        db.transaction([&] {
            auto statement = db.query("UPDATE contacts SET local_display_name = ?2 WHERE uin = ?1");
            statement->bind(uin, stored);
            statement->execute();
            retitle(db, uin);
        });
    });
    co_await job;
}

QCoro::Task<> ContactStore::updateContactPresence(QString uin, bool isOnline, std::optional<QDateTime> lastSeenAt)
{
    const auto lastSeenMs = StoredValues::toMs(lastSeenAt);
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("UPDATE contacts SET is_online = ?2, last_seen_at = ?3 WHERE uin = ?1");
        statement->bind(uin, isOnline, lastSeenMs);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> ContactStore::markContactsOffline()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        db.execute("UPDATE contacts SET is_online = 0 WHERE is_online <> 0");
    });
    co_await job;
}

QCoro::Task<> ContactStore::applyPmPeerProfile(QString uin, QString displayName, std::optional<QString> username,
                                               bool createIfMissing)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([=](SqliteConnection &db) {
        db.transaction([&] {
            bool updated = false;
            {
                auto update = db.query("UPDATE contacts SET display_name = ?2, username = ?3 WHERE uin = ?1");
                update->bind(uin, displayName, username);
                update->execute();
                updated = db.changes() > 0;
            }
            if (!updated && createIfMissing) {
                auto insert = db.query("INSERT INTO contacts (uin, display_name, username, is_bot, is_online, "
                                       "last_seen_at, added_at) VALUES (?1, ?2, ?3, 0, 0, NULL, ?4)");
                insert->bind(uin, displayName, username, now);
                insert->execute();
            }
            retitle(db, uin);
        });
    });
    co_await job;
}

QCoro::Task<> ContactStore::reconcilePmPeerProfilesFromContacts()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        db.transaction([&] {
            db.execute("UPDATE conversations SET title = " + effectiveName
                       + "WHERE c.uin = conversations.peer_uin) WHERE type = 0 AND peer_uin IN (SELECT uin FROM contacts)");
            db.execute("UPDATE call_history SET peer_title = " + effectiveName
                       + "WHERE c.uin = call_history.peer_uin) WHERE peer_uin IN (SELECT uin FROM contacts)");
        });
    });
    co_await job;
}
