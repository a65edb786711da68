#include "e2e/E2eMediaBlob.h"
#include "media/MediaCache.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "net/SocketException.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "server/MediaEndpoint.h"
#include "settings/MediaUsageStore.h"
#include "settings/StoragePaths.h"
#include "support/FakeClock.h"
#include "support/FileModes.h"
#include "support/ScopedEnv.h"
#include "support/SeededRandom.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using devserver::MediaEndpoint;

using namespace std::chrono_literals;

namespace {

const QString token = QStringLiteral("secret-token");

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

MediaEndpoint::Page reply(int status, const QByteArray &body, const QByteArray &contentType = "application/json")
{
    MediaEndpoint::Page page;
    page.status = status;
    page.body = body;
    page.contentType = contentType;
    return page;
}

// A JSON object with the given members and padding, exactly size bytes long.
QByteArray paddedJson(const QByteArray &members, qint64 size)
{
    const QByteArray head = "{" + members + R"(,"pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// Runs a transfer that must fail and hands back its error.
template<typename Error, typename T>
std::optional<Error> failureOf(QCoro::Task<T> task)
{
    try {
        TestAsync::run(std::move(task));
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestMediaService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<MediaEndpoint> _endpoint;
    MediaService _service{TestTls::clientConfiguration()};

    AccountSession _session(int serverPort = -1) const
    {
        AccountSession session;
        session.serverHost = QStringLiteral("127.0.0.1");
        session.serverPort = serverPort >= 0 ? serverPort : _endpoint->port() - 1;
        session.accessToken = token;
        return session;
    }

    QString _base(const QString &tail = QString()) const { return _endpoint->baseUrl().toString() + tail; }

    QStringList _filesUnderCache() const
    {
        QStringList files;
        QDirIterator walk(QDir(_profile->root()).filePath(QStringLiteral("media-cache")),
                          QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            files << QFileInfo(walk.next()).fileName();
        }
        return files;
    }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        MediaUsageStore::instance().resetForTesting();
        _endpoint = std::make_unique<MediaEndpoint>([](const QString &given) { return given == token; });
        QVERIFY(_endpoint->listenTls() != 0);
    }

    void cleanup()
    {
        _endpoint.reset();
        _profile.reset();
    }

    void uploadSizeLimits_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("refusal");
        for (const bool fromFile : {false, true}) {
            const char *kind = fromFile ? "file" : "bytes";
            QTest::addRow("%s of exactly 32 MiB", kind) << fromFile << MediaService::maxUploadBytes << QString();
            QTest::addRow("%s one byte over", kind) << fromFile << MediaService::maxUploadBytes + 1 << "attachment_too_large";
            QTest::addRow("empty %s", kind) << fromFile << qint64(0) << "empty_attachment";
        }
    }

    void uploadSizeLimits()
    {
        QFETCH(bool, fromFile);
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        const QByteArray bytes = randomBytes(size);
        const QString path = _profile->filePath(QStringLiteral("outside/clip.mp4"));
        writeFile(path, bytes);
        auto upload = [&] {
            return fromFile ? _service.uploadAttachment(path, std::nullopt, _session())
                            : _service.uploadBytes(bytes, QStringLiteral("video/mp4"), _session(), QStringLiteral("clip"));
        };

        if (!refusal.isEmpty()) {
            const auto error = failureOf<MediaTransferException>(upload());
            QVERIFY(error);
            QCOMPARE(error->message(), refusal);
            QVERIFY(!error->statusCode());
            QCOMPARE(_endpoint->requestCount(), 0);
            return;
        }
        const UploadedMedia uploaded = TestAsync::run(upload());
        QCOMPARE(uploaded.fileSize, size);
        QCOMPARE(uploaded.mimeType, QStringLiteral("video/mp4"));
        QCOMPARE(_endpoint->requests().first().headers.value("content-length"), QByteArray::number(size));
        QCOMPARE(_endpoint->requests().first().headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(QFileInfo(uploaded.localPath).fileName(), QStringLiteral("clip.mp4"));
        QVERIFY(_endpoint->mediaBytes(uploaded.mediaId) == bytes);
        QVERIFY(readFile(uploaded.localPath) == bytes);
        QCOMPARE(MediaUsageStore::instance().current().uploadedBytes, size);
    }

    void uploadsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe without a writer") << "pipe";
        QTest::newRow("endless device") << "device";
        QTest::newRow("folder") << "folder";
    }

    // A pipe would wait for a writer for ever and a device reports size 0 but never ends.
    void uploadsOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QString path = QStringLiteral("/dev/zero");
        if (kind == QLatin1String("pipe")) {
            path = _profile->filePath(QStringLiteral("outside/clip.mp4"));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = _profile->filePath(QStringLiteral("outside/clip.mp4"));
            QVERIFY(QDir().mkpath(path));
        }
        const auto error = failureOf<FileSystemException>(_service.uploadAttachment(path, std::nullopt, _session()));
        QVERIFY(error);
        QCOMPARE(_endpoint->requestCount(), 0);
    }

    void mediaAddress_data()
    {
        // The greeting's base address is the endpoint's own, followed by the tail given here.
        QTest::addColumn<int>("serverPort");
        QTest::addColumn<std::optional<QString>>("baseTail");
        QTest::newRow("default: server port plus one") << -1 << std::optional<QString>();
        QTest::newRow("blank base address") << -1 << std::optional<QString>(QStringLiteral("  "));
        QTest::newRow("greeting's base address wins, its path dropped")
            << 1 << std::optional<QString>(QStringLiteral("/cdn/v2/?region=eu#top"));
    }

    void mediaAddress()
    {
        QFETCH(int, serverPort);
        QFETCH(std::optional<QString>, baseTail);
        std::optional<QString> mediaBaseUrl = baseTail;
        if (baseTail && !baseTail->trimmed().isEmpty()) {
            mediaBaseUrl = _base(*baseTail);
        }
        const UploadedMedia uploaded =
            TestAsync::run(_service.uploadBytes("note", QStringLiteral("Text/Plain; charset=utf-8"), _session(serverPort),
                                                QStringLiteral("note"), mediaBaseUrl));
        QCOMPARE(_endpoint->requests().first().path, QStringLiteral("/media/upload"));
        QCOMPARE(_endpoint->requests().first().headers.value("content-type"), QByteArray("text/plain"));
        QCOMPARE(QFileInfo(uploaded.localPath).fileName(), QStringLiteral("note.txt"));
    }

    void tokenGoesOnlyOverHttps()
    {
        const QString plain = _base().replace(QStringLiteral("https:"), QStringLiteral("http:"));
        const auto error = failureOf<MediaTransferException>(
            _service.uploadBytes("x", QString(), _session(), QStringLiteral("x"), plain));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("insecure_media_url"));
        QVERIFY(failureOf<MediaTransferException>(_service.downloadToFile(plain, QStringLiteral("m"), _session(), "x")));
        QCOMPARE(_endpoint->requestCount(), 0);
    }

    void aTokenCannotAddHeaders()
    {
        AccountSession forged = _session();
        forged.accessToken = token + QStringLiteral("\r\nX-Forged: 1");
        QVERIFY(failureOf<SocketException>(_service.uploadBytes("x", QString(), forged, QStringLiteral("x"))));
        QCOMPARE(_endpoint->requestCount(), 0);
    }

    void downloadsOnceThenServesTheCache()
    {
        const QByteArray bytes = randomBytes(300'000);
        const QString id = _endpoint->addMedia(bytes, "image/png");

        const QString first = TestAsync::run(_service.downloadToFile(std::nullopt, id, _session(), QStringLiteral("image")));
        AccountSession expired = _session();
        expired.accessToken = QStringLiteral("expired");
        const QString second = TestAsync::run(_service.downloadToFile(std::nullopt, id, expired, QStringLiteral("image")));

        QCOMPARE(_endpoint->requestCount(), 1);
        QCOMPARE(first, second);
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("image.png"));
        QVERIFY(readFile(first) == bytes);
        QCOMPARE(MediaUsageStore::instance().current().downloadedBytes, qint64(bytes.size()));
    }

    void anUploadIsCachedForItsDownload()
    {
        const UploadedMedia uploaded =
            TestAsync::run(_service.uploadBytes("avatar", QStringLiteral("image/jpeg"), _session(), QStringLiteral("me")));
        const QString path = TestAsync::run(_service.downloadToFile(std::nullopt, uploaded.mediaId, _session(), "avatar.jpg"));
        QCOMPARE(path, uploaded.localPath);
        QCOMPARE(_endpoint->requestCount(), 1);
    }

    void encryptedBlobRoundTrip()
    {
        const QByteArray photo = randomBytes(1'048'579);
        SeededRandom random("blob round trip");
        const EncryptedMediaBlob encrypted = E2eMediaBlob::encrypt(photo, random);
        const UploadedMedia uploaded = TestAsync::run(_service.uploadBytes(
            encrypted.blob, QStringLiteral("application/octet-stream"), _session(), QStringLiteral("blob")));
        QCOMPARE(uploaded.mimeType, QStringLiteral("application/octet-stream"));
        QVERIFY(_endpoint->mediaBytes(uploaded.mediaId) == encrypted.blob);
        TestAsync::run(_service.evictCachedMedia(uploaded.mediaId));

        const QString path = TestAsync::run(_service.downloadToFile(_base(), uploaded.mediaId, _session(), "blob"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("blob.bin"));
        QCOMPARE(_endpoint->requestCount(), 2);
        QVERIFY(E2eMediaBlob::decrypt(readFile(path), encrypted.key) == photo);
    }

    void mediaIdsStayOneSegment_data()
    {
        QTest::addColumn<QString>("mediaId");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "a1-B2_c3.d~e" << true;
        QTest::newRow("reserved characters encoded") << "photo:1+2=@!" << true;
        QTest::newRow("parent folder") << ".." << false;
        QTest::newRow("slash") << "../../admin" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("query") << "a?b=1" << false;
        QTest::newRow("percent") << "%2e%2e" << false;
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("line break") << "a\r\nHost: x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void mediaIdsStayOneSegment()
    {
        QFETCH(QString, mediaId);
        QFETCH(bool, accepted);
        if (!accepted) {
            const auto error = failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, mediaId, _session(), "x"));
            QVERIFY(error);
            QCOMPARE(error->message(), QStringLiteral("invalid_media_id"));
            QCOMPARE(_endpoint->requestCount(), 0);
            return;
        }
        _endpoint->addMedia("payload", "text/plain", mediaId);
        const QString path = TestAsync::run(_service.downloadToFile(std::nullopt, mediaId, _session(), "f"));
        QCOMPARE(readFile(path), QByteArray("payload"));
        QVERIFY(!_endpoint->requests().first().path.mid(7).contains(QLatin1Char('/')));
    }

    void failedReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text") << 500 << QByteArray(R"({"error":"disk full"})") << "disk full";
        QTest::newRow("message before error") << 400 << QByteArray(R"({"message":"bad type","error":"x"})") << "bad type";
        QTest::newRow("empty message wins") << 500 << QByteArray(R"({"message":"","error":"x"})") << "media_request_failed";
        QTest::newRow("null message gives error") << 500 << QByteArray(R"({"message":null,"error":"x"})") << "x";
        QTest::newRow("message not a text") << 500 << QByteArray(R"({"message":5})") << R"({"message":5})";
        QTest::newRow("plain text trimmed") << 502 << QByteArray("  Bad gateway\n") << "Bad gateway";
        QTest::newRow("empty body") << 503 << QByteArray() << "media_request_failed";
        QTest::newRow("redirects are not followed") << 302 << QByteArray() << "media_request_failed";
    }

    void failedReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        _endpoint->setForcedReply(reply(status, body));
        const auto upload = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), _session(), "x"));
        QVERIFY(upload);
        QCOMPARE(upload->message(), message);
        QCOMPARE(upload->statusCode(), std::optional<int>(status));
        const auto download = failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, "m1", _session(), "x"));
        QVERIFY(download);
        QCOMPARE(download->message(), message);
        QCOMPARE(download->statusCode(), std::optional<int>(status));
        QVERIFY(_filesUnderCache().isEmpty());
    }

    void aRejectedTokenKeepsItsStatus()
    {
        AccountSession stale = _session();
        stale.accessToken = QStringLiteral("stale");
        const auto error = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), stale, "x"));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(401));
        QCOMPARE(error->message(), QStringLiteral("invalid_token"));
    }

    void successReplies()
    {
        _endpoint->setForcedReply(reply(201, R"({"mediaId":"m-7","fileSize":12.9})"));
        const UploadedMedia uploaded =
            TestAsync::run(_service.uploadBytes("0123456789", QStringLiteral("IMAGE/PNG"), _session(), "shot"));
        QCOMPARE(uploaded, (UploadedMedia{"m-7", "image/png", 12, uploaded.localPath}));
        QCOMPARE(QFileInfo(uploaded.localPath).fileName(), QStringLiteral("shot.png"));

        _endpoint->setForcedReply(reply(200, R"({"mediaId":""})"));
        auto missing = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), _session(), "x"));
        QVERIFY(missing);
        QCOMPARE(missing->message(), QStringLiteral("invalid_media_response"));

        _endpoint->setForcedReply(reply(200, "[1]"));
        QVERIFY(failureOf<FormatException>(_service.uploadBytes("x", QString(), _session(), "x")));

        _endpoint->setForcedReply(reply(201, "12", "image/png"));
        QVERIFY(failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, "m-9", _session(), "x")));
    }

    void uploadReplyFileSizes_data()
    {
        QTest::addColumn<QByteArray>("fileSize");
        QTest::addColumn<qint64>("size"); // -1: the reply is refused
        QTest::newRow("fraction truncated") << QByteArray("12.9") << qint64(12);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("largest exact integer") << QByteArray("9007199254740992") << qint64(9'007'199'254'740'992);
        QTest::newRow("beyond exact integers") << QByteArray("9007199254740994") << qint64(-1);
        QTest::newRow("huge") << QByteArray("1e300") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
        QTest::newRow("negative fraction") << QByteArray("-0.5") << qint64(-1);
    }

    void uploadReplyFileSizes()
    {
        QFETCH(QByteArray, fileSize);
        QFETCH(qint64, size);
        _endpoint->setForcedReply(reply(201, R"({"mediaId":"m-7","fileSize":)" + fileSize + "}"));
        auto upload = _service.uploadBytes("0123456789", QStringLiteral("image/png"), _session(), "shot");
        if (size >= 0) {
            QCOMPARE(TestAsync::run(std::move(upload)).fileSize, size);
            return;
        }
        const auto error = failureOf<MediaTransferException>(std::move(upload));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("invalid_media_response"));
        QVERIFY(_filesUnderCache().isEmpty());
    }

    void capsReplyBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("error"); // empty: accepted; "format": a FormatException
        const qint64 cap = MediaService::maxReplyBytes;
        const QByteArray ids = R"("mediaId":"m-1","reportId":"r-1")";
        const QByteArray failure = R"("error":"disk full")";
        for (const bool chunked : {false, true}) {
            const char *framing = chunked ? "in chunks" : "with a length";
            QTest::addRow("success reply at the cap, %s", framing) << 201 << paddedJson(ids, cap) << chunked << QString();
            QTest::addRow("success reply over the cap, %s", framing)
                << 201 << paddedJson(ids, cap + 1) << chunked << "format";
            QTest::addRow("error reply at the cap, %s", framing)
                << 500 << paddedJson(failure, cap) << chunked << "disk full";
            QTest::addRow("error reply over the cap keeps its status, %s", framing)
                << 500 << paddedJson(failure, cap + 1) << chunked << "media_request_failed";
        }
    }

    void capsReplyBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, chunked);
        QFETCH(QString, error);
        MediaEndpoint::Page forced = reply(status, body);
        forced.chunked = chunked;
        _endpoint->setForcedReply(forced);
        if (error.isEmpty()) {
            QCOMPARE(TestAsync::run(_service.uploadBytes("x", QString(), _session(), "x")).mediaId, QStringLiteral("m-1"));
            QCOMPARE(TestAsync::run(_service.uploadJsonDiagnostics("{}", _session())), QStringLiteral("r-1"));
            return;
        }
        if (error == QLatin1String("format")) {
            const auto upload = failureOf<FormatException>(_service.uploadBytes("x", QString(), _session(), "x"));
            QVERIFY(upload);
            QVERIFY2(upload->message().contains(QString::number(MediaService::maxReplyBytes)), qPrintable(upload->message()));
            QVERIFY(failureOf<FormatException>(_service.uploadJsonDiagnostics("{}", _session())));
            QVERIFY(_filesUnderCache().isEmpty());
            return;
        }
        const auto upload = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), _session(), "x"));
        const auto diagnostics = failureOf<MediaTransferException>(_service.uploadJsonDiagnostics("{}", _session()));
        const auto download = failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, "m1", _session(), "x"));
        for (const auto &failed : {upload, diagnostics, download}) {
            QVERIFY(failed);
            QCOMPARE(failed->message(), error);
            QCOMPARE(failed->statusCode(), std::optional<int>(status));
        }
    }

    void refusesDownloadsThatEndAtClose_data()
    {
        QTest::addColumn<qint64>("cutOffAfter"); // -1: the whole file is sent
        QTest::newRow("whole file") << qint64(-1);
        QTest::newRow("file cut short") << qint64(200'000);
    }

    void refusesDownloadsThatEndAtClose()
    {
        // Without a length or chunks, a connection cut short looks like the end of the file.
        QFETCH(qint64, cutOffAfter);
        const QString id = _endpoint->addMedia(randomBytes(500'000), "video/mp4");
        _endpoint->setDownloadsEndAtClose(true);
        if (cutOffAfter >= 0) {
            _endpoint->setDownloadCutOff(MediaEndpoint::CutOff{cutOffAfter, true});
        }
        const auto error = failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, id, _session(), "clip"));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("invalid_media_response"));
        QVERIFY(_filesUnderCache().isEmpty());
        QVERIFY(!TestAsync::run(MediaCache().findCachedFile(id)));
    }

    void repliesThatEndAtClose()
    {
        MediaEndpoint::Page accepted = reply(201, R"({"mediaId":"m-1","reportId":"r-1"})");
        accepted.endsAtClose = true;
        _endpoint->setForcedReply(accepted);
        const auto upload = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), _session(), "x"));
        QVERIFY(upload);
        QCOMPARE(upload->message(), QStringLiteral("invalid_media_response"));
        QVERIFY(_filesUnderCache().isEmpty());

        // A failure still tells its status and text: a cut there costs nothing but the text.
        MediaEndpoint::Page refused = reply(401, R"({"error":"invalid_token"})");
        refused.endsAtClose = true;
        _endpoint->setForcedReply(refused);
        const auto stale = failureOf<MediaTransferException>(_service.uploadBytes("x", QString(), _session(), "x"));
        QVERIFY(stale);
        QCOMPARE(stale->message(), QStringLiteral("invalid_token"));
        QCOMPARE(stale->statusCode(), std::optional<int>(401));
    }

    void uploadsImagesOfKnownTypesOnly()
    {
        const QString jpeg = _profile->filePath(QStringLiteral("photo.JPG"));
        const QString gif = _profile->filePath(QStringLiteral("anim.gif"));
        writeFile(jpeg, "\xff\xd8\xff");
        writeFile(gif, "GIF89a");

        const UploadedMedia uploaded = TestAsync::run(_service.uploadImage(jpeg, _session()));
        QCOMPARE(_endpoint->requests().first().headers.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(QFileInfo(uploaded.localPath).fileName(), QStringLiteral("photo.JPG"));

        const auto error = failureOf<MediaTransferException>(_service.uploadImage(gif, _session()));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("unsupported_image_format"));
        QCOMPARE(_endpoint->requestCount(), 1);

        QVERIFY(failureOf<FileSystemException>(_service.uploadAttachment(_profile->filePath("gone.pdf"), std::nullopt, _session())));
    }

    void sendsDiagnostics()
    {
        const QByteArray report = R"({"schema":"talvo-call-diagnostics-v1"})";
        const QString id = TestAsync::run(_service.uploadJsonDiagnostics(report, _session(), _base()));
        QVERIFY(!id.isEmpty());
        QCOMPARE(_endpoint->diagnosticsReports(), QList<QByteArray>{report});
        QCOMPARE(_endpoint->requests().first().headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(_filesUnderCache().isEmpty());
        QCOMPARE(MediaUsageStore::instance().current().uploadedBytes, 0);
    }

    // A service made with the defaults (the crash reports' upload) trusts what every connection of
    // the program trusts: the authorities SSL_CERT_FILE names.
    void aDefaultServiceTrustsThePlatformTrust()
    {
        const ScopedEnv trust("SSL_CERT_FILE", (TestTls::caDirectory() + QStringLiteral("/ca.pem")).toUtf8());
        const MediaService service;
        const QString id = TestAsync::run(service.uploadJsonDiagnostics("{}", _session(), _base()));
        QVERIFY(!id.isEmpty());
    }

    void aBrokenDownloadLeavesNothingInTheCache()
    {
        const QString id = _endpoint->addMedia(randomBytes(2'000'000), "video/mp4");
        _endpoint->setDownloadCutOff(MediaEndpoint::CutOff{700'000, true});
        QVERIFY(failureOf<SocketException>(_service.downloadToFile(std::nullopt, id, _session(), "clip")));
        QVERIFY(_filesUnderCache().isEmpty());
        QVERIFY(!TestAsync::run(MediaCache().findCachedFile(id)));

        _endpoint->setDownloadCutOff(std::nullopt);
        const QString path = TestAsync::run(_service.downloadToFile(std::nullopt, id, _session(), "clip"));
        QCOMPARE(QFileInfo(path).size(), 2'000'000);
    }

    void aStalledDownloadTimesOut()
    {
        ScopedFakeClock fake;
        const QString id = _endpoint->addMedia(randomBytes(500'000), "video/mp4");
        _endpoint->setDownloadCutOff(MediaEndpoint::CutOff{100'000, false});
        auto download = _service.downloadToFile(std::nullopt, id, _session(), "clip");
        // Wait on the network, not on a timer, until the server has gone silent mid-body.
        QTRY_COMPARE(_endpoint->stalledDownloads(), 1);
        QVERIFY(!download.isReady());

        fake.clock.advance(MediaService::idleTimeout);
        const auto error = failureOf<SocketException>(std::move(download));
        QVERIFY(error);
        QVERIFY2(error->message().contains(QLatin1String("timed out")), qPrintable(error->message()));
        QVERIFY(_filesUnderCache().isEmpty());
        QVERIFY(!TestAsync::run(MediaCache().findCachedFile(id)));
    }

    void refusesDownloadsAboveTheLimit()
    {
        const QString id = _endpoint->addMedia(randomBytes(MediaService::maxUploadBytes + 1), "video/mp4");
        const auto error = failureOf<MediaTransferException>(_service.downloadToFile(std::nullopt, id, _session(), "big"));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("attachment_too_large"));
        QVERIFY(_filesUnderCache().isEmpty());
    }

    void cacheFileNames_data()
    {
        QTest::addColumn<std::optional<QString>>("mimeType");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("name");
        const auto type = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("hint keeps its extension") << type("image/png") << "avatar.jpg" << "avatar.jpg";
        QTest::newRow("extension from the type") << type("image/png") << "image" << "image.png";
        QTest::newRow("nothing at all") << std::optional<QString>() << "" << "attachment.bin";
        QTest::newRow("upper-case type") << type("IMAGE/JPEG") << "x" << "x.jpg";
        QTest::newRow("type with parameters") << type("text/plain; charset=utf-8") << "x" << "x.bin";
        QTest::newRow("leading dot only") << type("audio/ogg") << ".voice" << ".voice.ogg";
        QTest::newRow("unsafe name") << type("application/pdf") << "../con" << "_con.pdf";
    }

    void cacheFileNames()
    {
        QFETCH(std::optional<QString>, mimeType);
        QFETCH(QString, hint);
        QFETCH(QString, name);
        QCOMPARE(MediaCache::normalizedFileName(mimeType, hint), name);
    }

    void cacheHousekeeping()
    {
        const QString odd = TestAsync::run(MediaCache().cacheFile(QStringLiteral("a/b c"), std::nullopt, "f"));
        const QString root = TestAsync::run(MediaCache().cacheRootDir());
        QCOMPARE(QDir(root).relativeFilePath(odd), QStringLiteral("a%2Fb%20c/f.bin"));
        writeFile(odd, QByteArray(10, 'x'));
        writeFile(TestAsync::run(MediaCache().cacheFile("m2", QStringLiteral("image/png"), "p")), QByteArray(20, 'y'));
        writeFile(QDir(root).filePath("outbox/42/queued.jpg"), QByteArray(5, 'z'));
        QCOMPARE(TestAsync::run(_service.getCacheStats()), (MediaCacheStats{2, 30}));

        TestAsync::run(_service.evictCachedMedia(QStringLiteral("never-cached")));
        QVERIFY(!QFileInfo::exists(QDir(root).filePath("never-cached")));

        TestAsync::run(_service.clearCachedMedia());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"outbox"});
        QCOMPARE(TestAsync::run(_service.getCacheStats()), (MediaCacheStats{0, 0}));
    }

    // A media id is a peer's text: whatever it says, its folder is never the outbox of unsent
    // attachments (in any letter case), so evicting or clearing it never reaches a pending upload.
    void mediaIdsNeverNameTheOutbox_data()
    {
        QTest::addColumn<QString>("mediaId");
        QTest::addColumn<QString>("folder");
        QTest::newRow("the outbox's name") << "outbox" << "%6Futbox";
        QTest::newRow("upper case") << "OUTBOX" << "%4FUTBOX";
        QTest::newRow("mixed case") << "Outbox" << "%4Futbox";
        QTest::newRow("blanks around it") << " outbox " << "%6Futbox";
        QTest::newRow("a longer name") << "outbox2" << "outbox2";
        QTest::newRow("a staged reference") << "outbox:42" << "outbox%3A42";
    }

    void mediaIdsNeverNameTheOutbox()
    {
        QFETCH(QString, mediaId);
        QFETCH(QString, folder);
        const MediaCache cache;
        const QString root = TestAsync::run(cache.cacheRootDir());
        const QString staged = QDir(root).filePath("outbox/42/queued.jpg");
        writeFile(staged, "pending");

        const QString entry = TestAsync::run(cache.cacheEntryDir(mediaId));
        QCOMPARE(QDir(root).relativeFilePath(entry), folder);
        TestAsync::run(cache.evict(mediaId));
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(QFileInfo::exists(staged));

        writeFile(TestAsync::run(cache.cacheFile(mediaId, std::nullopt, "f")), "cached");
        QCOMPARE(TestAsync::run(_service.getCacheStats()), (MediaCacheStats{1, 6}));
        TestAsync::run(_service.clearCachedMedia());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"outbox"});
        QCOMPARE(readFile(staged), QByteArray("pending"));
    }

    // A preview beside a downloaded file is never taken for the file, and a file kept under a name
    // of its own is found by that name alone.
    void cachedLookupsSkipPreviewsAndFindExactNames()
    {
        const MediaCache cache;
        const QString folder = TestAsync::run(cache.cacheEntryDir(QStringLiteral("m1")));
        writeFile(QDir(folder).filePath("photo_preview.png"), QByteArray(4, 'p'));
        QVERIFY(!TestAsync::run(cache.findCachedFile(QStringLiteral("m1"))));
        writeFile(QDir(folder).filePath("photo.jpg"), QByteArray(4, 'j'));
        QCOMPARE(QFileInfo(*TestAsync::run(cache.findCachedFile(QStringLiteral("m1")))).fileName(),
                 QStringLiteral("photo.jpg"));
        QVERIFY(!TestAsync::run(cache.findCachedFileNamed(QStringLiteral("m1"), QStringLiteral("blob.enc"))));

        const QByteArray bytes = randomBytes(1000);
        const QString id = _endpoint->addMedia(bytes, "application/octet-stream");
        TestAsync::run(cache.cacheEntryDir(id));
        writeFile(QDir(TestAsync::run(cache.cacheEntryDir(id))).filePath("plain.jpg"), QByteArray(3, 'x'));
        const QString blob =
            TestAsync::run(_service.downloadNamedToFile(std::nullopt, id, _session(), QStringLiteral("blob.enc")));
        QCOMPARE(QFileInfo(blob).fileName(), QStringLiteral("blob.enc"));
        QVERIFY(readFile(blob) == bytes);
        const QString again =
            TestAsync::run(_service.downloadNamedToFile(std::nullopt, id, _session(), QStringLiteral("blob.enc")));
        QCOMPARE(again, blob);
        QCOMPARE(_endpoint->requestCount(), 1);
    }

    void writesDecryptedAttachments()
    {
        const QString first = TestAsync::run(_service.writeTempAttachment("one", QStringLiteral("ref/1"), "report"));
        const QString second = TestAsync::run(_service.writeTempAttachment("two", QStringLiteral("ref/1"), "report"));
        QCOMPARE(first, second);
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("ref%2F1_report.bin"));
        QCOMPARE(QFileInfo(first).dir().dirName(), QStringLiteral("talvo-e2e-media"));
        QCOMPARE(readFile(first), QByteArray("two"));
        QCOMPARE(fileMode(first), mode_t(0600));
    }

    // Two accounts in one process (a test's devices) each keep their media in their own roots.
    void cacheInTheOwnersRoots()
    {
        QTemporaryDir own;
        const QString dataRoot = own.filePath(QStringLiteral("data"));
        const QString tempRoot = own.filePath(QStringLiteral("temp"));
        const MediaService service(TestTls::clientConfiguration(), ProfileRoots(dataRoot, tempRoot));
        const QString id = _endpoint->addMedia("ours", "text/plain");

        const QString downloaded = TestAsync::run(service.downloadToFile(std::nullopt, id, _session(), "note"));
        QCOMPARE(QFileInfo(downloaded).absolutePath(), QDir(dataRoot).filePath("media-cache/" + id));
        const QString decrypted = TestAsync::run(service.writeTempAttachment("plain", id, "note.txt"));
        QCOMPARE(QFileInfo(decrypted).absolutePath(), QDir(tempRoot).filePath("talvo-e2e-media"));
        QCOMPARE(fileMode(dataRoot), mode_t(0700));
        QCOMPARE(fileMode(tempRoot), mode_t(0700));
        QVERIFY(_filesUnderCache().isEmpty());
        QCOMPARE(TestAsync::run(_service.getCacheStats()), (MediaCacheStats{0, 0}));

        TestAsync::run(service.evictCachedMedia(id));
        QVERIFY(!QFileInfo::exists(downloaded));
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaService)
#include "tst_mediaservice.moc"
