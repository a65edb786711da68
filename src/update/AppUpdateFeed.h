#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The installer a release feed names for this platform.
struct AppUpdateArtifact
{
    // Relative to the feed's base address.
    QString file;
    qint64 sizeBytes = 0;
    // Lower-case hexadecimal; empty when the feed gives none (such an installer is never fetched).
    QString sha256;

    friend bool operator==(const AppUpdateArtifact &, const AppUpdateArtifact &) = default;
};

// What one check of the release feed found.
struct AppUpdateCheckResult
{
    QString versionLabel;
    QString releaseChannel;
    QUrl downloadUri;
    bool isNewer = false;
    AppUpdateArtifact artifact;

    friend bool operator==(const AppUpdateCheckResult &, const AppUpdateCheckResult &) = default;
};

// The release feed's rules as plain functions: this build's identity, reading a feed, deciding
// whether it offers a newer build, joining addresses and naming the downloaded installer.
namespace AppUpdateFeed {

QString currentVersion();
int currentBuild();
QString currentChannel();
QString currentProtocol();
// "0.2.0+104".
QString currentLabel();

// One trailing "/" off the base, one leading "/" off the path, joined with "/".
QString joinUrl(const QString &base, const QString &path);
// The feed's version against this build's: three numbers compared in turn (missing or non-decimal
// parts count as 0), then the build number.
bool isRemoteNewer(const QString &appVersion, qint64 buildNumber);
// The feed's body read against its base address; throws FormatException with the reason.
AppUpdateCheckResult parse(const QByteArray &body, const QString &base);
// The last "/" segment of the artifact's path made a safe file name of its own, so that no path in
// the feed reaches outside the download folder; "talvo-setup.exe" when nothing is left.
QString installerFileName(const QString &file);

} // namespace AppUpdateFeed
