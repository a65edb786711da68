#pragma once

#include "settings/JsonSettingsStore.h"
#include "settings/MediaUsageStats.h"

// Counts the bytes of media uploaded and downloaded.
class MediaUsageStore : public JsonSettingsStore<MediaUsageStats>
{
public:
    static MediaUsageStore &instance();

    // Adds the count to the uploaded bytes and saves; a count of 0 or less changes nothing.
    QCoro::Task<> recordUploadedBytes(qint64 count);
    // Adds the count to the downloaded bytes and saves; a count of 0 or less changes nothing.
    QCoro::Task<> recordDownloadedBytes(qint64 count);
    // Saves both counters as 0.
    QCoro::Task<> reset();

private:
    MediaUsageStore();
};
