#pragma once

#include <QString>

// What an upload left behind: the server's media id and the copy kept in the media cache.
struct UploadedMedia
{
    QString mediaId;
    QString mimeType;
    qint64 fileSize = 0;
    QString localPath;

    friend bool operator==(const UploadedMedia &, const UploadedMedia &) = default;
};
