/*
 * Keeps the login in one JSON file, whose path is looked up anew for each operation. Loading and
 * clearing share one reader and differ in who deletes an unusable file: loading lets the reader do
 * it, while clearing removes the file itself at the end. Secrets pass through ProtectedSecretCodec
 * in both directions.
 */
#include "account/SessionStore.h"

#include "account/ProtectedSecretCodec.h"
#include "account/SecureDbKeyStore.h"
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "platform/TextFile.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <exception>

namespace {

const QString fileName = QStringLiteral("session.json");

void removeFile(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove()) {
        throw FileSystemException(QStringLiteral("Cannot delete file: ") + file.errorString(), path);
    }
}

} // namespace

SessionStore &SessionStore::instance()
{
    static SessionStore store;
    return store;
}

QCoro::Task<std::optional<AccountSession>> SessionStore::load()
{
    co_return _read(co_await _filePath(), true);
}

QCoro::Task<> SessionStore::save(AccountSession session)
{
    // The text is complete before the file is touched, so a failure to protect a secret leaves the
    // previous login in place.
    const QByteArray text = session.toJson(ProtectedSecretCodec()).toCompactJson();
    PrivateFile::write(co_await _filePath(), text);
}

QCoro::Task<> SessionStore::clear()
{
    const QString path = co_await _filePath();
    std::optional<AccountSession> saved;
    try {
        saved = _read(path, false);
    } catch (const std::exception &) {
        // Whatever the file holds, it is about to go.
    }
    // The key goes before the file, since the login read from the file is what identifies it. When
    // nothing could be read, this step is skipped and the file is still removed.
    if (saved) {
        co_await SecureDbKeyStore::instance().deleteKey(*saved);
    }
    removeFile(path);
}

QCoro::Task<QString> SessionStore::_filePath()
{
    co_return QDir(co_await StoragePaths::appDataRootDirectory()).filePath(fileName);
}

std::optional<AccountSession> SessionStore::_read(const QString &path, bool deleteUnusable)
{
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    const QString text = TextFile::readUtf8(path);
    // Covers only blank text and text that is not a JSON object; a failed deletion throws instead
    // of yielding nothing.
    const auto unusable = [&]() -> std::optional<AccountSession> {
        if (deleteUnusable) {
            removeFile(path);
        }
        return std::nullopt;
    };
    if (text.trimmed().isEmpty()) {
        return unusable();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return unusable();
    }
    // Errors from here pass through without deleting the file, so a login whose secrets cannot be
    // unprotected now is not lost.
    return AccountSession::fromJson(document.object(), ProtectedSecretCodec());
}
