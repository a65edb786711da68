/*
 * Checks link previews end to end against a local TLS endpoint that answers for the outside
 * services. The setup starts the endpoint once and fills a table of host names that takes the
 * place of name lookup. Each table row then serves at most one page, builds a new resolver,
 * resolves its link twice and compares the preview and the number of requests received. That
 * number separates a link turned away before any request from one whose answer was read and gave
 * nothing. A last test has two callers ask for the same link at once.
 */
#include "media/RemoteLinkPreviewResolver.h"
#include "net/PublicAddressCheck.h"
#include "EndpointPages.h"
#include "server/MediaEndpoint.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

using devserver::MediaEndpoint;
using EndpointPages::page;
using Preview = std::optional<RemoteLinkPreview>;

// The table below has a Preview column, and addColumn and QFETCH handle only types known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Preview)

char *toString(const Preview &preview)
{
    // An absent preview prints none, while a present one without fields prints {-, -, -, -}, so a
    // failed comparison tells the two apart. QCOMPARE frees the text with delete[], which is why
    // it has to come from qstrdup.
    if (!preview) {
        return qstrdup("none");
    }
    // The quotes keep an empty string, printed as "", distinct from a missing one, printed as a
    // dash.
    const auto text = [](const std::optional<QString> &value) { return value ? '"' + *value + '"' : QStringLiteral("-"); };
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(text(preview->title), text(preview->description), text(preview->siteName),
                            text(preview->thumbnailUrl))
                       .toUtf8()
                       .constData());
}

namespace {

// Lets a row write "" for a field that must be missing. A resolver that returned a present but
// empty string would therefore fail the comparison.
std::optional<QString> opt(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestRemoteLinkPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the data function, which needs the port for its links. If a check
    // fails here, none of the tests run.
    void initTestCase()
    {
        _endpoint = std::make_unique<MediaEndpoint>([](const QString &) { return true; });
        QVERIFY(_endpoint->listenTls() != 0);
        _hosts = LinkServiceHosts::forTests();
        // The port is known only once the endpoint listens. The links in the rows and the
        // addresses the resolver builds both take it from here, so they agree.
        _hosts.port = _endpoint->port();
        // These names lead to loopback and so to the endpoint. A name left out of the table
        // resolves to an empty address list.
        for (const QString &host : {_hosts.youTubeMain, _hosts.youTubeShort, _hosts.youTubeWww, _hosts.youTubeThumbnail,
                                    _hosts.soundCloudMain, _hosts.kinopoisk, _hosts.vkMain, _hosts.vkVideo,
                                    _hosts.vkMobileVideo, QStringLiteral("sun1-2.") + _hosts.vkImageServers,
                                    QStringLiteral("news.talvo.test"), QStringLiteral("www.") + _hosts.kinopoisk,
                                    QStringLiteral("on.") + _hosts.soundCloudMain}) {
            _names.insert(host, {QHostAddress::LocalHost});
        }
        // One permitted address next to a private one: the host must be refused as a whole, not
        // reached through the permitted address.
        _names.insert(QStringLiteral("mixed.") + _hosts.youTubeMain,
                      {QHostAddress::LocalHost, QHostAddress(QStringLiteral("192.168.1.1"))});
        // The next three hide a private IPv4 address inside an IPv6 one. This is the mapped form
        // of 10.0.0.1.
        _names.insert(QStringLiteral("mapped.") + _hosts.youTubeMain, {QHostAddress(QStringLiteral("::ffff:10.0.0.1"))});
        _names.insert(QStringLiteral("nat64.") + _hosts.youTubeMain, {QHostAddress(QStringLiteral("64:ff9b::a00:1"))});
        // In a 6to4 address the IPv4 part follows 2002, so c0a8:0101 is 192.168.1.1.
        _names.insert(QStringLiteral("sixtofour.") + _hosts.youTubeMain,
                      {QHostAddress(QStringLiteral("2002:c0a8:101::1"))});
        _names.insert(QStringLiteral("intranet.talvo.test"), {QHostAddress(QStringLiteral("10.0.0.7"))});
    }

    // An empty servedPath means that the row serves nothing. The requests column holds the total
    // after both resolves, so 1 also says that the second one sent nothing.
    void looksUpKnownServicesOnly_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("servedPath");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<int>("status");
        QTest::addColumn<Preview>("expected");
        QTest::addColumn<int>("requests");

        const QString yt = QStringLiteral("https://%1:%2").arg(_hosts.youTubeMain).arg(_hosts.port);
        const QString thumbs = QStringLiteral("https://%1:%2/vi/").arg(_hosts.youTubeThumbnail).arg(_hosts.port);
        const QString news = QStringLiteral("https://news.talvo.test:%1").arg(_hosts.port);
        const QString vk = QStringLiteral("https://%1:%2").arg(_hosts.vkMain).arg(_hosts.port);
        const auto preview = [](const QString &t, const QString &d, const QString &s, const QString &th) {
            return Preview(RemoteLinkPreview{opt(t), opt(d), opt(s), opt(th)});
        };

        // The spaces around the title are trimmed. The thumbnail is kept because its host resolves
        // to a permitted address, and the single request shows that the picture itself is not
        // fetched.
        QTest::newRow("youtube oembed") << yt + "/watch?v=abcdef1" << "/oembed"
                                        << QByteArray("{\"title\":\" Song \",\"author_name\":\"Band\",\"provider_name\":"
                                                      "\"YouTube\",\"thumbnail_url\":\"") + news.toUtf8() + "/t.jpg\"}"
                                        << 200 << preview("Song", "Band", "YouTube", news + "/t.jpg") << 1;
        // A blank provider name counts as missing and falls back to the service's own name. The
        // picture address is built from the id in the link, abcdef2.
        QTest::newRow("youtube without thumbnail gets one from its id")
            << yt + "/watch?v=abcdef2" << "/oembed" << QByteArray("{\"title\":\"Clip\",\"provider_name\":\"  \"}") << 200
            << preview("Clip", "", "YouTube", thumbs + "abcdef2/hqdefault.jpg") << 1;
        // An answer that is not an object does not spoil a YouTube preview, since the id still
        // gives a picture. Shorts use hq2.jpg instead of hqdefault.jpg.
        QTest::newRow("shorts thumbnail") << yt + "/shorts/abcdef3" << "/oembed" << QByteArray("[]") << 200
                                          << preview("", "", "YouTube", thumbs + "abcdef3/hq2.jpg") << 1;
        // The picture's host resolves to 10.0.0.7. Only that field is given up: the title stays
        // and the picture built from the id takes its place.
        QTest::newRow("oembed thumbnail on a private host is dropped")
            << yt + "/watch?v=abcdef4" << "/oembed"
            << QByteArray("{\"title\":\"T\",\"thumbnail_url\":\"https://intranet.talvo.test/x.jpg\"}") << 200
            << preview("T", "", "YouTube", thumbs + "abcdef4/hqdefault.jpg") << 1;
        // Unlike YouTube, this link leaves nothing to fall back on, so valid JSON of the wrong
        // kind gives no preview.
        QTest::newRow("soundcloud not an object")
            << QStringLiteral("https://on.%1:%2/x").arg(_hosts.soundCloudMain).arg(_hosts.port) << "/oembed"
            << QByteArray("\"text\"") << 200 << Preview() << 1;
        // The body would give a title, so the missing preview comes from the status alone.
        QTest::newRow("soundcloud error status")
            << QStringLiteral("https://%1:%2/a/b").arg(_hosts.soundCloudMain).arg(_hosts.port) << "/oembed"
            << QByteArray("{\"title\":\"x\"}") << 500 << Preview() << 1;
        // Film id 435 in the path is enough for the whole preview, so the endpoint must see no
        // request.
        QTest::newRow("kinopoisk from the link alone")
            << QStringLiteral("https://www.%1:%2/film/435/").arg(_hosts.kinopoisk).arg(_hosts.port) << "" << QByteArray()
            << 200
            << preview("Kinopoisk", "", "Kinopoisk",
                       QStringLiteral("https://%1:%2/images/film_big/435.jpg").arg(_hosts.kinopoiskImages).arg(_hosts.port))
            << 0;
        QTest::newRow("kinopoisk without film id")
            << QStringLiteral("https://%1:%2/film/abc").arg(_hosts.kinopoisk).arg(_hosts.port) << "" << QByteArray()
            << 200 << Preview() << 0;
        // The embed page carries its title as unpadded base64url of the UTF-8 bytes, in the media
        // parameter of a link.
        const QByteArray title = QByteArray("Видео про кота").toBase64(QByteArray::Base64UrlEncoding |
                                                                           QByteArray::OmitTrailingEquals);
        // Stops after w= so that the row can append two widths. The \/ and &amp; escapes must both
        // be undone to get the expected address.
        const QByteArray thumb = "\"url\":\"https:\\/\\/sun1-2." + _hosts.vkImageServers.toUtf8() + ":"
                                 + QByteArray::number(_hosts.port) + "\\/a.jpg?type=video_thumb&amp;w=";
        // The page is asked for at /video_ext.php, not at the link's own path. Of the two
        // pictures, 320 and 800 wide, the wider one must win.
        QTest::newRow("vk embed page")
            << vk + "/video-12_34" << "/video_ext.php"
            << QByteArray("<a href=\"x?media=") + title + "&x=1\">" + thumb + "320\",\"width\":320,\"height\":240},{"
                   + thumb + "800\",\"width\":800,\"height\":600}"
            << 200
            << preview(QStringLiteral("Видео про кота"), "", "VK Video",
                       QStringLiteral("https://sun1-2.%1:%2/a.jpg?type=video_thumb&w=800")
                           .arg(_hosts.vkImageServers)
                           .arg(_hosts.port))
            << 1;
        // This path has no owner and video numbers, so the page itself is read. The entity is
        // decoded, tags are dropped and the line break with its spaces becomes one space, giving
        // "Owner name".
        QTest::newRow("vk page itself")
            << QStringLiteral("https://%1:%2/video/page1").arg(_hosts.vkVideo).arg(_hosts.port) << "/video/page1"
            << QByteArray("<h3 data-testid=\"video_page_title\">Cats &amp; <b>dogs</b></h3>"
                          "<div data-testid=\"video_page_owner\"><h4>  Owner\n name </h4></div>")
            << 200 << preview("Cats & dogs", "Owner name", "VK Video", "") << 1;
        // A count of 1 shows that the redirect to /elsewhere is not followed.
        QTest::newRow("vk page redirect: nothing, no mobile page")
            << QStringLiteral("https://%1:%2/video/page2").arg(_hosts.vkVideo).arg(_hosts.port) << "/video/page2"
            << QByteArray() << 302 << Preview() << 1;
        // Spaces fill the cap exactly, so the heading starts at the first byte past it. Reading
        // any further would turn up the title "Beyond".
        QByteArray big = QByteArray(RemoteLinkPreviewResolver::maxBodyBytes, ' ');
        big += "<h3 data-testid=\"video_page_title\">Beyond</h3>";
        QTest::newRow("vk page beyond the body cap")
            << QStringLiteral("https://%1:%2/video/page3").arg(_hosts.vkVideo).arg(_hosts.port) << "/video/page3" << big
            << 200 << Preview() << 1;
        // The host is reachable and the page exists, so only the list of known services keeps the
        // request from being sent.
        QTest::newRow("unknown site") << news + "/article" << "/article" << QByteArray("<h1>x</h1>") << 200 << Preview()
                                      << 0;
        // Each of these hosts has a private address in the table above. The served title would
        // show up in the preview if a request got through.
        for (const char *prefix : {"mixed", "mapped", "nat64", "sixtofour"}) {
            QTest::newRow(prefix) << QStringLiteral("https://%1.%2:%3/watch?v=abcdef9")
                                         .arg(QString::fromLatin1(prefix), _hosts.youTubeMain)
                                         .arg(_hosts.port)
                                  << "/oembed" << QByteArray("{\"title\":\"x\"}") << 200 << Preview() << 0;
        }
        QTest::newRow("localhost") << QStringLiteral("https://localhost:%1/watch?v=abcdef9").arg(_hosts.port) << "/oembed"
                                   << QByteArray("{\"title\":\"x\"}") << 200 << Preview() << 0;
    }
    void looksUpKnownServicesOnly()
    {
        QFETCH(QString, link);
        QFETCH(QString, servedPath);
        QFETCH(QByteArray, served);
        QFETCH(int, status);
        QFETCH(Preview, expected);
        QFETCH(int, requests);
        if (!servedPath.isEmpty()) {
            // Pages other than /oembed are served as HTML, as the VK rows need.
            auto answer = page(served, servedPath == QLatin1String("/oembed") ? "application/json" : "text/html", status);
            if (status == 302) {
                answer.headers.append(std::make_pair(QByteArray("Location"), QByteArray("/elsewhere")));
            }
            _endpoint->servePage(servedPath, answer);
        }
        // A new resolver for every row, because answers are kept for as long as the resolver
        // lives.
        auto resolver = _resolver();
        // The endpoint counts over the whole run, so only the difference belongs to this row.
        const int before = _endpoint->requestCount();
        QCOMPARE(TestAsync::run(resolver.resolve(link)), expected);
        QCOMPARE(_endpoint->requestCount() - before, requests);
        // Kept for the run, also when nothing was found.
        QCOMPARE(TestAsync::run(resolver.resolve(link)), expected);
        QCOMPARE(_endpoint->requestCount() - before, requests);
    }

    void twoCardsShareOneLookup()
    {
        _endpoint->servePage(QStringLiteral("/oembed"), page("{\"title\":\"Once\"}", "application/json"));
        auto resolver = _resolver();
        const QString link = QStringLiteral("https://%1:%2/watch?v=shared1").arg(_hosts.youTubeMain).arg(_hosts.port);
        // Both calls are made before either is awaited, so the second arrives while the first is
        // still under way and has to join it. A count of 1 proves that it did.
        auto first = resolver.resolve(link);
        auto second = resolver.resolve(link);
        QCOMPARE(TestAsync::run(std::move(first))->title, std::optional<QString>(QStringLiteral("Once")));
        QCOMPARE(TestAsync::run(std::move(second))->title, std::optional<QString>(QStringLiteral("Once")));
        QCOMPARE(resolver.lookups(), 1);
    }

private:
    // The lookup reads _names when a host is checked and captures this object, so the resolver
    // must not outlive the test.
    RemoteLinkPreviewResolver _resolver()
    {
        // Loopback stands in for the public internet; everything else follows the real rule.
        LinkTargetCheck check(
            [this](const QString &host) -> QCoro::Task<QList<QHostAddress>> { co_return _names.value(host); },
            [](const QHostAddress &address) {
                return address.isLoopback() || PublicAddressCheck::isPublicInternetAddress(address);
            },
            RemoteLinkPreviewResolver::timeout);
        return RemoteLinkPreviewResolver(GuardedWebFetch(check, TestTls::clientConfiguration()), _hosts);
    }

    std::unique_ptr<MediaEndpoint> _endpoint;
    LinkServiceHosts _hosts;
    QHash<QString, QList<QHostAddress>> _names;
};

TALVO_TEST_GUILESS_MAIN(TestRemoteLinkPreview)
#include "tst_remotelinkpreview.moc"
