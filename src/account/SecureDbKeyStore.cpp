/*
 * Hands out one shared store whose key deletion completes without doing anything.
 */
#include "account/SecureDbKeyStore.h"

SecureDbKeyStore &SecureDbKeyStore::instance()
{
    static SecureDbKeyStore store;
    return store;
}

QCoro::Task<> SecureDbKeyStore::deleteKey(AccountSession)
{
    co_return;
}
