/*
 * A real TLS endpoint on this machine serves the pages, while a name table replaces DNS, so a row
 * can make a host resolve to whatever address it needs. Each row loads one URL and checks both the
 * resulting picture size and how many requests reached the endpoint. The request count shows where
 * a load stopped: before connecting, at a redirect, or after the body arrived. The endpoint is set
 * up once and shared by all rows.
 */
#include "media/LinkPreviewImageLoader.h"
#include "net/PublicAddressCheck.h"
#include "EndpointPages.h"
#include "server/MediaEndpoint.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using devserver::MediaEndpoint;
using EndpointPages::page;
using EndpointPages::redirectTo;

namespace {

// Encodes a single-colour picture in memory; the buffer writes straight into the returned byte
// array.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestLinkPreviewImageLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        _endpoint = std::make_unique<MediaEndpoint>([](const QString &) { return true; });
        // Listening has to come first, because the redirect to the private host and the test URLs
        // are built from the port it obtains.
        QVERIFY(_endpoint->listenTls() != 0);
        _names.insert(QStringLiteral("news.talvo.test"), {QHostAddress::LocalHost});
        _names.insert(QStringLiteral("intranet.talvo.test"), {QHostAddress(QStringLiteral("10.0.0.7"))});
        _names.insert(QStringLiteral("mapped.talvo.test"), {QHostAddress(QStringLiteral("::ffff:10.0.0.1"))});
        _names.insert(QStringLiteral("nat64.talvo.test"), {QHostAddress(QStringLiteral("64:ff9b::a00:1"))});
        _names.insert(QStringLiteral("sixtofour.talvo.test"), {QHostAddress(QStringLiteral("2002:c0a8:101::1"))});

        _endpoint->servePage(QStringLiteral("/cat.png"), page(png({640, 480}), "image/png"));
        _endpoint->servePage(QStringLiteral("/page"), page("<html></html>", "text/html"));
        // A valid PNG followed by 12 MiB of zeros, 12582912 bytes against a limit of 10485760. The
        // picture at the front is sound, so the refusal has to come from the size.
        _endpoint->servePage(QStringLiteral("/huge.png"),
                             page(png({64, 64}) + QByteArray(12 * 1024 * 1024, '\0'), "image/png"));
        _endpoint->servePage(QStringLiteral("/broken.png"), page("not a picture", "image/png"));
        _endpoint->servePage(QStringLiteral("/r1"), redirectTo("/r2"));
        _endpoint->servePage(QStringLiteral("/r2"), redirectTo("/r3"));
        _endpoint->servePage(QStringLiteral("/r3"), redirectTo("/cat.png"));
        // Puts one more hop before the chain: /r1 needs three redirects to reach the picture, /s1
        // needs four.
        _endpoint->servePage(QStringLiteral("/s1"), redirectTo("/r1"));
        _endpoint->servePage(QStringLiteral("/to-private"),
                             redirectTo("https://intranet.talvo.test:" + QByteArray::number(_endpoint->port())
                                        + "/cat.png"));
    }

    void loadsOnlyCheckedPicturesWithinTheLimits_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("requests");
        // 640x480 scaled to fit 260x195 uses the factor 0.40625 on both sides, so it fills the box
        // exactly.
        QTest::newRow("picture at its drawn size") << "news.talvo.test" << "/cat.png" << QSize(260, 195) << 1;
        QTest::newRow("three redirects") << "news.talvo.test" << "/r1" << QSize(260, 195) << 4;
        // The requests are /s1, /r1, /r2 and /r3; the picture itself is never asked for.
        QTest::newRow("a fourth redirect is refused") << "news.talvo.test" << "/s1" << QSize() << 4;
        // The single request is the one that returned the redirect, so the target's address must
        // be checked before it is contacted.
        QTest::newRow("redirect to a private host") << "news.talvo.test" << "/to-private" << QSize() << 1;
        QTest::newRow("not a picture type") << "news.talvo.test" << "/page" << QSize() << 1;
        QTest::newRow("larger than 10 MiB") << "news.talvo.test" << "/huge.png" << QSize() << 1;
        QTest::newRow("undecodable") << "news.talvo.test" << "/broken.png" << QSize() << 1;
        QTest::newRow("private host") << "intranet.talvo.test" << "/cat.png" << QSize() << 0;
        QTest::newRow("IPv4-mapped private") << "mapped.talvo.test" << "/cat.png" << QSize() << 0;
        QTest::newRow("NAT64 private") << "nat64.talvo.test" << "/cat.png" << QSize() << 0;
        QTest::newRow("6to4 private") << "sixtofour.talvo.test" << "/cat.png" << QSize() << 0;
        // This name has no entry in the table, so its lookup gives an empty list and nothing may
        // be requested.
        QTest::newRow("localhost") << "localhost" << "/cat.png" << QSize() << 0;
    }
    void loadsOnlyCheckedPicturesWithinTheLimits()
    {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(int, requests);
        // The endpoint keeps counting across rows, so each row compares against its own starting
        // value.
        const int before = _endpoint->requestCount();
        const QUrl url(QStringLiteral("https://%1:%2%3").arg(host).arg(_endpoint->port()).arg(path));
        const auto image = TestAsync::run(_loader().load(url, QSize(260, 195)));
        // A default QSize is invalid, which is how the table says that no picture is expected.
        QCOMPARE(image.has_value(), size.isValid());
        if (image) {
            QCOMPARE(image->size(), size);
        }
        QCOMPARE(_endpoint->requestCount() - before, requests);
    }

private:
    // The lookup captures this object, so a loader must not outlive the test. A name missing from
    // the table resolves to an empty list.
    LinkPreviewImageLoader _loader()
    {
        // Loopback stands in for the public internet; everything else follows the real rule.
        LinkTargetCheck check(
            [this](const QString &host) -> QCoro::Task<QList<QHostAddress>> { co_return _names.value(host); },
            [](const QHostAddress &address) {
                return address.isLoopback() || PublicAddressCheck::isPublicInternetAddress(address);
            });
        return LinkPreviewImageLoader(GuardedWebFetch(check, TestTls::clientConfiguration()));
    }

    std::unique_ptr<MediaEndpoint> _endpoint;
    QHash<QString, QList<QHostAddress>> _names;
};

TALVO_TEST_MAIN(TestLinkPreviewImageLoader)
#include "tst_linkpreviewimageloader.moc"
