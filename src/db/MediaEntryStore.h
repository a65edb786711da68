#pragma once

#include "db/LocalMediaEntry.h"

#include <QCoroTask>

#include <optional>

class LocalDatabase;

// The media_entries table: what is known locally about each media reference.
class MediaEntryStore
{
public:
    explicit MediaEntryStore(LocalDatabase &database) : _database(database) {}

    // Stores the entry; on an existing one every absent (null) field keeps its stored value,
    // so a value can be changed here but never cleared.
    QCoro::Task<> upsertMediaEntry(LocalMediaEntry entry);
    QCoro::Task<std::optional<LocalMediaEntry>> getMediaEntry(QString mediaRef);
    QCoro::Task<> deleteMediaEntry(QString mediaRef);

private:
    LocalDatabase &_database;
};
