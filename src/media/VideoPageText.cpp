#include "media/VideoPageText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

bool isIdCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

std::optional<QString> validVideoId(const QString &candidate)
{
    const QString id = candidate.trimmed();
    if (id.size() < 6 || !std::all_of(id.cbegin(), id.cend(), isIdCharacter)) {
        return std::nullopt;
    }
    return id;
}

QStringList segments(const QUrl &url)
{
    return url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<QString> nonBlank(const QJsonValue &value)
{
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value.toString().trimmed();
}

} // namespace

std::optional<QString> VideoPageText::decodeHtml(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    QString decoded = *text;
    decoded.replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return decoded;
}

std::optional<QString> VideoPageText::stripHtml(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString stripped = *text;
    stripped.replace(tag, QStringLiteral(" ")).replace(blanks, QStringLiteral(" "));
    stripped = stripped.trimmed();
    return stripped.isEmpty() ? std::nullopt : std::optional<QString>(stripped);
}

std::optional<QString> VideoPageText::youTubeVideoId(const QUrl &url, bool shortLinkHost)
{
    const QStringList parts = segments(url);
    if (shortLinkHost) {
        return parts.isEmpty() ? std::nullopt : validVideoId(parts.first());
    }
    const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    if (!v.trimmed().isEmpty()) {
        return validVideoId(v);
    }
    if (parts.size() >= 2 && (parts.first() == QLatin1String("shorts") || parts.first() == QLatin1String("embed"))) {
        return validVideoId(parts.at(1));
    }
    return std::nullopt;
}

std::optional<QString> VideoPageText::kinopoiskFilmId(const QUrl &url)
{
    const QStringList parts = segments(url);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i).compare(QLatin1String("film"), Qt::CaseInsensitive) == 0) {
            const QString id = parts.at(i + 1).trimmed();
            if (!id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c.isDigit(); })) {
                return id;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<VideoPageText::VkVideoIds> VideoPageText::vkVideoIds(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/video(-?\\d+)_(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return VkVideoIds{match.captured(1), match.captured(2)};
}

std::optional<QString> VideoPageText::vkEmbedTitle(const QString &html)
{
    static const QRegularExpression media(QStringLiteral("media=([A-Za-z0-9_-]+)"));
    const auto match = media.match(html);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(match.captured(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QString title = QString::fromUtf8(*decoded).trimmed();
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

std::optional<QString> VideoPageText::vkEmbedThumbnail(const QString &html)
{
    static const QRegularExpression fragment(
        QStringLiteral("\"url\":\"(https:[^\"]*)\",\"width\":([^,}]*),\"height\":[0-9]+"));
    std::optional<QString> best;
    qint64 bestWidth = -1;
    auto matches = fragment.globalMatch(html);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString link = match.captured(1);
        if (!link.contains(QLatin1String("type=video_thumb")) || !link.contains(QLatin1String("\\/"))) {
            continue;
        }
        bool ok = false;
        qint64 width = match.captured(2).trimmed().toLongLong(&ok);
        if (!ok) {
            width = 0;
        }
        if (width >= bestWidth) {
            bestWidth = width;
            best = link;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    best->replace(QLatin1String("\\/"), QLatin1String("/"));
    return decodeHtml(best);
}

VideoPageText::VkPage VideoPageText::vkVideoPage(const QString &html)
{
    VkPage page;
    static const QRegularExpression title(
        QStringLiteral("data-testid=\"video_page_title\"[^>]*>(.*?)</h3>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression owner(
        QStringLiteral("data-testid=\"video_page_owner\".*?<h4[^>]*>(.*?)</h4>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression picture(
        QStringLiteral("VideoPageHeader__topBlock.*?<img[^>]*?\\ssrc=\"([^\"]*)\""),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    if (const auto match = title.match(html); match.hasMatch()) {
        page.title = stripHtml(decodeHtml(match.captured(1)));
    }
    if (const auto match = owner.match(html); match.hasMatch()) {
        page.owner = stripHtml(decodeHtml(match.captured(1)));
    }
    if (const auto match = picture.match(html); match.hasMatch()) {
        page.picture = decodeHtml(match.captured(1));
    }
    return page;
}

std::optional<QString> VideoPageText::vkMobileThumbnail(const QString &html, const QString &imageDomain)
{
    const QRegularExpression link(QStringLiteral("https://sun[0-9a-z-]*\\.") + QRegularExpression::escape(imageDomain)
                                  + QStringLiteral("/[^\"'\\s<>]*"));
    auto matches = link.globalMatch(html);
    while (matches.hasNext()) {
        const QString candidate = matches.next().captured(0);
        const QString path = QUrl(candidate).path().toLower();
        if (path.contains(QLatin1String(".jpg")) || path.contains(QLatin1String(".jpeg"))
            || path.contains(QLatin1String(".png")) || path.contains(QLatin1String(".webp"))) {
            return decodeHtml(candidate);
        }
    }
    return std::nullopt;
}

std::optional<VideoPageText::OEmbed> VideoPageText::oEmbed(const QByteArray &body)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    return OEmbed{nonBlank(object.value(QStringLiteral("title"))), nonBlank(object.value(QStringLiteral("author_name"))),
                  nonBlank(object.value(QStringLiteral("provider_name"))),
                  nonBlank(object.value(QStringLiteral("thumbnail_url")))};
}
