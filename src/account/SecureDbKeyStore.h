#pragma once

#include "protocol/AccountSession.h"

#include <QCoroTask>

// The place where a platform keeps a saved login's database key apart from the login. This platform
// has none: the key lives in the login itself (protected like its other secrets), so there is nothing
// to delete.
class SecureDbKeyStore
{
public:
    static SecureDbKeyStore &instance();

    SecureDbKeyStore(const SecureDbKeyStore &) = delete;
    SecureDbKeyStore &operator=(const SecureDbKeyStore &) = delete;

    QCoro::Task<> deleteKey(AccountSession session);

private:
    SecureDbKeyStore() = default;
};
