/*
 * Fetches the release feed, and on request streams the installer to disk while hashing it.
 * checkForUpdates() produces the result that downloadInstaller() takes. The download goes in a
 * fixed order: check the digest and address, open the partial file, receive and hash, compare,
 * rename. An exception at any step unwinds through PartialFile, which deletes what was written
 * unless keep() was called.
 */
#include "update/AppUpdateService.h"

#include "net/HttpExchange.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/ServerDefaults.h"
#include "settings/StoragePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace {

constexpr HttpExchange::Timeouts timeouts{.connect = 15s, .response = 30s, .idle = 60s};
constexpr qint64 pieceBytes = 64 * 1024;

// Only a verified HTTPS feed is trusted to name an installer.
bool isHttps(const QString &address)
{
    // QUrl lower-cases the scheme, so "HTTPS" passes as well.
    const QUrl url(address);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Removes the partial file unless it was handed on.
class PartialFile
{
public:
    explicit PartialFile(QString path) : _file(std::move(path)) {}
    ~PartialFile()
    {
        // Closed first, because Windows does not delete a file that is still open.
        _file.close();
        if (!_kept) {
            QFile::remove(_file.fileName());
        }
    }
    QFile &file() { return _file; }
    void keep() { _kept = true; }

private:
    QFile _file;
    bool _kept = false;
};

} // namespace

AppUpdateService::AppUpdateService(QSslConfiguration tls, QString baseUrl)
    : _tls(std::move(tls)), _baseUrl(baseUrl.trimmed().isEmpty() ? ServerDefaults::configuredUpdateBaseUrl().trimmed() : baseUrl.trimmed())
{
}

QCoro::Task<AppUpdateCheckResult> AppUpdateService::checkForUpdates() const
{
    // A copy in the coroutine's own frame: nothing after the first co_await reads the members.
    const QString base = _baseUrl;
    if (!isHttps(base)) {
        throw StateError(QStringLiteral("Release feed is not configured."));
    }
    HttpExchange exchange(timeouts);
    HttpRequest request{.url = QUrl(AppUpdateFeed::joinUrl(base, QStringLiteral("release.json"))),
                        .headers = {{"cache-control", "no-cache"}},
                        .tls = _tls};
    const HttpExchange::Head head = co_await exchange.start(std::move(request));
    if (head.status != 200) {
        throw StateError(QStringLiteral("Release feed returned HTTP %1.").arg(head.status));
    }
    const QByteArray body = co_await exchange.readAll(maxFeedBytes);
    co_return AppUpdateFeed::parse(body, base);
}

// The parameters are taken by value because the coroutine suspends, and references could outlive
// the caller's objects.
QCoro::Task<QString> AppUpdateService::downloadInstaller(AppUpdateCheckResult result, Progress progress) const
{
    const AppUpdateArtifact artifact = result.artifact;
    // Refused before a folder is made or a request sent, as there would be nothing to compare the
    // download with.
    if (artifact.sha256.isEmpty()) {
        throw StateError(QStringLiteral("Release artifact has no SHA-256 digest."));
    }
    const QString address = result.downloadUri.toString();
    // Checked again here, since the address comes from the caller's result and not from _baseUrl.
    if (!isHttps(address)) {
        throw StateError(QStringLiteral("Release feed is not configured."));
    }
    const QString root = co_await StoragePaths::appTempRootDirectory();
    const QString folder = QDir(root).filePath(QStringLiteral("talvo_update"));
    if (!QDir().mkpath(folder)) {
        throw FileSystemException(QStringLiteral("Cannot create folder."), folder);
    }
    const QString target = QDir(folder).filePath(AppUpdateFeed::installerFileName(artifact.file));
    // Beside the target, so the final rename stays within one folder. Opening it truncates what an
    // earlier run may have left.
    PartialFile partial(target + QStringLiteral(".part"));
    if (!partial.file().open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileSystemException(QStringLiteral("Cannot write file: ") + partial.file().errorString(), target);
    }

    HttpExchange exchange(timeouts);
    // A temporary inside a co_await expression can be destroyed twice by this compiler: a local.
    HttpRequest request{.url = result.downloadUri, .tls = _tls};
    const HttpExchange::Head head = co_await exchange.start(std::move(request));
    if (head.status != 200) {
        throw StateError(QStringLiteral("Download failed with HTTP %1.").arg(head.status));
    }
    // The feed's size goes before the reply's length. A negative length counts as 0, and progress
    // is then not reported.
    const qint64 total = artifact.sizeBytes >= 1 ? artifact.sizeBytes : std::max<qint64>(head.contentLength, 0);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 received = 0;
    for (;;) {
        const QByteArray piece = co_await exchange.read(pieceBytes);
        // An empty piece marks the end of the reply.
        if (piece.isEmpty()) {
            break;
        }
        received += piece.size();
        // Stops before the excess is written: with a size of 1000, a piece that brings the count
        // to 1001 throws. A download that is too short is caught by the digest instead.
        if (artifact.sizeBytes >= 1 && received > artifact.sizeBytes) {
            throw FormatException(QStringLiteral("The installer is larger than the feed says."));
        }
        digest.addData(piece);
        // A short write, as on a full disk, counts as a failure.
        if (partial.file().write(piece) != piece.size()) {
            throw FileSystemException(QStringLiteral("Cannot write file: ") + partial.file().errorString(), target);
        }
        if (total > 0 && progress) {
            progress(double(received) / double(total));
        }
    }
    // QFile buffers writes and close() returns no result, so a late write error has to be caught
    // here.
    if (!partial.file().flush()) {
        throw FileSystemException(QStringLiteral("Cannot write file: ") + partial.file().errorString(), target);
    }
    partial.file().close();
    const QString computed = QString::fromLatin1(digest.result().toHex());
    // Compared by exact case: toHex() gives lower-case digits, so the feed's digest must be
    // lower-case too.
    if (computed != artifact.sha256) {
        throw FormatException(QStringLiteral("SHA-256 mismatch: expected %1, got %2.").arg(artifact.sha256, computed));
    }
    // QFile::rename() does not overwrite, so an installer from an earlier download has to go
    // first. If it cannot be removed, the rename fails and throws.
    QFile::remove(target);
    if (!QFile::rename(partial.file().fileName(), target)) {
        throw FileSystemException(QStringLiteral("Cannot move the installer into place."), target);
    }
    // Only after the rename, so that a failed move still deletes the partial file.
    partial.keep();
    co_return target;
}
