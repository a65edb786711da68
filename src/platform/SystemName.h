#pragma once

#include <QString>

// The running operating system's family as reports name it: "windows" on Windows, else the
// kernel's own name ("linux", "darwin").
namespace SystemName {

QString current();

} // namespace SystemName
