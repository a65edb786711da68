/*
 * Runs AppUpdateService against a local TLS server. A test publishes a feed and mostly an
 * installer too, lets checkForUpdates() read the feed, and may pass the result on to
 * downloadInstaller(). It then looks at the answer or the error text, at the requests the server
 * received and at the files left in the temporary profile. Profile and server are made anew for
 * each test and each data row, so request counts and leftover files come from that run alone.
 */
#include "server/MediaEndpoint.h"
#include "server/ReleaseFeed.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "platform/TalvoError.h"
#include "update/AppUpdateService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

using devserver::MediaEndpoint;
using devserver::ReleaseFeed;

namespace {

// The pattern repeats every 251 bytes, a prime length that does not line up with blocks of 1024 or
// 4096, so a block lost, repeated or swapped changes the content. Byte 9, for example, is 279 %
// 251 = 28. The product stays far within int at the sizes used here.
QByteArray installerBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(i * 31 % 251);
    }
    return bytes;
}

// A feed that fits the given bytes. Tests that need a faulty one start from it and replace a
// single artifact field, so that field alone explains the failure.
QJsonObject newerFeed(const QByteArray &installer)
{
    return ReleaseFeed::feed(QStringLiteral("0.3.0"), 1, QStringLiteral("setup.exe"), installer);
}

} // namespace

class TestAppUpdateService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    // Released before the profile, both in cleanup() and by the order of the members.
    std::unique_ptr<MediaEndpoint> _media;

    // Returns a temporary. When the task is run within the same expression, the service lives
    // until that expression ends, so the coroutine can use it throughout; storing the task and
    // running it in a later statement would leave it without its service.
    AppUpdateService _service(const QString &base) const { return AppUpdateService(TestTls::clientConfiguration(), base); }

    // The failure's text, or empty when the task succeeded.
    template<typename T>
    static QString _failure(QCoro::Task<T> task)
    {
        // The task's value is dropped, as only the error matters. Exceptions other than TalvoError
        // pass through and fail the test.
        try {
            TestAsync::run(std::move(task));
        } catch (const TalvoError &error) {
            return error.message();
        }
        return {};
    }

    // Walks the whole profile and keeps the files whose path contains "talvo_update". Partial
    // downloads count too, whatever their name. The walk has no promised order, so the tests
    // compare lists of at most one name.
    QStringList _updateFiles() const
    {
        QStringList files;
        QDirIterator it(_profile->root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("talvo_update"))) {
                files.append(QFileInfo(path).fileName());
            }
        }
        return files;
    }

    // Publishes first and checks second, so the result comes from a feed that was really fetched
    // and read. The file argument has to name the same path as the feed, or the later download
    // asks for a page that is not there.
    AppUpdateCheckResult _published(const QByteArray &installer, QJsonObject feed, const QString &file = QStringLiteral("setup.exe"))
    {
        const QString base = ReleaseFeed::publish(*_media, feed, file, installer);
        return TestAsync::run(_service(base).checkForUpdates());
    }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        _media = std::make_unique<MediaEndpoint>([](const QString &) { return false; });
        // A zero from listenTls() counts as a failure. When init() fails, Qt Test skips the test
        // function, so no test runs without a server.
        QVERIFY(_media->listenTls() != 0);
    }
    void cleanup()
    {
        _media.reset();
        _profile.reset();
    }

    void aCheckReadsTheFeedWithoutCaching()
    {
        const QByteArray installer = installerBytes(1000);
        const QString base = ReleaseFeed::publish(*_media, ReleaseFeed::feed(QStringLiteral("0.2.1"), 1, QStringLiteral("setup.exe"), installer),
                                                  QStringLiteral("setup.exe"), installer);
        // The extra slash at the end of the base must appear neither in the requested path nor in
        // the download address.
        const AppUpdateCheckResult result = TestAsync::run(_service(base + QLatin1Char('/')).checkForUpdates());
        QVERIFY(result.isNewer);
        QCOMPARE(result.versionLabel, QStringLiteral("0.2.1+1"));
        QCOMPARE(result.downloadUri.toString(), base + QStringLiteral("/setup.exe"));
        QCOMPARE(_media->requests().last().path, QStringLiteral("/updates/release.json"));
        // The header asks caches on the way to check with the server, so that an old feed does not
        // hide a new release.
        QCOMPARE(_media->requests().last().headers.value("cache-control"), QByteArray("no-cache"));
    }

    void aBadFeedFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // The status is judged before the body: "{}" reports HTTP 404 here, while the same body
        // with status 200 two rows down reports the absent artifact.
        QTest::newRow("404") << QByteArray("{}") << 404 << "Release feed returned HTTP 404.";
        QTest::newRow("not an object") << QByteArray("[]") << 200 << "Release feed is not a JSON object.";
        QTest::newRow("no artifact") << QByteArray("{}") << 200 << "Release artifact is missing for windows.";
        // The body is 1048577 bytes, one more than 1 MiB. The empty reason means that any error
        // text will do.
        QTest::newRow("over 1 MiB") << QByteArray(1024 * 1024 + 1, ' ') << 200 << "";
    }
    void aBadFeedFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString base = ReleaseFeed::publishBody(*_media, body, status);
        const QString failure = _failure(_service(base).checkForUpdates());
        QVERIFY(!failure.isEmpty());
        if (!reason.isEmpty()) {
            QCOMPARE(failure, reason);
        }
    }

    void onlyAnHttpsFeedIsAsked_data()
    {
        QTest::addColumn<QString>("base");
        // The %1 takes the port of the running server, so something does listen at this address.
        // The request count of 0 then shows that the service refused the address before
        // connecting.
        QTest::newRow("http") << "http://127.0.0.1:%1/updates";
        QTest::newRow("file") << "file:///tmp/%1/updates";
        QTest::newRow("no scheme") << "127.0.0.1:%1/updates";
    }
    void onlyAnHttpsFeedIsAsked()
    {
        QFETCH(QString, base);
        ReleaseFeed::publishBody(*_media, "{}");
        const QString failure = _failure(_service(base.arg(_media->port())).checkForUpdates());
        QCOMPARE(failure, QStringLiteral("Release feed is not configured."));
        QCOMPARE(_media->requestCount(), 0);
    }

    void theInstallerIsVerifiedWithProgress()
    {
        const QByteArray installer = installerBytes(300 * 1024);
        const AppUpdateCheckResult result =
            _published(installer, ReleaseFeed::feed(QStringLiteral("0.3.0"), 1, QStringLiteral("win/setup.exe"), installer),
                       QStringLiteral("win/setup.exe"));
        QList<double> progress;
        const QString path = TestAsync::run(_service({}).downloadInstaller(result, [&](double f) { progress.append(f); }));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("setup.exe"));
        QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("talvo_update"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
        QVERIFY(!progress.isEmpty());
        // Progress is a fraction that never goes back and ends at exactly 1.0.
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // The finished installer is the only file left, so no partial file remains beside it.
        QCOMPARE(_updateFiles(), QStringList{QStringLiteral("setup.exe")});
    }

    // The digest is right in value and differs only in letter case, but the comparison is exact,
    // so the download is refused and its file removed.
    void anUpperCaseDigestNeverMatches()
    {
        const QByteArray installer = installerBytes(4096);
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        const AppUpdateCheckResult result = _published(installer, ReleaseFeed::withArtifactField(newerFeed(installer), QStringLiteral("sha256"), digest.toUpper()));
        const QString failure = _failure(_service({}).downloadInstaller(result, {}));
        QVERIFY2(failure.startsWith(QStringLiteral("SHA-256 mismatch: expected ")), qPrintable(failure));
        QCOMPARE(_updateFiles(), QStringList{});
    }

    // Without a digest the download could not be verified, so it must fail before anything is
    // requested. In a QJsonObject, setting a key to Undefined removes it.
    void withoutADigestNothingIsFetched()
    {
        const QByteArray installer = installerBytes(4096);
        const AppUpdateCheckResult result = _published(installer, ReleaseFeed::withArtifactField(newerFeed(installer), QStringLiteral("sha256"), QJsonValue::Undefined));
        // Counted after the check has fetched the feed, so only a request made by the download
        // could raise the number.
        const int requests = _media->requestCount();
        QVERIFY(!_failure(_service({}).downloadInstaller(result, {})).isEmpty());
        QCOMPARE(_media->requestCount(), requests);
        QCOMPARE(_updateFiles(), QStringList{});
    }

    // The feed promises 100 bytes and the server sends 8192. The digest still fits the whole body,
    // so it is the length that has to cause the failure.
    void aBodyLongerThanTheFeedSaysFails()
    {
        const QByteArray installer = installerBytes(8192);
        const AppUpdateCheckResult result = _published(installer, ReleaseFeed::withArtifactField(newerFeed(installer), QStringLiteral("sizeBytes"), 100));
        QVERIFY(!_failure(_service({}).downloadInstaller(result, {})).isEmpty());
        QCOMPARE(_updateFiles(), QStringList{});
    }

    void withoutAnyLengthNoProgressIsTold()
    {
        const QByteArray installer = installerBytes(70 * 1024);
        const AppUpdateCheckResult result = _published(installer, ReleaseFeed::withArtifactField(newerFeed(installer), QStringLiteral("sizeBytes"), 0));
        // The feed's size is already 0, and this page ends when the connection closes, so the
        // response tells no length either. It must be set after _published(), which first serves
        // the same path in the ordinary way.
        _media->servePage(QStringLiteral("/updates/setup.exe"), MediaEndpoint::Page{.body = installer, .contentType = "application/octet-stream", .endsAtClose = true});
        int calls = 0;
        const QString path = TestAsync::run(_service({}).downloadInstaller(result, [&](double) { ++calls; }));
        // With no total there is no fraction to tell, so the callback stays silent; the download
        // itself still succeeds.
        QCOMPARE(calls, 0);
        QVERIFY(QFile::exists(path));
    }

    void aFailedDownloadLeavesNothing()
    {
        const QByteArray installer = installerBytes(4096);
        AppUpdateCheckResult result = _published(installer, newerFeed(installer));
        // The address is changed only after the check, so the feed is sound and it is the download
        // alone that meets the 404. The body of that error response must not be left behind as an
        // installer.
        result.downloadUri = QUrl(result.downloadUri.toString() + QStringLiteral(".missing"));
        QCOMPARE(_failure(_service({}).downloadInstaller(result, {})), QStringLiteral("Download failed with HTTP 404."));
        QCOMPARE(_updateFiles(), QStringList{});
    }
};

TALVO_TEST_MAIN(TestAppUpdateService)
#include "tst_appupdateservice.moc"
