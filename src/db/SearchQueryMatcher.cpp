#include "db/SearchQueryMatcher.h"

QString SearchQueryMatcher::normalize(const QString &text)
{
    return text.simplified().toLower();
}

QStringList SearchQueryMatcher::tokenize(const QString &query)
{
    return normalize(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool SearchQueryMatcher::matches(const QString &candidate, const QString &query)
{
    const QStringList tokens = tokenize(query);
    if (tokens.isEmpty()) {
        return true;
    }
    const QString text = normalize(candidate);
    for (const QString &token : tokens) {
        if (!text.contains(token)) {
            return false;
        }
    }
    return true;
}
