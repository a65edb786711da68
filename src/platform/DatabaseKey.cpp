#include "platform/DatabaseKey.h"

#include "platform/SecureRandom.h"

QString generateDatabaseKey()
{
    return generateDatabaseKey(SecureRandom::instance());
}

QString generateDatabaseKey(RandomSource &random)
{
    return QString::fromLatin1(random.bytes(32).toHex());
}
