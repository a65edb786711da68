#include "media/LinkPreviewParser.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Every step below moves forward through the page, so a page costs time in proportion to its
// length, however it is built: a backtracking expression took minutes on pages made for it.

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// The first tag opening (such as "<meta") at or after `from`, in any case. Looking for "<" alone
// first is several times faster than a case-blind search for the whole opening.
qsizetype findOpening(QStringView page, QLatin1StringView opening, qsizetype from)
{
    for (qsizetype at = page.indexOf(u'<', from); at >= 0; at = page.indexOf(u'<', at + 1)) {
        if (page.sliced(at).startsWith(opening, Qt::CaseInsensitive)) {
            return at;
        }
    }
    return -1;
}

// Where the quoted value after `name =` begins, when `at` (just past the name) is followed by
// blanks, "=", blanks and a quote of either kind; -1 otherwise.
qsizetype quotedValueStart(QStringView tag, qsizetype at)
{
    at = skipBlanks(tag, at);
    if (at >= tag.size() || tag[at] != u'=') {
        return -1;
    }
    at = skipBlanks(tag, at + 1);
    if (at >= tag.size() || !isQuote(tag[at])) {
        return -1;
    }
    return at + 1;
}

struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
};

// `name = "value"` at `at`, the value taken literally; either quote may close what either opened.
std::optional<Span> attributeAt(QStringView tag, qsizetype at, QStringView name, QStringView value)
{
    const qsizetype valueStart = quotedValueStart(tag, at + name.size());
    const qsizetype valueEnd = valueStart + value.size();
    if (valueStart < 0 || valueEnd >= tag.size() || !isQuote(tag[valueEnd])
        || tag.sliced(valueStart, value.size()).compare(value, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return Span{at, valueEnd + 1};
}

struct ContentAttribute
{
    Span span;
    QStringView value;
};

const QString contentName = QStringLiteral("content");

// `content = "text"` at `at`: the text runs to the next quote of either kind and is not empty.
std::optional<ContentAttribute> contentAt(QStringView tag, qsizetype at)
{
    const qsizetype valueStart = quotedValueStart(tag, at + contentName.size());
    if (valueStart < 0) {
        return std::nullopt;
    }
    qsizetype valueEnd = valueStart;
    while (valueEnd < tag.size() && !isQuote(tag[valueEnd])) {
        ++valueEnd;
    }
    if (valueEnd == valueStart || valueEnd == tag.size()) {
        return std::nullopt;
    }
    return ContentAttribute{{at, valueEnd + 1}, tag.sliced(valueStart, valueEnd - valueStart)};
}

// Calls found(span) for each place in the tag, from `from` on, where the attribute matches.
template<typename Found>
void forEachAttribute(QStringView tag, qsizetype from, QStringView name, QStringView value, Found found)
{
    for (qsizetype at = tag.indexOf(name, from, Qt::CaseInsensitive); at >= 0;
         at = tag.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        if (const auto span = attributeAt(tag, at, name, value)) {
            if (!found(*span)) {
                return;
            }
        }
    }
}

// Calls found(content) for each content attribute of the tag that starts at `from` or later.
template<typename Found>
void forEachContent(QStringView tag, qsizetype from, Found found)
{
    for (qsizetype at = tag.indexOf(contentName, from, Qt::CaseInsensitive); at >= 0;
         at = tag.indexOf(contentName, at + 1, Qt::CaseInsensitive)) {
        if (const auto content = contentAt(tag, at)) {
            if (!found(*content)) {
                return;
            }
        }
    }
}

// The content of a tag that names the attribute first: the last content after the first matching
// attribute, which is what a greedy regular expression over the tag would take.
std::optional<QStringView> contentAfterAttribute(QStringView tag, QStringView name, QStringView value)
{
    std::optional<qsizetype> attributeEnd;
    forEachAttribute(tag, 0, name, value, [&](Span span) {
        attributeEnd = span.end;
        return false;
    });
    if (!attributeEnd) {
        return std::nullopt;
    }
    std::optional<QStringView> content;
    forEachContent(tag, *attributeEnd, [&](const ContentAttribute &found) {
        content = found.value;
        return true;
    });
    return content;
}

// The content of a tag that gives it before the attribute: the last content that ends before
// the last matching attribute starts.
std::optional<QStringView> contentBeforeAttribute(QStringView tag, QStringView name, QStringView value)
{
    std::optional<qsizetype> attributeStart;
    forEachAttribute(tag, 0, name, value, [&](Span span) {
        attributeStart = span.start;
        return true;
    });
    if (!attributeStart) {
        return std::nullopt;
    }
    std::optional<QStringView> content;
    forEachContent(tag, 0, [&](const ContentAttribute &found) {
        if (found.span.start >= *attributeStart) {
            return false;
        }
        if (found.span.end <= *attributeStart) {
            content = found.value;
        }
        return true;
    });
    return content;
}

// The end of a tag that starts at `from`: its first ">" outside a quoted attribute value, so
// that a ">" inside a content stays part of it; -1 when the page ends first.
qsizetype quotedTagEnd(QStringView page, qsizetype from)
{
    QChar openQuote;
    bool afterEquals = false;
    for (qsizetype at = from; at < page.size(); ++at) {
        const QChar c = page[at];
        if (!openQuote.isNull()) {
            if (c == openQuote) {
                openQuote = QChar();
            }
        } else if (c == u'>') {
            return at;
        } else if (isQuote(c) && afterEquals) {
            openQuote = c;
            afterEquals = false;
        } else if (c == u'=') {
            afterEquals = true;
        } else if (!isBlank(c)) {
            afterEquals = false;
        }
    }
    return -1;
}

// The page's <meta> tags, each from "<meta" up to its closing ">", found in one pass.
class MetaTags
{
public:
    explicit MetaTags(QStringView page)
    {
        const QLatin1StringView opening("<meta");
        // Once a quote is found open to the end of the page, quotes are no longer trusted to
        // hide a ">": the tag then ends at its first ">", and so do all later ones.
        bool quotesTrusted = true;
        for (qsizetype start = findOpening(page, opening, 0); start >= 0;) {
            const qsizetype from = start + opening.size();
            qsizetype end = quotesTrusted ? quotedTagEnd(page, from) : -1;
            if (end < 0) {
                quotesTrusted = false;
                end = page.indexOf(u'>', from);
            }
            if (end < 0) {
                break;
            }
            _tags.append(page.sliced(start, end - start));
            start = findOpening(page, opening, end + 1);
        }
    }

    // The first tag read as attribute-then-content, else the first read as content-then-attribute.
    std::optional<QString> content(const QString &name, const QString &value) const
    {
        for (const QStringView tag : _tags) {
            if (const auto found = contentAfterAttribute(tag, name, value)) {
                return LinkPreviewParser::decodeHtmlEntities(found->toString());
            }
        }
        for (const QStringView tag : _tags) {
            if (const auto found = contentBeforeAttribute(tag, name, value)) {
                return LinkPreviewParser::decodeHtmlEntities(found->toString());
            }
        }
        return std::nullopt;
    }

private:
    QList<QStringView> _tags;
};

} // namespace

std::optional<LinkPreviewSnapshot> LinkPreviewParser::parse(const QString &url, const QString &page)
{
    const QString property = QStringLiteral("property");
    const QString name = QStringLiteral("name");
    const MetaTags tags(page);

    auto title = tags.content(property, QStringLiteral("og:title"));
    if (!title) {
        title = tags.content(name, QStringLiteral("twitter:title"));
    }
    if (!title) {
        title = extractTitleTag(page);
    }
    auto description = tags.content(property, QStringLiteral("og:description"));
    if (!description) {
        description = tags.content(name, QStringLiteral("twitter:description"));
    }
    if (!description) {
        description = tags.content(name, QStringLiteral("description"));
    }
    auto siteName = tags.content(property, QStringLiteral("og:site_name"));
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
    return MetaTags(page).content(attribute, value);
}

std::optional<QString> LinkPreviewParser::extractTitleTag(const QString &page)
{
    // The first "<title", the first ">" after it and the first "</title>" after that: when these
    // are missing, no later "<title" can have them either.
    const qsizetype start = findOpening(page, QLatin1StringView("<title"), 0);
    const qsizetype open = start < 0 ? -1 : page.indexOf(QLatin1Char('>'), start);
    const qsizetype close = open < 0 ? -1 : findOpening(page, QLatin1StringView("</title>"), open + 1);
    if (close < 0) {
        return std::nullopt;
    }
    return decodeHtmlEntities(page.sliced(open + 1, close - open - 1));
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
