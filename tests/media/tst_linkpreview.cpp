/*
 * Runs the link preview service against a local TLS endpoint and also tests its parts on their
 * own: the page parser, the rule for public addresses and the search for the first link in a text.
 * A text goes in, its first link is resolved through a host table held by the test, the addresses
 * are checked, the page is fetched and parsed, and a snapshot or nothing comes out. initTestCase
 * has to run first, since it opens the port that the addresses contain and registers the pages.
 * Endpoint, host table and counters are shared by the tests, so those count differences, while
 * services are made anew where needed and carry no cached results over.
 */
#include "media/LinkPreviewService.h"
#include "net/PublicAddressCheck.h"
#include "net/WebAddressPattern.h"
#include "EndpointPages.h"
#include "server/MediaEndpoint.h"
#include "media/LinkPreviewParser.h"
#include "media/LinkPreviewService.h"
#include "net/PublicAddressCheck.h"
#include "net/WebAddressPattern.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

using devserver::MediaEndpoint;
using EndpointPages::page;
using EndpointPages::redirectTo;

using namespace std::chrono_literals;
using Snapshot = std::optional<LinkPreviewSnapshot>;

// Lets the optional snapshot serve as a column type in the data tables, where QTest::addColumn and
// QFETCH need a registered metatype.
Q_DECLARE_METATYPE(Snapshot)

char *toString(const Snapshot &snapshot)
{
    // Qt Test calls this to describe both sides of a failed comparison and frees the result with
    // delete[]. It therefore has to come from qstrdup even for a fixed word.
    if (!snapshot) {
        return qstrdup("none");
    }
    // Present values are quoted and missing ones are not, so a title that reads none can be told
    // from no title at all.
    const auto text = [](const std::optional<QString> &value) { return value ? '"' + *value + '"' : QStringLiteral("none"); };
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(snapshot->url, text(snapshot->title), text(snapshot->description), text(snapshot->siteName))
                       .toUtf8()
                       .constData());
}

namespace {

QByteArray ogPage(const QByteArray &title)
{
    // The title is inserted as it is, so callers must pass text that needs no escaping. The
    // description holds an entity on purpose: the expected text is "About & more".
    return "<html><head><meta property=\"og:title\" content=\"" + title + "\">"
           "<meta property=\"og:description\" content=\"About &amp; more\">"
           "<meta property=\"og:site_name\" content=\"The Site\"></head></html>";
}

// The pattern repeated until the page holds the most a preview reads.
QByteArray repeatedToTheLimit(const QByteArray &pattern)
{
    QByteArray page;
    // Adds whole patterns only, so the result never exceeds the limit and may fall short of it by
    // less than one pattern. An empty pattern would loop forever.
    while (page.size() + pattern.size() <= LinkPreviewFetcher::maxBodyBytes) {
        page += pattern;
    }
    return page;
}

} // namespace

class TestLinkPreview : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase; its request count runs on through all the tests.
    std::unique_ptr<MediaEndpoint> _endpoint;
    // The addresses each host name resolves to. A name that is missing yields an empty list, which
    // is how an unknown host is played.
    QHash<QString, QList<QHostAddress>> _names;
    // Counts the lookups made by services from _service(), so a test can tell a repeated host
    // check from a repeated fetch.
    int _resolutions = 0;

    // Usable only once the endpoint is listening, as the port is part of the result.
    QString _origin(const QString &name = QStringLiteral("news.talvo.test")) const
    {
        return QStringLiteral("https://%1:%2").arg(name).arg(_endpoint->port());
    }

    LinkPreviewService _service()
    {
        // Loopback stands in for the public internet here; everything else follows the real rule.
        LinkTargetCheck check(
            [this](const QString &host) -> QCoro::Task<QList<QHostAddress>> {
                // Refers to members of the test object, so a service made here must not outlive
                // it. The table is read at the time of the lookup, and names added later still
                // count.
                ++_resolutions;
                co_return _names.value(host);
            },
            [](const QHostAddress &address) {
                return address.isLoopback() || PublicAddressCheck::isPublicInternetAddress(address);
            });
        return LinkPreviewService(check, TestTls::clientConfiguration());
    }

private Q_SLOTS:
    void initTestCase()
    {
        _endpoint = std::make_unique<MediaEndpoint>([](const QString &) { return true; });
        // A port of 0 means that listening failed. Everything below depends on the port, so the
        // origin is taken only after this.
        QVERIFY(_endpoint->listenTls() != 0);
        const QByteArray origin = _origin().toUtf8();
        _names.insert(QStringLiteral("news.talvo.test"), {QHostAddress::LocalHost});
        _names.insert(QStringLiteral("intranet.talvo.test"), {QHostAddress(QStringLiteral("10.0.0.7"))});
        // One address passes the check and one does not. The host must be refused as a whole, not
        // reached through the address that passes.
        _names.insert(QStringLiteral("mixed.talvo.test"),
                      {QHostAddress::LocalHost, QHostAddress(QStringLiteral("192.168.1.1"))});
        // Resolves to an address that is allowed here, so the refusal expected for this name has
        // to come from the TLS certificate.
        _names.insert(QStringLiteral("uncertified.example"), {QHostAddress::LocalHost});

        _endpoint->servePage(QStringLiteral("/og"), page(ogPage("Hello"), "text/html; charset=utf-8"));
        _endpoint->servePage(QStringLiteral("/twitter"), page("<meta name=\"twitter:title\" content=\"Tweet\">"
                              "<meta name=\"twitter:description\" content=\"Said\">", "text/html"));
        // The expected title is "Fish < Chips 'today'": &amp;lt; becomes &lt; and then <, and the
        // line break with the blanks after it shrinks to one space. The tag has capitals and an
        // attribute to show that neither hides it.
        _endpoint->servePage(QStringLiteral("/title"), page("<html><TITLE lang=en>Fish &amp;lt; Chips\n  &#39;today&#39;</TITLE>"
                              "<meta name=\"description\" content=\"Plain\"></html>", "application/xhtml+xml"));
        _endpoint->servePage(QStringLiteral("/content-first"), page("<meta content='Reversed' property=\"og:title\">", "text/html"));
        // The cut falls just behind the run of a's. The expected title is 178 letters plus the
        // ellipsis, so no blank may remain in front of it.
        _endpoint->servePage(QStringLiteral("/long"), page(ogPage(QByteArray(178, 'a') + "   " + QByteArray(40, 'b')), "text/html"));
        // This page and the next hold complete tags, so only the content type or the status can be
        // the reason for getting no preview.
        _endpoint->servePage(QStringLiteral("/plain"), page(ogPage("Text"), "text/plain"));
        _endpoint->servePage(QStringLiteral("/missing"), page(ogPage("Gone"), "text/html", 404));
        QByteArray big = "<meta property=\"og:title\" content=\"Big\">";
        // Pads to 10 bytes short of the limit, so the description tag starts inside the part that
        // is read and ends outside it. The title must survive and the description must not.
        big += QByteArray(LinkPreviewFetcher::maxBodyBytes - big.size() - 10, ' ');
        big += "<meta property=\"og:description\" content=\"Beyond the limit\">";
        // Fills up to exactly 1,000,000 bytes, so that the page goes on well after the cut.
        big += QByteArray(1'000'000 - big.size(), ' ');
        _endpoint->servePage(QStringLiteral("/big"), page(big, "text/html"));

        // Three redirects ending at /og: /r1 to /r2, /r2 to /r3, /r3 to /og. The second one gives
        // a full address and the others only a path, so both forms get resolved.
        for (int hop = 1; hop <= 3; ++hop) {
            const QByteArray next = hop < 3 ? "/r" + QByteArray::number(hop + 1) : "/og";
            _endpoint->servePage(QStringLiteral("/r%1").arg(hop), redirectTo(hop == 2 ? origin + next : next));
        }
        // The same chain with one redirect more, /s1 to /s4, which is one above what the service
        // follows.
        for (int hop = 1; hop <= 4; ++hop) {
            const QByteArray next = hop < 4 ? "/s" + QByteArray::number(hop + 1) : "/og";
            _endpoint->servePage(QStringLiteral("/s%1").arg(hop), redirectTo(next));
        }
        // Port and path are those of a page that works, so only the address behind the host name
        // can stop this redirect.
        _endpoint->servePage(QStringLiteral("/to-private"),
                             redirectTo("https://intranet.talvo.test:" + QByteArray::number(_endpoint->port()) + "/og"));
        // Adds a Location entry with an empty value to the 302 answer.
        _endpoint->servePage(QStringLiteral("/no-location"), redirectTo({}));
        // Each of the two targets would give a preview by itself, so getting none shows that
        // neither was picked.
        MediaEndpoint::Page twoLocations = redirectTo("/og");
        twoLocations.headers.append(std::make_pair(QByteArray("Location"), QByteArray("/twitter")));
        _endpoint->servePage(QStringLiteral("/two-locations"), twoLocations);
        _endpoint->servePage(QStringLiteral("/unclosed-meta"),
                             page(repeatedToTheLimit("<meta property='og:title' content='x' "), "text/html"));
        MediaEndpoint::Page chunked = page(ogPage("In pieces") + QByteArray(5000, ' '), "text/html");
        chunked.chunked = true;
        _endpoint->servePage(QStringLiteral("/chunked"), chunked);
    }

    void previewsPages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Snapshot>("expected");
        // The number of requests that reach the endpoint, redirects included. Zero means that the
        // service gave up, or was done, before asking for a page.
        QTest::addColumn<int>("requests");

        // Qt Test runs initTestCase before it asks for the data rows, so the port is already known
        // here.
        const QString o = _origin();
        // Builds the expected snapshot; a null pointer stands for a field the preview lacks.
        // Inside this function the name hides the page helper used for the endpoint.
        const auto page = [](const QString &url, const char *title, const char *description, const char *site) {
            const auto opt = [](const char *text) { return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt; };
            return Snapshot(LinkPreviewSnapshot{url, opt(title), opt(description), opt(site)});
        };
        QTest::newRow("open graph") << "see " + o + "/og)." << page(o + "/og", "Hello", "About & more", "The Site") << 1;
        // Without an og:site_name tag the host name takes the place of the site name.
        QTest::newRow("twitter tags, host as site")
            << o + "/twitter" << page(o + "/twitter", "Tweet", "Said", "news.talvo.test") << 1;
        QTest::newRow("title element")
            << o + "/title" << page(o + "/title", "Fish < Chips 'today'", "Plain", "news.talvo.test") << 1;
        QTest::newRow("content before property") << o + "/content-first"
                                                 << page(o + "/content-first", "Reversed", nullptr, "news.talvo.test") << 1;
        QTest::newRow("long title cut")
            << o + "/long" << page(o + "/long", QByteArray(QByteArray(178, 'a') + "\u2026").constData(), "About & more", "The Site") << 1;
        // The snapshot carries the final address, not the one in the text. Three redirects and the
        // page itself make four requests.
        QTest::newRow("three redirects followed") << o + "/r1" << page(o + "/og", "Hello", "About & more", "The Site") << 4;
        // /s1 to /s4 are each requested; the redirect in the fourth answer is not followed, so /og
        // is never reached.
        QTest::newRow("fourth redirect refused") << o + "/s1" << Snapshot() << 4;
        // The one request is for the redirect itself. Its target is refused before a request goes
        // out.
        QTest::newRow("redirect to a private address") << o + "/to-private" << Snapshot() << 1;
        QTest::newRow("redirect without location") << o + "/no-location" << Snapshot() << 1;
        QTest::newRow("two locations") << o + "/two-locations" << Snapshot() << 1;
        QTest::newRow("chunked page") << o + "/chunked" << page(o + "/chunked", "In pieces", "About & more", "The Site") << 1;
        // An HTML page with nothing to read still gives a preview with the host as site name,
        // unlike the pages refused below.
        QTest::newRow("meta tags never closed") << o + "/unclosed-meta"
                                                << page(o + "/unclosed-meta", nullptr, nullptr, "news.talvo.test") << 1;
        QTest::newRow("not html") << o + "/plain" << Snapshot() << 1;
        QTest::newRow("error status") << o + "/missing" << Snapshot() << 1;
        QTest::newRow("page cut at the body limit") << o + "/big" << page(o + "/big", "Big", nullptr, "news.talvo.test") << 1;
        QTest::newRow("fragment dropped") << o + "/og#part" << page(o + "/og", "Hello", "About & more", "The Site") << 1;
        // The scheme is recognised in capitals and comes out in lower case.
        QTest::newRow("upper-case scheme") << "HTTPS://news.talvo.test:" + QString::number(_endpoint->port()) + "/og"
                                           << page(o + "/og", "Hello", "About & more", "The Site") << 1;
        QTest::newRow("direct media link, no request")
            << "https://www.news.talvo.test/files/My%20Photo.PNG?size=2"
            << page("https://www.news.talvo.test/files/My%20Photo.PNG?size=2", "My Photo.PNG", nullptr, "news.talvo.test") << 0;
        QTest::newRow("host with one private address") << _origin(QStringLiteral("mixed.talvo.test")) + "/og" << Snapshot() << 0;
        QTest::newRow("unknown host") << _origin(QStringLiteral("nowhere.talvo.test")) + "/og" << Snapshot() << 0;
        // The connection fails during the TLS handshake, so the endpoint never sees a request.
        QTest::newRow("certificate not for the name")
            << _origin(QStringLiteral("uncertified.example")) + "/og" << Snapshot() << 0;
        QTest::newRow("localhost by name") << QStringLiteral("https://localhost:%1/og").arg(_endpoint->port()) << Snapshot() << 0;
        QTest::newRow("no link") << QStringLiteral("www.news.talvo.test/og") << Snapshot() << 0;
    }

    void previewsPages()
    {
        QFETCH(QString, text);
        QFETCH(Snapshot, expected);
        QFETCH(int, requests);
        // Needed by the direct media link, whose host is checked even though nothing is fetched
        // from it. The name also resolves for the row without a scheme, which leaves the missing
        // scheme as the reason for its empty result.
        _names.insert(QStringLiteral("www.news.talvo.test"), {QHostAddress::LocalHost});
        LinkPreviewService service = _service();
        // The endpoint counts over all rows and tests, so only the growth during this call is
        // compared.
        const int before = _endpoint->requestCount();

        const Snapshot result = TestAsync::run(service.resolveForText(text));

        QCOMPARE(result, expected);
        QCOMPARE(_endpoint->requestCount() - before, requests);
    }

    void parsesPages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("siteName");

        const QByteArray tags = "<meta name=\"description\" content=\"Plain\"><title>Heading</title>"
                                "<meta property=\"og:site_name\" content=\"Site\">";
        // Pages built to make a backtracking search take minutes; each must still give its answer.
        QTest::newRow("meta tags never closed")
            << repeatedToTheLimit("<meta property='og:title' content='x' ") << "" << "" << "example.org";
        QTest::newRow("meta tags without content never closed")
            << repeatedToTheLimit("<meta property='og:title' ") << "" << "" << "example.org";
        // One closing sign at the very end is enough to complete a tag, and the title is then
        // found.
        QTest::newRow("meta tags never closed, then closed once")
            << repeatedToTheLimit("<meta property='og:title' content='x' ") + ">" << "x" << "" << "example.org";
        QTest::newRow("title elements never closed") << repeatedToTheLimit("<title>a") << "" << "" << "example.org";
        QTest::newRow("title tags never ended") << repeatedToTheLimit("<title ") << "" << "" << "example.org";
        // The tags start where the filler ends, so together they exceed maxBodyBytes. Finding them
        // shows that the limit belongs to the fetcher and that the parser reads all it is given.
        QTest::newRow("tags after a long page")
            << repeatedToTheLimit("<p class=\"filler\">Some text of the page.</p>\n") + tags << "Heading" << "Plain"
            << "Site";

        QTest::newRow("upper case, blanks around the equals sign")
            << QByteArray("<META PROPERTY = 'OG:Title'\n CONTENT= \"Loud\">") << "Loud" << "" << "example.org";
        // A tag ends at the first greater-than sign outside quotes; stopping at the one in the
        // value would lose the content.
        QTest::newRow("greater-than sign inside the content")
            << QByteArray("<meta name=\"description\" content=\"Shop > Shoes\">") << "" << "Shop > Shoes"
            << "example.org";
        QTest::newRow("greater-than sign inside another attribute")
            << QByteArray("<meta data-note=\"1 > 0\" property=\"og:title\" content=\"Kept\">") << "Kept" << ""
            << "example.org";
        // Either kind of quote closes a value, whichever kind opened it, so "it's" is read as it.
        // The next row relies on the same rule.
        QTest::newRow("content ends at a quote of either kind")
            << QByteArray("<meta property=\"og:title\" content=\"it's\">") << "it" << "" << "example.org";
        QTest::newRow("mixed quotes around the value")
            << QByteArray("<meta property=\"og:title' content='Mixed\">") << "Mixed" << "" << "example.org";
        // The empty value does not settle the title; the search goes on and takes the next tag,
        // although that one has its attributes in the other order.
        QTest::newRow("empty content is no match")
            << QByteArray("<meta property=\"og:title\" content=\"\"><meta content=\"Later\" property=\"og:title\">")
            << "Later" << "" << "example.org";
        // Tags with the property first are searched through the whole page before those with the
        // content first, so the later tag wins here.
        QTest::newRow("attribute first wins over content first anywhere")
            << QByteArray("<meta content=\"Second\" property=\"og:title\"><meta property=\"og:title\" content=\"First\">")
            << "First" << "" << "example.org";
        QTest::newRow("unquoted values are not read")
            << QByteArray("<meta name=description content=Bare>") << "" << "" << "example.org";
        // The property of one tag must not be joined with the content of the next, or the page
        // would get the title Other.
        QTest::newRow("one tag's attribute and the next tag's content")
            << QByteArray("<meta property=\"og:title\"><meta content=\"Other\">") << "" << "" << "example.org";
        QTest::newRow("unterminated quote does not hide later tags")
            << QByteArray("<meta name=\"keywords\" content=\"a><meta property='og:title' content='After'>") << "After"
            << "" << "example.org";
        // Line breaks inside the title become blanks, those at its edges are trimmed, and the
        // first of two title elements counts.
        QTest::newRow("title across lines")
            << QByteArray("<TITLE lang=en>\nTwo\nlines</Title><title>Second</title>") << "Two lines" << ""
            << "example.org";
        QTest::newRow("title without its end") << QByteArray("<title>Open") << "" << "" << "example.org";
    }

    void parsesPages()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, siteName);
        // An empty cell in the table stands for a missing field, so a row cannot tell a field that
        // is present but empty from one that is absent.
        const auto text = [](const QString &value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };
        // Has a www prefix, which is dropped when the host fills in for the site name; hence
        // example.org in the rows.
        const QString url = QStringLiteral("https://www.example.org/a");

        const Snapshot result = LinkPreviewParser::parse(url, QString::fromUtf8(page));

        QCOMPARE(result, Snapshot(LinkPreviewSnapshot{url, text(title), text(description), text(siteName)}));
    }

    void sendsTheHostNameToTheCheckedAddress()
    {
        LinkPreviewService service = _service();
        TestAsync::run(service.resolveForText(_origin() + "/og"));
        const auto &request = _endpoint->requests().last();
        // The connection goes to the looked-up address, but the server must still be told the name
        // from the link, together with its port as it is not the default one.
        QCOMPARE(request.headers.value("host"), QStringLiteral("news.talvo.test:%1").arg(_endpoint->port()).toUtf8());
        QCOMPARE(request.headers.value("accept"), QByteArray("text/html,application/xhtml+xml"));
        QVERIFY(request.headers.value("user-agent").startsWith("Mozilla/5.0 (Windows NT 10.0"));
    }

    void remembersResultsForADay()
    {
        // Set up before the service, so that the service runs on the fake clock from the start and
        // is destroyed before that clock is.
        ScopedFakeClock fake;
        LinkPreviewService service = _service();
        const int before = _endpoint->requestCount();

        // This page gives no preview, so the test shows that failures are remembered as well and
        // not only found previews.
        QVERIFY(!TestAsync::run(service.resolveForText(_origin() + "/plain")));
        fake.clock.advance(23h);
        // The fragment is no part of the remembered address, so this finds the result stored for
        // /plain.
        QVERIFY(!TestAsync::run(service.resolveForText(_origin() + "/plain#again")));
        QCOMPARE(_endpoint->requestCount() - before, 1);
        const int resolutions = _resolutions;
        QVERIFY(!TestAsync::run(service.resolveForText(_origin() + "/plain")));
        QCOMPARE(_resolutions, resolutions + 1); // the host is checked again before the cache is used

        // Brings the total to 24 hours and one millisecond after the first fetch. The reads in
        // between must not have extended the period.
        fake.clock.advance(1h + 1ms);
        QVERIFY(!TestAsync::run(service.resolveForText(_origin() + "/plain")));
        QCOMPARE(_endpoint->requestCount() - before, 2);
    }

    void sharesAFetchInProgress()
    {
        LinkPreviewService service = _service();
        const int before = _endpoint->requestCount();
        // Both calls are started before either result is awaited, so the second one meets the
        // fetch still running. The differing fragment must not keep them apart.
        auto first = service.resolveForText(_origin() + "/twitter");
        auto second = service.resolveForText(_origin() + "/twitter#b");
        const Snapshot firstResult = TestAsync::run(std::move(first));
        const Snapshot secondResult = TestAsync::run(std::move(second));
        // Two empty results would be equal too, so this makes sure that the shared fetch really
        // delivered a preview.
        QVERIFY(firstResult);
        QCOMPARE(secondResult, firstResult);
        QCOMPARE(_endpoint->requestCount() - before, 1);
    }

    void slowResolutionGivesNone()
    {
        ScopedFakeClock fake;
        LinkTargetCheck check(
            [](const QString &) -> QCoro::Task<QList<QHostAddress>> {
                // Waits on the application's clock, so the delay passes only when the test
                // advances the fake one.
                co_await Clock::instance().sleep(3s);
                co_return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.216.34"))};
            },
            &PublicAddressCheck::isPublicInternetAddress);
        LinkPreviewService service(check, TestTls::clientConfiguration());
        // An address ending in .png needs no page request, so a timely lookup would give a
        // preview; getting none is down to the slow resolver. The call has to start before the
        // clock moves, or its timeout would not have begun.
        auto pending = service.resolveForText(QStringLiteral("https://slow.talvo.test/page.png"));
        fake.clock.advance(LinkTargetCheck::resolveTimeout);
        QVERIFY(!TestAsync::run(std::move(pending)));
        fake.clock.advance(1s); // lets the resolver finish
    }

    void publicAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPublic");
        for (const char *blocked : {"127.0.0.1", "10.1.2.3", "172.20.0.1", "192.168.1.1", "169.254.1.1", "100.64.0.1",
                                    "198.18.0.1", "224.0.0.1", "255.255.255.255", "0.1.2.3", "::1", "::", "fe80::1",
                                    "fec0::1", "fd00::1", "fc00::1", "ff02::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1",
                                    "::192.168.0.1", "64:ff9b::a00:1", "64:ff9b:1::8.8.8.8", "2002:c0a8:101::1",
                                    "2002:7f00:1::"}) {
            QTest::newRow(blocked) << QString::fromLatin1(blocked) << false;
        }
        for (const char *open : {"172.32.0.1", "100.128.0.1", "8.8.8.8", "198.20.0.1", "2606:4700::1111",
                                 "::ffff:8.8.8.8", "64:ff9b::808:808", "2002:808:808::1"}) {
            QTest::newRow(open) << QString::fromLatin1(open) << true;
        }
    }

    void publicAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPublic);
        QCOMPARE(PublicAddressCheck::isPublicInternetAddress(QHostAddress(address)), isPublic);
    }

    void findsTheFirstLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        // The bracket and full stop after the link belong to the sentence and are cut off, while
        // the question mark and equals sign inside it stay.
        QTest::newRow("closing punctuation") << "(see https://a.example/x?y=1)." << "https://a.example/x?y=1";
        QTest::newRow("first of two") << "http://one.example, https://two.example" << "http://one.example";
        // A quote may stand directly before the link but ends it, so the trailing b is not taken
        // in.
        QTest::newRow("quotes end it") << "'https://q.example/a'b" << "https://q.example/a";
        QTest::newRow("no-break space ends it") << QString::fromUtf8("https://n.example/a\u00a0b") << "https://n.example/a";
        // A letter directly before the scheme prevents a match, so the link is not picked out of
        // the middle of a word.
        QTest::newRow("inside a word") << "xhttps://w.example" << QString();
        QTest::newRow("no scheme") << "www.example.com" << QString();
    }

    void findsTheFirstLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        // No match is turned into an empty string, which is what the rows without a link expect.
        QCOMPARE(WebAddressPattern::firstHttpUrl(text).value_or(QString()), link);
    }
};

TALVO_TEST_GUILESS_MAIN(TestLinkPreview)
#include "tst_linkpreview.moc"
