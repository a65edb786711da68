#include "db/SearchPreview.h"

#include <QList>

#include <algorithm>

namespace {

// The text lower-cased the way the query tokens are, and for each of its characters the position
// in the text it came from: lower-casing can lengthen a text ("İ" becomes "i" and a combining dot),
// so a position found in the lower-cased copy is not a position in the text.
struct LoweredText
{
    QString text;
    QList<qsizetype> origins;
};

LoweredText lowerWithOrigins(const QString &text)
{
    LoweredText lowered;
    lowered.text.reserve(text.size());
    lowered.origins.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const QString piece = text.mid(at, width).toLower();
        lowered.text += piece;
        lowered.origins.insert(lowered.origins.size(), piece.size(), at);
        at += width;
    }
    return lowered;
}

} // namespace

QString SearchPreview::excerpt(const QString &source, const QStringList &tokens)
{
    const QString text = source.simplified();
    if (text.isEmpty()) {
        return QString();
    }
    const LoweredText lowered = lowerWithOrigins(text);
    qsizetype first = -1;
    for (const QString &token : tokens) {
        const qsizetype found = lowered.text.indexOf(token);
        const qsizetype at = found < 0 ? -1 : lowered.origins.at(found);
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
