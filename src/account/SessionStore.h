#pragma once

#include "protocol/AccountSession.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The saved login of the active profile: "session.json" in its data root, with the secret values
// under the user's data protection. Holds nothing in memory; every operation goes to the file.
class SessionStore
{
public:
    static SessionStore &instance();

    SessionStore(const SessionStore &) = delete;
    SessionStore &operator=(const SessionStore &) = delete;

    // The saved login, or nothing. An empty file, or one that is not a JSON object, is deleted and
    // reads as nothing. Throws FormatException for an object that is not a saved login, and
    // DataProtectionException when a secret cannot be unprotected; the file stays then.
    // File-system errors are passed on.
    QCoro::Task<std::optional<AccountSession>> load();

    // Replaces the saved login atomically: a crash leaves the previous login or the new one, whole.
    QCoro::Task<> save(AccountSession session);

    // Removes the saved login whatever the file holds; only file-system errors are passed on.
    QCoro::Task<> clear();

private:
    SessionStore() = default;

    static QCoro::Task<QString> _filePath();
    // Reads the file as load() does; deletes an unusable file only when asked to.
    static std::optional<AccountSession> _read(const QString &path, bool deleteUnusable);
};
