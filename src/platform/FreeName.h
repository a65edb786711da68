#pragma once

#include <QSet>
#include <QString>

// A name not yet taken in a folder, for keeping both of two files of one name.
namespace FreeName {

// The stem, " (n)" and the extension for n = 1, 2, …, the first not taken; letter case counts.
// The extension runs from the last dot unless that dot starts the name: ".env" gives ".env (1)",
// "archive.tar.gz" gives "archive.tar (1).gz".
QString next(const QString &name, const QSet<QString> &taken);

} // namespace FreeName
