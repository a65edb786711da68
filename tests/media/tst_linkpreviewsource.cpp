/*
 * Two decisions about links in a message are checked here: which URL the card shows, and which
 * links may be opened at all. For the card, the chosen URL is passed on to a second call that
 * tells whether the stored metadata still belongs to it. Stored metadata goes with the stored URL
 * and is dropped once the link from the text takes over.
 */
#include "media/LinkPreviewSource.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

// "-" in a table stands for an absent stored URL or an absent result.
std::optional<QString> fromCell(const QString &cell)
{
    // An empty cell stays a present but empty value, so the table can tell an empty stored URL
    // from a missing one.
    return cell == QLatin1String("-") ? std::nullopt : std::optional<QString>(cell);
}

} // namespace

class TestLinkPreviewSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardShowsTheStoredOrTheTextsLink_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("storedMetadata");
        QTest::newRow("nothing") << "-" << "hello" << "-" << false;
        // The spaces around the stored URL are trimmed, and the trimmed form still counts as the
        // stored link.
        QTest::newRow("blank text keeps the stored url")
            << " https://example.org/a " << "   " << "https://example.org/a" << true;
        QTest::newRow("text link alone") << "-" << "see https://example.org/x" << "https://example.org/x" << false;
        QTest::newRow("empty stored url") << "" << "https://example.org/x" << "https://example.org/x" << false;
        // The trailing "),." is cut off, while the words and bracket before the link are passed
        // over.
        QTest::newRow("closing punctuation trimmed")
            << "-" << "(look at https://example.org/page),." << "https://example.org/page" << false;
        // A stored URL on a sign-in host hides the real page, so the link in the text replaces it
        // and the stored metadata no longer applies.
        QTest::newRow("wrapper stored url")
            << "https://sso.yandex.talvo.test/?retpath=x" << "https://example.org/real" << "https://example.org/real"
            << false;
        QTest::newRow("vk login subdomain wrapper")
            << "https://a.login.vk.talvo.test/" << "https://example.org/real" << "https://example.org/real" << false;
        QTest::newRow("sign-in domain itself is no wrapper")
            << "https://passport.yandex.talvo.test/" << "https://example.org/x"
            << "https://passport.yandex.talvo.test/" << true;
        // A recognised service in the text beats a stored URL that has no service label.
        QTest::newRow("service text link over an unlabelled stored url")
            << "https://example.org/page" << "https://youtube.talvo.test/watch?v=abcdef"
            << "https://youtube.talvo.test/watch?v=abcdef" << false;
        // Both hosts carry the YouTube label, so the stored URL stays even though the two links
        // name different videos.
        QTest::newRow("same label keeps the stored url")
            << "https://youtube.talvo.test/watch?v=aaaaaa" << "https://yt.talvo.test/bbbbbb"
            << "https://youtube.talvo.test/watch?v=aaaaaa" << true;
        QTest::newRow("unlabelled text link keeps the stored url")
            << "https://example.org/a" << "https://example.org/b" << "https://example.org/a" << true;
        QTest::newRow("text link that is not a web link")
            << "-" << "ftp://example.org/x" << "-" << false;
    }
    void cardShowsTheStoredOrTheTextsLink()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(QString, source);
        QFETCH(bool, storedMetadata);
        const auto hosts = LinkServiceHosts::forTests();
        const auto chosen = LinkPreviewSource::sourceUrl(fromCell(stored), text, hosts);
        QCOMPARE(chosen, fromCell(source));
        // Uses the URL chosen above rather than the expected one, so the two functions are tested
        // in the sequence in which they depend on each other.
        QCOMPARE(LinkPreviewSource::usesStoredMetadata(fromCell(stored), chosen, hosts), storedMetadata);
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/a?b=c" << true;
        QTest::newRow("http upper case") << "HTTP://example.org/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // Having a host is not enough; the scheme has to be http or https as well.
        QTest::newRow("file with host") << "file://server/share/x.exe" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        // After C++ escaping this reads \\host\share\run.exe.
        QTest::newRow("windows share") << "\\\\host\\share\\run.exe" << false;
        QTest::newRow("custom handler") << "talvo-helper://do?thing=1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // Three slashes leave the host empty, so a web scheme alone does not make a link openable.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("does not parse") << "http://exa mple.org/" << false;
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // Checks whether a link is returned, not what it contains.
        QCOMPARE(LinkPreviewSource::openableLink(url).has_value(), opens);
    }
};

TALVO_TEST_GUILESS_MAIN(TestLinkPreviewSource)
#include "tst_linkpreviewsource.moc"
