#pragma once

#include <QString>
#include <QStringList>

// Free-text matching of a query against texts held in memory: every word of the query must
// occur in the text, in any order, ignoring case.
class SearchQueryMatcher
{
public:
    // Trimmed, lower-cased, every run of white space one blank.
    static QString normalize(const QString &text);
    // The words of the normalised query; none for a blank query.
    static QStringList tokenize(const QString &query);
    // True for a query without words; otherwise whether every word occurs in the normalised text.
    static bool matches(const QString &candidate, const QString &query);
};
