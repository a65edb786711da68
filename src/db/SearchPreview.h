#pragma once

#include <QString>
#include <QStringList>

// The one-line excerpt of a search hit: the text on one line, cut to about 120 characters
// around the first place where a query word occurs.
class SearchPreview
{
public:
    static constexpr int maxLength = 120;

    static QString excerpt(const QString &source, const QStringList &tokens);
    // The non-empty trimmed parts joined with " • ".
    static QString joinParts(const QStringList &parts);
};
