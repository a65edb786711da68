#pragma once

#include <QtGlobal>

// How much the media cache holds (the outbox of unsent attachments not included).
struct MediaCacheStats
{
    int fileCount = 0;
    qint64 totalBytes = 0;

    friend bool operator==(const MediaCacheStats &, const MediaCacheStats &) = default;
};
