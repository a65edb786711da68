/*
 * Checks the functions that pull ids, titles and picture addresses out of links, HTML pages and
 * JSON answers. Each test feeds literal text straight to one or a few of them, so nothing here
 * needs a network, an event loop or state from another test. Unusable input must come back as a
 * missing value, not as an empty string or an error. Many inputs pair something to accept with a
 * near miss, which marks the limits of each pattern.
 */
#include "media/VideoPageText.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

// A dash in a table row stands for a missing id, which keeps it apart from an empty one.
std::optional<QString> cell(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestVideoPageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void htmlIsDecodedInOrderAndStripped()
    {
        // Order matters: &amp;lt; first becomes &lt; and then <, so the ampersand has to be
        // decoded before the other entities.
        QCOMPARE(VideoPageText::decodeHtml(QStringLiteral("a &amp;lt; b&nbsp;&#39;c&#39; &quot;d&quot;")),
                 std::optional<QString>(QStringLiteral("a < b 'c' \"d\"")));
        QCOMPARE(VideoPageText::decodeHtml(QString()), std::nullopt);
        // Removing the tags leaves line breaks and spaces between the words. They shrink to one
        // space, and both ends are trimmed.
        QCOMPARE(VideoPageText::stripHtml(QStringLiteral(" <b>Cats</b>\n\n and <i>dogs</i> ")),
                 std::optional<QString>(QStringLiteral("Cats and dogs")));
        // Once the tags are gone only a space remains, and that counts as no text.
        QCOMPARE(VideoPageText::stripHtml(QStringLiteral("<br> <hr>")), std::nullopt);
    }

    void youTubeIds_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shortLink");
        QTest::addColumn<QString>("id");
        QTest::newRow("watch") << "https://youtube.com/watch?v=dQw4w9WgXcQ&t=1" << false << "dQw4w9WgXcQ";
        // On the short host the id is the path itself, so the caller passes a flag to say which
        // form to expect.
        QTest::newRow("short link") << "https://youtu.be/dQw4w9WgXcQ?si=x" << true << "dQw4w9WgXcQ";
        QTest::newRow("shorts") << "https://youtube.com/shorts/abc_DEF-1" << false << "abc_DEF-1";
        QTest::newRow("embed") << "https://youtube.com/embed/abcdef" << false << "abcdef";
        // Five characters are refused while the six of the embed row pass, so six is the shortest
        // id accepted.
        QTest::newRow("too short") << "https://youtube.com/watch?v=abcde" << false << "-";
        QTest::newRow("bad character") << "https://youtube.com/watch?v=abc$def" << false << "-";
        QTest::newRow("channel page") << "https://youtube.com/@someone" << false << "-";
    }
    void youTubeIds()
    {
        QFETCH(QString, url);
        QFETCH(bool, shortLink);
        QFETCH(QString, id);
        QCOMPARE(VideoPageText::youTubeVideoId(QUrl(url), shortLink), cell(id));
    }

    void kinopoiskFilmIds_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        QTest::newRow("film") << "https://www.kinopoisk.ru/film/435/" << "435";
        // The path matches in any letter case, and whatever follows the number is ignored.
        QTest::newRow("any case") << "https://kinopoisk.ru/FILM/42/watch" << "42";
        QTest::newRow("series path") << "https://kinopoisk.ru/series/77/" << "-";
        QTest::newRow("not digits") << "https://kinopoisk.ru/film/abc/" << "-";
    }
    void kinopoiskFilmIds()
    {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QCOMPARE(VideoPageText::kinopoiskFilmId(QUrl(url)), cell(id));
    }

    void vkVideoPaths()
    {
        // The minus belongs to the owner id and must survive. The prefix matches in capitals too.
        const auto ids = VideoPageText::vkVideoIds(QStringLiteral("/VIDEO-123_456"));
        QVERIFY(ids);
        QCOMPARE(ids->ownerId, QStringLiteral("-123"));
        QCOMPARE(ids->videoId, QStringLiteral("456"));
        QVERIFY(VideoPageText::vkVideoIds(QStringLiteral("/video123_456")));
        // The whole path has to match: an extra segment rules it out even though both numbers are
        // there.
        QVERIFY(!VideoPageText::vkVideoIds(QStringLiteral("/video-123_456/extra")));
        QVERIFY(!VideoPageText::vkVideoIds(QStringLiteral("/video/abc")));
    }

    void vkEmbedPageGivesTitleAndWidestThumbnail()
    {
        const QByteArray title = QByteArray("Видео").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // Five candidates, of which c must win. Of b and c, both 800 wide, the later one is taken,
        // and a is only 320. The wider two do not qualify: d is not of type video_thumb, and e has
        // plain slashes where the pattern expects escaped ones.
        const QString html = QStringLiteral("x media=") + QString::fromLatin1(title)
                             + QStringLiteral("&y "
                                              "\"url\":\"https:\\/\\/img\\/a?type=video_thumb&amp;s=1\",\"width\":320,\"height\":1 "
                                              "\"url\":\"https:\\/\\/img\\/b?type=video_thumb\",\"width\":800,\"height\":1 "
                                              "\"url\":\"https:\\/\\/img\\/c?type=video_thumb\",\"width\":800,\"height\":1 "
                                              "\"url\":\"https:\\/\\/img\\/d?type=other\",\"width\":9999,\"height\":1 "
                                              "\"url\":\"https://img/e?type=video_thumb\",\"width\":5000,\"height\":1");
        QCOMPARE(VideoPageText::vkEmbedTitle(html), std::optional<QString>(QStringLiteral("Видео")));
        QCOMPARE(VideoPageText::vkEmbedThumbnail(html), std::optional<QString>(QStringLiteral("https://img/c?type=video_thumb")));
        QCOMPARE(VideoPageText::vkEmbedTitle(QStringLiteral("no marker")), std::nullopt);
    }

    void vkPagesGiveTitleOwnerAndPictures()
    {
        // Other attributes stand before the markers and the owner's heading sits inside a link, so
        // matching must not depend on a fixed layout. The entity in the picture address is decoded
        // as well.
        const auto page = VideoPageText::vkVideoPage(QStringLiteral(
            "<h3 class=x data-testid=\"video_page_title\">A &amp; <b>B</b></h3>"
            "<div data-testid=\"video_page_owner\"><a><h4 class=o>Owner</h4></a></div>"
            "<div class=\"VideoPageHeader__topBlock\"><img alt=\"\" src=\"https://p/x.jpg?a=1&amp;b=2\"></div>"));
        QCOMPARE(page.title, std::optional<QString>(QStringLiteral("A & B")));
        QCOMPARE(page.owner, std::optional<QString>(QStringLiteral("Owner")));
        QCOMPARE(page.picture, std::optional<QString>(QStringLiteral("https://p/x.jpg?a=1&b=2")));

        // The first address is on the right host but is a style sheet, so it must be passed over.
        // The picture has single quotes and an extension in capitals, and both must be accepted.
        const QString mobile = QStringLiteral(
            "<a href=\"https://sun9-1.userapi.com/style.css\"><img src='https://sun9-1.userapi.com/i/p.WEBP?x=1&amp;y=2'>");
        QCOMPARE(VideoPageText::vkMobileThumbnail(mobile, QStringLiteral("userapi.com")),
                 std::optional<QString>(QStringLiteral("https://sun9-1.userapi.com/i/p.WEBP?x=1&y=2")));
        // The same page gives nothing when its pictures are not on the host asked for.
        QCOMPARE(VideoPageText::vkMobileThumbnail(mobile, QStringLiteral("other.com")), std::nullopt);
    }

    void oEmbedNeedsAStrictUtf8Object()
    {
        QVERIFY(!VideoPageText::oEmbed("[1]"));
        // The byte 0xff never occurs in UTF-8, so the whole answer is refused instead of being
        // read with a replacement character.
        QVERIFY(!VideoPageText::oEmbed("{\"title\":\"\xff\"}"));
        // Fields are judged one by one: " T " is trimmed, a blank author counts as missing, and so
        // does a provider given as the number 3. None of this discards the rest of the answer.
        const auto answer = VideoPageText::oEmbed("{\"title\":\" T \",\"author_name\":\" \",\"provider_name\":3}");
        QVERIFY(answer);
        QCOMPARE(answer->title, std::optional<QString>(QStringLiteral("T")));
        QCOMPARE(answer->authorName, std::nullopt);
        QCOMPARE(answer->providerName, std::nullopt);
    }
};

TALVO_TEST_GUILESS_MAIN(TestVideoPageText)
#include "tst_videopagetext.moc"
