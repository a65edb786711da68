/*
 * Checks the card shown for a link: which addresses it opens, the texts and thumbnail it picks,
 * when it may look a page up, and where its pictures come from. Most tests set up a
 * LinkPreviewCardViewModel directly; the two about network access and shared picture loads go
 * through a QML engine. The helpers count openings, lookups, loads and requests, which lets the
 * tests prove that something did not happen. Since work may start after a setter returns, such
 * checks first give the event loop a chance to run.
 */
#include "FakeMessageMediaSource.h"
#include "RecordingOpener.h"
#include "media/RemoteLinkPreviewResolver.h"
#include "server/MediaEndpoint.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "ui/message/LinkPictureProvider.h"
#include "ui/message/LinkPreviewCardViewModel.h"
#include "ui/message/MessageBubbleData.h"
#include "ui/widgets/RefusingNetworkAccess.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A resolver whose every lookup is refused before any request: counts lookups, finds nothing.
RemoteLinkPreviewResolver refusingResolver()
{
    // The first callback yields no addresses for a host and the second turns down any address it
    // is given, so a lookup has nothing to connect to.
    LinkTargetCheck refuseAll([](const QString &) -> QCoro::Task<QList<QHostAddress>> { co_return {}; },
                              [](const QHostAddress &) { return false; });
    // Returned as a temporary, it is built directly in the caller's variable, so the resolver
    // needs to be neither copied nor moved.
    return RemoteLinkPreviewResolver(GuardedWebFetch(refuseAll, TestTls::clientConfiguration()),
                                     LinkServiceHosts::real());
}

} // namespace

class TestLinkCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyWebLinksReachTheOpener_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/page" << true;
        // This and the rows below would reach local files, network shares, other programs or
        // scripts if handed to the system, so the card must keep them from the opener.
        QTest::newRow("file") << "file:///home/user/.ssh/id_ed25519" << false;
        QTest::newRow("smb") << "smb://fileserver/share" << false;
        // Unescaped, this is \\fileserver\share\setup.exe: a path with no scheme at all.
        QTest::newRow("windows share") << "\\\\fileserver\\share\\setup.exe" << false;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << false;
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
    }
    void onlyWebLinksReachTheOpener()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        RecordingOpener opener;
        LinkPreviewCardViewModel card;
        card.setOpener(&opener);
        card.setUrl(url);
        QCOMPARE(card.isOpenable(), opens);
        // Called even when the card says it is not openable: open() has to refuse by itself and
        // not count on the interface to hide the action.
        card.open();
        QCOMPARE(opener.opened.size(), opens ? 1 : 0);
    }

    void cardValuesFallBackToDescriptorAndHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("thumbnail");
        QTest::addColumn<bool>("compact");
        QTest::newRow("plain page") << "https://www.example.org/a" << "" << "example.org" << "example.org"
                                    << int(LinkPreviewCardViewModel::NoThumbnail) << false;
        // The stored title wins over the host and loses its surrounding spaces.
        QTest::newRow("stored title") << "https://example.org/a" << " Title " << "example.org" << "Title"
                                      << int(LinkPreviewCardViewModel::NoThumbnail) << false;
        // A known service gives its own name as the label, while the title still falls back to the
        // host.
        QTest::newRow("youtube") << "https://www.youtube.com/watch?v=abcdefg" << "" << "YouTube" << "youtube.com"
                                 << int(LinkPreviewCardViewModel::Generated) << false;
        QTest::newRow("kinopoisk") << "https://www.kinopoisk.ru/film/abc/" << "" << "Kinopoisk" << "kinopoisk.ru"
                                   << int(LinkPreviewCardViewModel::Generated) << false;
        QTest::newRow("direct audio") << "https://example.org/song.mp3" << "" << "example.org" << "example.org"
                                      << int(LinkPreviewCardViewModel::NoThumbnail) << true;
        // The address itself names an image, so it becomes the thumbnail without any stored
        // picture.
        QTest::newRow("image link shows the picture itself") << "https://example.org/cat.png" << "" << "example.org"
                                                            << "example.org"
                                                            << int(LinkPreviewCardViewModel::NetworkPicture) << false;
        // The space in the host makes the address invalid. With no host to show, the label stays
        // empty and the title is the raw text.
        QTest::newRow("does not parse") << "http://exa mple.org/" << "" << "" << "http://exa mple.org/"
                                        << int(LinkPreviewCardViewModel::NoThumbnail) << false;
    }
    void cardValuesFallBackToDescriptorAndHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, storedTitle);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(int, thumbnail);
        QFETCH(bool, compact);
        // No source or resolver is set, so the values can come only from the address and the
        // stored title.
        LinkPreviewCardViewModel card;
        card.setUrl(url);
        card.setStoredTitle(storedTitle);
        QCOMPARE(card.label(), label);
        QCOMPARE(card.title(), title);
        QCOMPARE(int(card.thumbnail()), thumbnail);
        QCOMPARE(card.isCompact(), compact);
    }

    void lookupsFollowTheConversationsPermissions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowRemote");
        QTest::addColumn<bool>("allowService");
        QTest::addColumn<QString>("storedImageRef");
        QTest::addColumn<int>("lookups");
        // allowRemote covers any site, allowService only known services. This site is not one of
        // them, so the service permission does not help it.
        QTest::newRow("private chat, unlabelled site") << "https://example.org/a" << false << true << "" << 0;
        QTest::newRow("private chat, youtube") << "https://youtu.be/abcdefg" << false << true << "" << 1;
        QTest::newRow("group, any site") << "https://example.org/a" << true << false << "" << 1;
        // A stored picture makes the lookup of an ordinary site unnecessary; the next row shows
        // that a service is looked up all the same.
        QTest::newRow("stored picture, unlabelled site") << "https://example.org/a" << true << false << "img" << 0;
        QTest::newRow("stored picture, service") << "https://youtu.be/abcdefg" << true << false << "img" << 1;
        QTest::newRow("nothing allowed") << "https://youtu.be/abcdefg" << false << false << "" << 0;
    }
    void lookupsFollowTheConversationsPermissions()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowRemote);
        QFETCH(bool, allowService);
        QFETCH(QString, storedImageRef);
        QFETCH(int, lookups);
        auto resolver = refusingResolver();
        LinkPreviewCardViewModel card;
        card.setResolver(&resolver);
        card.setUrl(url);
        card.setAllowRemoteLinkPreview(allowRemote);
        card.setAllowServiceLinkPreview(allowService);
        // Set last on purpose. In the row "stored picture, unlabelled site" the address and
        // permission already allow a lookup by now, yet none may be counted, so the card must not
        // start one from within the earlier setters.
        card.setStoredImageRef(storedImageRef);
        // Lets the event loop run so that a deferred lookup can start. Without these turns the
        // rows expecting 0 would pass at once, before an unwanted lookup had its chance.
        QTest::qWait(0);
        QTest::qWait(0);
        QTRY_COMPARE(resolver.lookups(), lookups);
        // The card's own count has to agree with the resolver's, so a lookup the card counts as
        // started is one that got there.
        QCOMPARE(card.lookupsStarted(), lookups);
    }

    void enginesRefuseNetworkRequests()
    {
        // A real listener on this machine: with something there to answer, zero requests at the
        // end means that the engine never sent one, not that the connection failed.
        devserver::MediaEndpoint endpoint([](const QString &) { return true; });
        QVERIFY(endpoint.listenTls() != 0);
        QQmlEngine engine;
        RefusingNetworkAccessFactory factory;
        engine.setNetworkAccessManagerFactory(&factory);
        // The count is shared by the whole process, so only its growth during this test is
        // compared.
        const int refusedBefore = RefusingNetworkAccessFactory::refusedCount();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { asynchronous: true; source: 'https://127.0.0.1:"
                              + QByteArray::number(endpoint.port()) + "/cat.png' }",
                          QUrl(QStringLiteral("qrc:/test/Net.qml")));
        std::unique_ptr<QObject> image(component.create());
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 3); // Image.Error
        QCOMPARE(RefusingNetworkAccessFactory::refusedCount() - refusedBefore, 1);
        QCOMPARE(endpoint.requestCount(), 0);
    }

    void cardsShowingOnePictureLinkFetchItOnce()
    {
        // Declared before the engine, so it outlives the provider whose loader refers to it.
        int loads = 0;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        LinkPictureProvider::install(engine, [&loads](QUrl, QSize box) -> QCoro::Task<std::optional<QImage>> {
            ++loads;
            // An image of empty size would be null, so a request without a size gets 10 by 10
            // pixels instead.
            QImage picture(box.isEmpty() ? QSize(10, 10) : box, QImage::Format_RGB32);
            picture.fill(Qt::cyan);
            co_return picture;
        });
        QQmlComponent component(&engine);
        component.setData("import Talvo.Message\nMessageBubble { viewWidth: 400 }", QUrl(QStringLiteral("qrc:/test/Bubble.qml")));
        const MessageBubbleData bubble(MessageBubbleData::Fields{.text = QStringLiteral("https://example.org/cat.png"),
                                                                 .linkPreviewsEnabled = true});
        // Not shown: loading needs no window, and no texture is made.
        std::vector<std::unique_ptr<QObject>> bubbles;
        // Both bubbles hold the same address and stay alive together, so the second has to share
        // the first one's load.
        for (int i = 0; i < 2; ++i) {
            bubbles.emplace_back(component.createWithInitialProperties({{QStringLiteral("bubble"), QVariant::fromValue(bubble)}}));
            QVERIFY2(bubbles.back(), qPrintable(component.errorString()));
        }
        QTRY_COMPARE(loads, 1);
        // The check above stops waiting as soon as the count reaches 1. This pause leaves time for
        // a second load to show itself.
        QTest::qWait(50);
        QCOMPARE(loads, 1);
    }

    void storedImageComesThroughTheMediaSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QImage(10, 10, QImage::Format_RGB32).save(path);
        FakeMessageMediaSource source;
        source.files.insert(QStringLiteral("preview-1"), path);
        // The source knows this reference and answers with a path, but no file was ever written
        // there.
        source.files.insert(QStringLiteral("broken"), dir.filePath(QStringLiteral("missing.png")));
        LinkPreviewCardViewModel card;
        card.setUrl(QStringLiteral("https://example.org/a"));
        card.setSource(&source);
        card.setStoredImageRef(QStringLiteral("preview-1"));
        QTRY_COMPARE(card.thumbnail(), LinkPreviewCardViewModel::StoredPicture);
        QCOMPARE(card.storedImageUrl(), QUrl::fromLocalFile(path));

        // Reuses the card that already shows a picture, so the test also covers that the old one
        // is dropped when the new reference leads nowhere.
        card.setStoredImageRef(QStringLiteral("broken"));
        QTRY_COMPARE(source.callCount(QStringLiteral("file:broken")), 1);
        // The count above shows only that the file was asked for; one more turn of the event loop
        // lets the card handle the answer.
        QTest::qWait(0);
        QCOMPARE(card.thumbnail(), LinkPreviewCardViewModel::NoThumbnail);
    }
};

TALVO_TEST_MAIN(TestLinkCard)
#include "tst_linkcard.moc"
