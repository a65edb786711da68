#pragma once

#include "crypto/RandomSource.h"

#include <QString>

// A new key for a profile's local database: 32 bytes from the random source as 64 lower-case
// hexadecimal digits. Every way of getting an account onto a device (creating, recovering, linking)
// makes one.
QString generateDatabaseKey();
QString generateDatabaseKey(RandomSource &random);
