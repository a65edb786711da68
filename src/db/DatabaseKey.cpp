#include "db/DatabaseKey.h"

#include "crypto/SecureRandom.h"

QString generateDatabaseKey()
{
    return generateDatabaseKey(SecureRandom::instance());
}

QString generateDatabaseKey(RandomSource &random)
{
    return QString::fromLatin1(random.bytes(32).toHex());
}
