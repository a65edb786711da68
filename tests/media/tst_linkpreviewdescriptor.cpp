/*
 * A link's address alone decides what its preview card looks like: its kind, service label, icon
 * and aspect ratio. The table slot feeds the test slot one URL at a time, and each URL is parsed,
 * described against the test host set and compared on all four values. The rows also pin down
 * precedence, such as a file extension winning over a known service host, and where host matching
 * has to stop.
 */
#include "media/LinkPreviewDescriptor.h"
#include "support/TestRegistry.h"

#include <QTest>

class TestLinkPreviewDescriptor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstMatchingRowDescribesTheLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("icon");
        QTest::addColumn<double>("aspectRatio");
        // QFETCH needs the exact type of the column, so the enums travel as int and are cast the
        // same way again before the comparison.
        const auto row = [](const char *name, const char *url, LinkPreviewKind kind, const char *label,
                            LinkPreviewIcon icon, double ratio) {
            QTest::newRow(name) << QString::fromUtf8(url) << int(kind) << QString::fromUtf8(label) << int(icon)
                                << ratio;
        };
        using K = LinkPreviewKind;
        using I = LinkPreviewIcon;
        row("image extension", "https://example.org/cat.PNG", K::image, "", I::photo, 1.18);
        // The extension decides before the host: a .jpg on the YouTube host is a plain photo with
        // no label.
        row("image on a service host", "https://youtube.talvo.test/thumb.jpg", K::image, "", I::photo, 1.18);
        row("video file", "https://example.org/clip.webm", K::video, "", I::playOutlined, 1.78);
        row("audio file", "https://example.org/song.mp3", K::audio, "", I::equalizer, 1.78);
        // The path ends in "page", so the mp3 in the folder name must not turn the link into
        // audio.
        row("dot in a folder counts", "https://example.org/v1.mp3/page", K::generic, "", I::globe, 1.91);
        row("youtube main", "https://youtube.talvo.test/watch?v=abcdef", K::video, "YouTube", I::playOutlined, 1.78);
        row("youtube subdomain", "https://m.youtube.talvo.test/watch", K::video, "YouTube", I::playOutlined, 1.78);
        row("youtube short host", "https://yt.talvo.test/abcdef", K::video, "YouTube", I::playOutlined, 1.78);
        // The host ends in the same letters as a service host, but no dot precedes them, so a bare
        // suffix comparison would wrongly match.
        row("not a subdomain", "https://notyoutube.talvo.test/", K::generic, "", I::globe, 1.91);
        row("the service's parent domain", "https://talvo.test/watch", K::generic, "", I::globe, 1.91);
        row("rutube", "https://rutube.talvo.test/video/1", K::video, "RuTube", I::videoOnDemand, 1.78);
        row("vk video host", "https://vkvideo.talvo.test/video-1_2", K::video, "VK Video", I::videoOnDemand, 1.78);
        // On this host the path picks the service: /video-1_2 gives VK Video, while /audio123
        // further down gives VK Music.
        row("vk main video path", "https://vk.talvo.test/video-1_2", K::video, "VK Video", I::videoOnDemand, 1.78);
        row("soundcloud short", "https://on.soundcloud.talvo.test/x", K::audio, "SoundCloud", I::equalizer, 1.78);
        row("ok", "https://ok.talvo.test/video/5", K::video, "OK", I::videoOnDemand, 1.78);
        row("kinopoisk", "https://www.kinopoisk.talvo.test/film/1/", K::generic, "Kinopoisk", I::film, 1.78);
        row("yandex music", "https://music.yandex.talvo.test/album/1", K::audio, "Yandex Music", I::album, 1.78);
        row("apple music", "https://music.apple.talvo.test/x", K::audio, "Apple Music", I::album, 1.78);
        row("spotify player", "https://open.spotify.talvo.test/track/1", K::audio, "Spotify", I::album, 1.78);
        row("vk music", "https://vk.talvo.test/audio123", K::audio, "VK Music", I::album, 1.78);
        row("vk music only on the main host", "https://m.vk.talvo.test/audio1", K::generic, "", I::globe, 1.91);
        row("anything else", "https://example.org/", K::generic, "", I::globe, 1.91);
        // The space in the host makes strict parsing fail, and an invalid QUrl must still yield
        // the generic card.
        row("does not parse", "http://exa mple.org/%%", K::generic, "", I::globe, 1.91);
    }
    void firstMatchingRowDescribesTheLink()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(int, icon);
        QFETCH(double, aspectRatio);
        const auto descriptor =
            LinkPreviewDescriptor::fromUrl(QUrl(url, QUrl::StrictMode), LinkServiceHosts::forTests());
        QCOMPARE(int(descriptor.kind()), kind);
        // An absent label and an empty one compare equal here, so the rows with "" accept both.
        QCOMPARE(descriptor.label().value_or(QString()), label);
        QCOMPARE(int(descriptor.icon()), icon);
        QCOMPARE(descriptor.aspectRatio(), aspectRatio);
    }
};

TALVO_TEST_GUILESS_MAIN(TestLinkPreviewDescriptor)
#include "tst_linkpreviewdescriptor.moc"
