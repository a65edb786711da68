#pragma once

#include "update/AppUpdateFeed.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>

#include <functional>

// Reads the release feed and downloads the installer it names, over HTTPS only with the server's
// certificate checked. The installer is written as "<name>.part" inside the temporary root's
// "talvo_update" folder and renamed to its name only once its SHA-256 matched the feed's; on any
// failure the partial file is deleted. A feed without a digest is never downloaded from.
//
// Stateless; failures throw TalvoError subclasses whose text says what went wrong.
class AppUpdateService
{
public:
    using Progress = std::function<void(double fraction)>;

    static constexpr qint64 maxFeedBytes = 1024 * 1024;

    // An empty base means the configured one (TALVO_UPDATE_BASE_URL, else the built-in feed).
    explicit AppUpdateService(QSslConfiguration tls, QString baseUrl = {});

    QString baseUrl() const { return _baseUrl; }

    QCoro::Task<AppUpdateCheckResult> checkForUpdates() const;
    // The verified installer's path. The progress gets received bytes over `sizeBytes` (else the
    // reply's length) after each piece; nothing when neither is known.
    QCoro::Task<QString> downloadInstaller(AppUpdateCheckResult result, Progress progress) const;

private:
    QSslConfiguration _tls;
    QString _baseUrl;
};
