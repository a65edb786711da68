#include "db/PrivateContactNoteStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredValues.h"

QCoro::Task<> PrivateContactNoteStore::upsertPrivateContactNote(QString subjectUin, QString text, QDateTime updatedAt)
{
    const qint64 updatedMs = StoredValues::toMs(updatedAt);
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("INSERT OR REPLACE INTO private_contact_notes (subject_uin, text, updated_at) "
                                  "VALUES (?1, ?2, ?3)");
        statement->bind(subjectUin, text, updatedMs);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<QList<LocalPrivateContactNote>> PrivateContactNoteStore::getPrivateContactNotes()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        QList<LocalPrivateContactNote> notes;
        auto rows = db.query("SELECT * FROM private_contact_notes ORDER BY updated_at DESC");
        while (rows->step()) {
            notes.append(LocalPrivateContactNote({
                .subjectUin = rows->text("subject_uin"),
                .text = rows->text("text"),
                .updatedAtMs = rows->integer("updated_at"),
            }));
        }
        return notes;
    });
    co_return co_await job;
}

QCoro::Task<> PrivateContactNoteStore::deletePrivateContactNote(QString subjectUin)
{
    auto job = _database.db()->run([subjectUin](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM private_contact_notes WHERE subject_uin = ?1");
        statement->bind(subjectUin);
        statement->execute();
    });
    co_await job;
}
