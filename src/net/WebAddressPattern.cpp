#include "net/WebAddressPattern.h"

const QRegularExpression &WebAddressPattern::regex()
{
    // The word boundary and the blanks follow the usual script-language rules: ASCII word
    // characters, and every Unicode space (a no-break space ends a link too).
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_])https?://"
                       "[^\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                       "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}<>\"'`]+"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<QString> WebAddressPattern::firstHttpUrl(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = regex().match(*text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return trimTrailingUrlPunctuation(match.captured(0));
}

QString WebAddressPattern::trimTrailingUrlPunctuation(const QString &url)
{
    static const QString closing = QStringLiteral(").,!?:;'\"]");
    qsizetype end = url.size();
    while (end > 0 && closing.contains(url.at(end - 1))) {
        --end;
    }
    return url.left(end);
}
