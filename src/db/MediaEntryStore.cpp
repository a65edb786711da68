#include "db/MediaEntryStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"
#include "platform/Clock.h"

QCoro::Task<> MediaEntryStore::upsertMediaEntry(LocalMediaEntry entry)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([entry, now](SqliteConnection &db) {
        auto statement = db.query(
            "INSERT INTO media_entries (media_ref, mime_type, file_size, file_name, local_path, e2e_media_key, "
            "image_width, image_height, preview_path, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
            "ON CONFLICT(media_ref) DO UPDATE SET "
            "mime_type = COALESCE(excluded.mime_type, media_entries.mime_type), "
            "file_size = COALESCE(excluded.file_size, media_entries.file_size), "
            "file_name = COALESCE(excluded.file_name, media_entries.file_name), "
            "local_path = COALESCE(excluded.local_path, media_entries.local_path), "
            "e2e_media_key = COALESCE(excluded.e2e_media_key, media_entries.e2e_media_key), "
            "image_width = COALESCE(excluded.image_width, media_entries.image_width), "
            "image_height = COALESCE(excluded.image_height, media_entries.image_height), "
            "preview_path = COALESCE(excluded.preview_path, media_entries.preview_path), "
            "updated_at = excluded.updated_at");
        statement->bind(entry.mediaRef(), entry.mimeType(), entry.fileSize(), entry.fileName(), entry.localPath(),
                        entry.e2eMediaKey(), entry.imageWidth(), entry.imageHeight(), entry.previewPath(), now);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<std::optional<LocalMediaEntry>> MediaEntryStore::getMediaEntry(QString mediaRef)
{
    auto job = _database.db()->run([mediaRef](SqliteConnection &db) -> std::optional<LocalMediaEntry> {
        auto row = db.query("SELECT * FROM media_entries WHERE media_ref = ?1 LIMIT 1");
        row->bind(mediaRef);
        if (!row->step()) {
            return std::nullopt;
        }
        return StoredRowReader::mediaEntry(*row);
    });
    co_return co_await job;
}

QCoro::Task<> MediaEntryStore::deleteMediaEntry(QString mediaRef)
{
    auto job = _database.db()->run([mediaRef](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM media_entries WHERE media_ref = ?1");
        statement->bind(mediaRef);
        statement->execute();
    });
    co_await job;
}
