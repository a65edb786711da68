#include "media/LinkPreviewParser.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString quote = QStringLiteral("[\"']");
const QString contentPart = QStringLiteral("content\\s*=\\s*[\"']([^\"']+)[\"']");

QString attributePart(const QString &attribute, const QString &value)
{
    return QRegularExpression::escape(attribute) + QStringLiteral("\\s*=\\s*") + quote
           + QRegularExpression::escape(value) + quote;
}

std::optional<QString> firstCapture(const QString &pattern, const QString &page,
                                    QRegularExpression::PatternOptions extra = QRegularExpression::NoPatternOption)
{
    const QRegularExpression regex(pattern, QRegularExpression::CaseInsensitiveOption | extra);
    const QRegularExpressionMatch match = regex.match(page);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return LinkPreviewParser::decodeHtmlEntities(match.captured(1));
}

} // namespace

std::optional<LinkPreviewSnapshot> LinkPreviewParser::parse(const QString &url, const QString &page)
{
    const QString property = QStringLiteral("property");
    const QString name = QStringLiteral("name");

    auto title = extractMetaContent(page, property, QStringLiteral("og:title"));
    if (!title) {
        title = extractMetaContent(page, name, QStringLiteral("twitter:title"));
    }
    if (!title) {
        title = extractTitleTag(page);
    }
    auto description = extractMetaContent(page, property, QStringLiteral("og:description"));
    if (!description) {
        description = extractMetaContent(page, name, QStringLiteral("twitter:description"));
    }
    if (!description) {
        description = extractMetaContent(page, name, QStringLiteral("description"));
    }
    auto siteName = extractMetaContent(page, property, QStringLiteral("og:site_name"));
    if (!siteName) {
        siteName = humanizeHostname(url);
    }

    LinkPreviewSnapshot snapshot{url, normalizePreviewText(title, maxTitleLength),
                                 normalizePreviewText(description, maxDescriptionLength),
                                 normalizePreviewText(siteName, maxSiteNameLength)};
    if (!snapshot.hasRenderableContent()) {
        return std::nullopt;
    }
    return snapshot;
}

std::optional<QString> LinkPreviewParser::extractMetaContent(const QString &page, const QString &attribute,
                                                             const QString &value)
{
    const QString attributeFirst = QStringLiteral("<meta[^>]*") + attributePart(attribute, value)
                                   + QStringLiteral("[^>]*") + contentPart + QStringLiteral("[^>]*>");
    if (auto content = firstCapture(attributeFirst, page)) {
        return content;
    }
    const QString contentFirst = QStringLiteral("<meta[^>]*") + contentPart + QStringLiteral("[^>]*")
                                 + attributePart(attribute, value) + QStringLiteral("[^>]*>");
    return firstCapture(contentFirst, page);
}

std::optional<QString> LinkPreviewParser::extractTitleTag(const QString &page)
{
    return firstCapture(QStringLiteral("<title[^>]*>(.*?)</title>"), page,
                        QRegularExpression::DotMatchesEverythingOption);
}

QString LinkPreviewParser::decodeHtmlEntities(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return out;
}

std::optional<QString> LinkPreviewParser::normalizePreviewText(const std::optional<QString> &text, int maxLength)
{
    if (!text) {
        return std::nullopt;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = QString(*text).replace(blanks, QStringLiteral(" ")).trimmed();
    if (out.isEmpty()) {
        return std::nullopt;
    }
    if (out.size() > maxLength) {
        out = out.left(maxLength - 1);
        while (!out.isEmpty() && out.back().isSpace()) {
            out.chop(1);
        }
        out += QChar(0x2026);
    }
    return out;
}

std::optional<QString> LinkPreviewParser::humanizeHostname(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    QString host = parsed.host().trimmed().toLower();
    if (host.startsWith(QLatin1String("www."))) {
        host.remove(0, 4);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return host;
}
