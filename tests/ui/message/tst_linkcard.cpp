#include "FakeMessageMediaSource.h"
#include "support/TestRegistry.h"
#include "ui/message/LinkPreviewCardViewModel.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

class RecordingOpener : public WebLinkOpener
{
public:
    QList<QUrl> opened;
    void open(const QUrl &link) override { opened.append(link); }
};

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
        QTest::newRow("file") << "file:///home/user/.ssh/id_ed25519" << false;
        QTest::newRow("smb") << "smb://fileserver/share" << false;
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
        QTest::newRow("stored title") << "https://example.org/a" << " Title " << "example.org" << "Title"
                                      << int(LinkPreviewCardViewModel::NoThumbnail) << false;
        QTest::newRow("youtube") << "https://www.youtube.com/watch?v=abcdefg" << "" << "YouTube" << "youtube.com"
                                 << int(LinkPreviewCardViewModel::Generated) << false;
        QTest::newRow("kinopoisk") << "https://www.kinopoisk.ru/film/abc/" << "" << "Kinopoisk" << "kinopoisk.ru"
                                   << int(LinkPreviewCardViewModel::Generated) << false;
        QTest::newRow("direct audio") << "https://example.org/song.mp3" << "" << "example.org" << "example.org"
                                      << int(LinkPreviewCardViewModel::NoThumbnail) << true;
        QTest::newRow("image link is not fetched") << "https://example.org/cat.png" << "" << "example.org"
                                                   << "example.org" << int(LinkPreviewCardViewModel::Generated)
                                                   << false;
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
        LinkPreviewCardViewModel card;
        card.setUrl(url);
        card.setStoredTitle(storedTitle);
        QCOMPARE(card.label(), label);
        QCOMPARE(card.title(), title);
        QCOMPARE(int(card.thumbnail()), thumbnail);
        QCOMPARE(card.isCompact(), compact);
    }

    void storedImageComesThroughTheMediaSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QImage(10, 10, QImage::Format_RGB32).save(path);
        FakeMessageMediaSource source;
        source.files.insert(QStringLiteral("preview-1"), path);
        source.files.insert(QStringLiteral("broken"), dir.filePath(QStringLiteral("missing.png")));
        LinkPreviewCardViewModel card;
        card.setUrl(QStringLiteral("https://example.org/a"));
        card.setSource(&source);
        card.setStoredImageRef(QStringLiteral("preview-1"));
        QTRY_COMPARE(card.thumbnail(), LinkPreviewCardViewModel::StoredPicture);
        QCOMPARE(card.storedImageUrl(), QUrl::fromLocalFile(path));

        card.setStoredImageRef(QStringLiteral("broken"));
        QTRY_COMPARE(source.callCount(QStringLiteral("file:broken")), 1);
        QTest::qWait(0);
        QCOMPARE(card.thumbnail(), LinkPreviewCardViewModel::NoThumbnail);
    }
};

TALVO_TEST_GUILESS_MAIN(TestLinkCard)
#include "tst_linkcard.moc"
