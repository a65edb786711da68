#pragma once

#include "platform/DiskSpaceGuard.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>

// Downloads the speech model archive over HTTPS straight to a file, chunk by chunk, with the
// server's certificate checked and redirects followed.
class ModelArchiveDownloader
{
public:
    using ProgressCallback = std::function<void(double fraction)>;

    // Reports received bytes over the stated length after each chunk (nothing when the reply states
    // none) and 1.0 at the end. Fails with TranscriptionException for a status other than 200 or an
    // empty body, SocketException for transport failures (including a 30 s connect time-out and a
    // body shorter than its stated length) and FileSystemException when the file cannot be written
    // or the disk would fill (checked against the stated length first, then as the body arrives).
    static QCoro::Task<> downloadFile(ProgressCallback onProgress, QString file, QUrl address,
                                      QSslConfiguration tlsConfiguration, DiskSpaceGuard::Policy disk);
};
