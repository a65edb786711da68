#include "db/SearchPreview.h"

#include <algorithm>

QString SearchPreview::excerpt(const QString &source, const QStringList &tokens)
{
    const QString text = source.simplified();
    if (text.isEmpty()) {
        return QString();
    }
    const QString lowered = text.toLower();
    qsizetype first = -1;
    for (const QString &token : tokens) {
        const qsizetype at = lowered.indexOf(token);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
        }
    }
    const qsizetype length = text.size();
    if (first < 0 || length <= maxLength) {
        return length <= maxLength ? text : text.left(maxLength - 3) + QStringLiteral("...");
    }
    const qsizetype start = std::max<qsizetype>(0, first - 28);
    const qsizetype end = std::min<qsizetype>(length, first + 92);
    QString window = text.mid(start, end - start);
    if (start > 0) {
        window.prepend(QStringLiteral("..."));
    }
    if (end < length) {
        window.append(QStringLiteral("..."));
    }
    return window;
}

QString SearchPreview::joinParts(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            kept.append(trimmed);
        }
    }
    return kept.join(QStringLiteral(" \u2022 "));
}
