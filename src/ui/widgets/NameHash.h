#pragma once

#include <QStringView>

// The stable hash that picks a colour from a name: h = h * 31 + code unit over the UTF-16 code units
// as given, wrapping like signed 64-bit arithmetic, then |h| mod bucketCount. The same name gives the
// same bucket in every run, so avatars and sender names keep their colours.
namespace NameHash {

int bucket(QStringView name, int bucketCount);

} // namespace NameHash
