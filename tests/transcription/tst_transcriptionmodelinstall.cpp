/*
 * Installs a speech model over HTTPS from a local development server and checks what ends up on
 * disk, which progress is reported and which error comes out. A test puts an archive page on the
 * shared server, builds a service that points at its address, runs the install to its end and then
 * compares folder listings and file contents. The server and the temporary profile live as long as
 * the test object, so init() wipes the profile and lifts the download cut-off before each test and
 * each data row. The failure tests first lay down an older model with a marker file, and the
 * marker must still be there afterwards. Data functions hold the cases, while the function of the
 * same name without the suffix runs one row.
 */
#include "net/SocketException.h"
#include "platform/FileSystemException.h"
#include "platform/StateError.h"
#include "server/DevServer.h"
#include "support/FakeClock.h"
#include "support/TarBz2Builder.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "transcription/TranscriptionException.h"
#include "transcription/TranscriptionService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

using devserver::DevServer;
using devserver::MediaEndpoint;

using namespace std::chrono_literals;

// QTest stores column values as QVariant, so a Page needs a metatype before addColumn and QFETCH
// can use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(MediaEndpoint::Page)

namespace {

// Incompressible bytes, so that the archive arrives in several chunks.
QByteArray noise(int size)
{
    // The buffer starts with undefined content, and the loop below writes each byte of it. The
    // fixed seed gives the same bytes on every call, which the disk limit rows rely on: they
    // measure one archive and the test then serves another that must have the same size.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

// Packs five wanted files among entries that an install must leave out. An empty top gives the
// flat layout, with names such as "./tokens.txt"; "model" gives "model/tokens.txt". The symlink
// and the device carry wanted file names in subfolders, so picking entries by base name alone
// would let them collide with the real ones. The entry with three steps up would land beside the
// model or higher, which is why the install test lists both the models folder and the profile
// root.
TarBz2Builder modelArchive(const QString &top, const QByteArray &version)
{
    const QString prefix = top.isEmpty() ? QStringLiteral("./") : top + QLatin1Char('/');
    return TarBz2Builder()
        .folder(prefix)
        .file(prefix + QStringLiteral("tokens.txt"), "tokens " + version)
        .file(prefix + QStringLiteral("encoder.int8.onnx"), "encoder " + version)
        .file(prefix + QStringLiteral("decoder.int8.onnx"), "decoder " + version)
        .file(prefix + QStringLiteral("joiner.int8.onnx"), "joiner " + version)
        .file(prefix + QStringLiteral("bpe.model"), "bpe " + version)
        .file(prefix + QStringLiteral("encoder.onnx"), noise(300'000)) // full precision: not wanted
        .file(prefix + QStringLiteral("test_wavs/0.wav"), "RIFF")
        .file(prefix + QStringLiteral("../../../escaped/tokens.txt"), "escaped")
        .entry(TarBz2Builder::Kind::symlink, prefix + QStringLiteral("sub/bpe.model"), QStringLiteral("/etc/passwd"))
        .entry(TarBz2Builder::Kind::characterDevice, prefix + QStringLiteral("dev/tokens.txt"));
}

// With chunked set, the reply carries no length, so the client can't turn received bytes into a
// fraction and has to notice a missing end by other means.
MediaEndpoint::Page archivePage(const QByteArray &body, int status = 200, bool chunked = false)
{
    return MediaEndpoint::Page{body, "application/x-bzip2", status, {}, chunked};
}

// Hidden and System are included so that dot files, broken links and device files show up too. The
// result is sorted by name, so a test can compare it with an exact list and thereby prove that
// nothing else is left in the folder. Subfolders are not entered.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTranscriptionModelInstall : public QObject
{
    Q_OBJECT

private:
    TemporaryProfile _profile;
    DevServer _server;

    MediaEndpoint &media() { return _server.media(); }
    // The path starts with a slash, so resolving keeps the scheme, host and port of the base and
    // replaces its whole path.
    QUrl url(const QString &path) { return media().baseUrl().resolved(QUrl(path)); }

    // The service is never handed this path. The status test confirms that modelDirectory()
    // arrives at the same folder, and the other tests build on that.
    QString modelsFolder() const { return _profile.filePath(QStringLiteral("transcription-models")); }
    // Workspaces, downloads and the lock are siblings of this folder whose names begin with its
    // name, for example "zipformer-ru-small-int8.install.lock". Listing modelsFolder() therefore
    // reveals any of them that remain.
    QString modelFolder() const { return modelsFolder() + QStringLiteral("/zipformer-ru-small-int8"); }

    // Starts from the default dependencies and replaces just the address, the TLS settings and the
    // archive limits. Leaving out the limits applies those of a default Limits value, whatever
    // defaults() had set.
    static TranscriptionService serviceFor(const QUrl &archive,
                                           const QSslConfiguration &tls = TestTls::clientConfiguration(),
                                           const ModelArchiveExtractor::Limits &limits = {})
    {
        TranscriptionService::Dependencies dependencies = TranscriptionService::Dependencies::defaults();
        dependencies.modelArchiveUrl = archive;
        dependencies.tlsConfiguration = tls;
        dependencies.modelArchiveLimits = limits;
        return TranscriptionService(dependencies);
    }

    // An installed model of an earlier install, with a marker that shows it was not touched.
    void installPreviousModel()
    {
        // A failed QVERIFY returns from this helper alone; the calling test goes on, though it is
        // already marked as failed.
        QVERIFY(QDir().mkpath(modelFolder()));
        // These names form a complete transducer, so the status stays "installed" as long as the
        // folder is untouched. The archive brings int8 names instead, so a new model merged into
        // the old folder would leave encoder.onnx and the marker visible in the listing.
        for (const char *name : {"tokens.txt", "encoder.onnx", "decoder.onnx", "joiner.onnx", "previous.marker"}) {
            QFile file(modelFolder() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.listen()); }

    void init()
    {
        // A cut-off set by one row would otherwise shorten the download of the next: rows with
        // cutOffAfter -1 don't touch the setting. Served pages are not cleared here, so a test
        // that downloads serves its own page first.
        media().setDownloadCutOff(std::nullopt);
        // The whole root goes, not just the models folder, because a test also expects the root to
        // hold a single entry after an install.
        QDir(_profile.root()).removeRecursively();
        QVERIFY(QDir().mkpath(_profile.root()));
    }

    void statusFollowsTheFilesInTheModelFolder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("installed");
        QTest::newRow("transducer, int8")
            << QStringList{"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx"} << true;
        // The BPE model is optional, and full precision files count as well as int8 ones.
        QTest::newRow("transducer without BPE model")
            << QStringList{"tokens.txt", "encoder.onnx", "decoder.onnx", "joiner.onnx"} << true;
        QTest::newRow("moonshine, merged") << QStringList{"tokens.txt", "encode.onnx", "decoder.onnx"} << true;
        // Spellings are mixed here: "tokens" without an extension, int8 on one file, an underscore
        // in one decoder name and a hyphen in the other. The status has to accept them all.
        QTest::newRow("moonshine, split") << QStringList{"tokens", "preprocess.onnx", "encode.int8.onnx",
                                                         "uncached_decode.onnx", "cached-decoder.onnx"}
                                          << true;
        // Close to the merged moonshine row, which is valid with "encode" and "decoder". Here the
        // file is "encoder", so it must be read as a transducer that lacks its joiner.
        QTest::newRow("transducer without joiner")
            << QStringList{"tokens.txt", "encoder.onnx", "decoder.int8.onnx"} << false;
        // The trailing slash makes the test create a folder of that name. An entry that exists but
        // isn't a file must not count.
        QTest::newRow("tokens as a folder")
            << QStringList{"tokens.txt/", "encoder.onnx", "decoder.onnx", "joiner.onnx"} << false;
        QTest::newRow("empty folder") << QStringList{} << false;
    }

    void statusFollowsTheFilesInTheModelFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, installed);
        QVERIFY(QDir().mkpath(modelFolder()));
        for (const QString &name : files) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(modelFolder() + QLatin1Char('/') + name));
            } else {
                // Opening for writing creates the file and leaves it empty, so the rows marked as
                // installed also show that the status goes by names and not by sizes or contents.
                QFile file(modelFolder() + QLatin1Char('/') + name);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        // This test serves no page at that path: the status and the folder have to come from the
        // disk without a download.
        TranscriptionService service = serviceFor(url(QStringLiteral("/none")));
        const TranscriptionModelStatus status = TestAsync::run(service.getDefaultModelStatus());
        // The display name is expected in the status whether or not a model is installed.
        QCOMPARE(status, (TranscriptionModelStatus{installed, QStringLiteral("Russian small Zipformer int8")}));
        QCOMPARE(TestAsync::run(service.modelDirectory()), modelFolder());
    }

    void installsFromEitherArchiveLayout_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("previousModel");
        QTest::newRow("top folder, fresh") << QStringLiteral("sherpa-onnx-small-zipformer-ru") << false;
        QTest::newRow("flat, fresh") << QString() << false;
        QTest::newRow("top folder, replacing a model") << QStringLiteral("model") << true;
    }

    void installsFromEitherArchiveLayout()
    {
        QFETCH(QString, top);
        QFETCH(bool, previousModel);
        if (previousModel) {
            installPreviousModel();
        }
        // Leftovers of interrupted installs, old layout and new.
        QVERIFY(QDir().mkpath(modelFolder() + QStringLiteral(".install-1-2/extract/model")));
        QVERIFY(QDir().mkpath(modelFolder() + QStringLiteral(".download/part")));
        // The temporary closes the file at the end of the statement, leaving an empty leftover.
        QFile(modelFolder() + QStringLiteral(".tar.bz2.download")).open(QIODevice::WriteOnly);
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(top, "v2").bytes()));

        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")));
        QList<double> progress;
        TestAsync::run(service.installDefaultTranscriptionModel([&](double fraction) { progress << fraction; }));

        // Exactly the five wanted names may be there. The full precision encoder, the wav file,
        // and with a previous model also its marker and plain .onnx files, must be gone.
        QCOMPARE(
            listing(modelFolder()),
            (QStringList{"bpe.model", "decoder.int8.onnx", "encoder.int8.onnx", "joiner.int8.onnx", "tokens.txt"}));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/encoder.int8.onnx")), QByteArray("encoder v2"));
        // No workspace, leftover, lock or escaped entry remains beside the model.
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
        QCOMPARE(listing(_profile.root()), QStringList{"transcription-models"});
        QVERIFY(TestAsync::run(service.getDefaultModelStatus()).installed);

        // The three closing reports plus at least one from the download itself. It also guards the
        // mid() below, which needs three entries: with 7 reports it starts at index 4.
        QVERIFY(progress.size() >= 4);
        QCOMPARE(progress.mid(progress.size() - 3), (QList<double>{0.75, 0.9, 1.0}));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // The first report has to come from inside the download, strictly below the 0.75 that
        // marks its end. This needs a reply with a length and an archive large enough to arrive in
        // pieces, hence the noise.
        QVERIFY(progress.first() > 0 && progress.first() < 0.75);
    }

    void replyWithoutLengthReportsOnlyTheEndOfTheDownload()
    {
        media().servePage(QStringLiteral("/model.tar.bz2"),
                          archivePage(modelArchive(QString(), "v2").bytes(), 200, true));
        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")));
        QList<double> progress;
        TestAsync::run(service.installDefaultTranscriptionModel([&](double fraction) { progress << fraction; }));
        // An exact comparison: without a total, no fraction may be made up before 0.75.
        QCOMPARE(progress, (QList<double>{0.75, 0.9, 1.0}));
    }

    void failuresLeaveThePreviousModelInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<MediaEndpoint::Page>("page");
        // QTest compares the type of each value with its column, so the rows write qint64(-1); a
        // plain -1 would be an int and abort the run.
        QTest::addColumn<qint64>("cutOffAfter"); // body bytes; -1 serves the whole body
        QTest::addColumn<QString>("expectedError");

        const QByteArray archive = modelArchive(QStringLiteral("model"), "v2").bytes();
        // The %1 stands for the full address, which is known only once the test has resolved the
        // path against the running server.
        QTest::newRow("404") << "/missing.tar.bz2" << archivePage("no such file", 404) << qint64(-1)
                             << QStringLiteral("transcription_model_download_failed: HTTP 404 for %1");
        QTest::newRow("empty") << "/empty.tar.bz2" << archivePage({}) << qint64(-1)
                               << QStringLiteral(
                                      "transcription_model_download_failed: Downloaded model file is empty.");
        QTest::newRow("cut off") << "/cut.tar.bz2" << archivePage(archive) << archive.size() / 2
                                 << QStringLiteral("network");
        // Without a length there is no byte count to compare with, so the break has to be noticed
        // from the transfer ending early.
        QTest::newRow("cut off, no length") << "/cut-unknown.tar.bz2" << archivePage(archive, 200, true)
                                            << archive.size() / 2 << QStringLiteral("network");
        // Half an archive that the server presents as whole: only unpacking can tell.
        QTest::newRow("truncated archive") << "/truncated.tar.bz2" << archivePage(archive.left(archive.size() / 2))
                                           << qint64(-1) << QStringLiteral("transcription_model_extract_failed: ");
        QTest::newRow("not an archive") << "/text.tar.bz2" << archivePage("just text") << qint64(-1)
                                        << QStringLiteral("transcription_model_extract_failed: ");
        // The archive unpacks without trouble but lacks decoder and joiner, so the check of the
        // unpacked model has to reject it.
        QTest::newRow("incomplete model") << "/partial.tar.bz2"
                                          << archivePage(TarBz2Builder()
                                                             .file(QStringLiteral("m/tokens.txt"), "t")
                                                             .file(QStringLiteral("m/encoder.int8.onnx"), "e")
                                                             .bytes())
                                          << qint64(-1) << QStringLiteral("transcription_model_invalid");
    }

    void failuresLeaveThePreviousModelInPlace()
    {
        QFETCH(QString, path);
        QFETCH(MediaEndpoint::Page, page);
        QFETCH(qint64, cutOffAfter);
        QFETCH(QString, expectedError);
        installPreviousModel();
        media().servePage(path, page);
        if (cutOffAfter >= 0) {
            media().setDownloadCutOff(MediaEndpoint::CutOff{cutOffAfter, true});
        }
        const QUrl address = url(path);
        TranscriptionService service = serviceFor(address);

        QString error;
        try {
            TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
        } catch (const TranscriptionException &e) {
            error = e.describe();
        } catch (const SocketException &) {
            // Socket error texts vary by platform, so these failures are reduced to one fixed
            // word. Exceptions of other types leave the test and fail it; if nothing is thrown,
            // error stays empty and matches no row.
            error = QStringLiteral("network");
        }
        const QString expected =
            expectedError.contains(QLatin1String("%1")) ? expectedError.arg(address.toString()) : expectedError;
        // An expected text that ends in ": " is a prefix, since details of the unpacking error
        // follow it. Others, such as "transcription_model_invalid", must match in full.
        QVERIFY2(expectedError.endsWith(QLatin1String(": ")) ? error.startsWith(expected) : error == expected,
                 qPrintable(error));

        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
        // A failed install has to remove its workspace and lock too, not just spare the old model.
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
        QVERIFY(TestAsync::run(service.getDefaultModelStatus()).installed);
    }

    void limitsLeaveThePreviousModelInPlace_data()
    {
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<qint64>("diskBytes"); // what the disk holds beside the reserve; the archive is its first part
        QTest::addColumn<QString>("expectedError"); // the start of the error's text
        // The test builds its archive again from the same arguments, so this size is also the size
        // of the one it serves.
        const qint64 archiveSize = modelArchive(QString(), "v2").bytes().size();
        // "tokens v2" has 9 bytes and just fits, while "encoder v2" has 10 and is one over. The
        // disk of 2^40 bytes keeps free space from being the cause.
        QTest::newRow("a model file over the size limit")
            << qint64(9) << (qint64(1) << 40)
            << QStringLiteral("transcription_model_extract_failed: Model archive entry for ");
        // One byte short of the archive, so the install has to fail before unpacking, and the
        // message lacks the extraction prefix.
        QTest::newRow("no room for the archive")
            << (qint64(1) << 31) << archiveSize - 1 << QStringLiteral("Not enough free disk space: ");
        // The archive fits and leaves 20 bytes, but the five wanted files need 9 + 10 + 10 + 9 + 6
        // = 44. The same shortage now occurs during unpacking and carries the extraction prefix.
        QTest::newRow("no room for the unpacked model")
            << (qint64(1) << 31) << archiveSize + 20
            << QStringLiteral("transcription_model_extract_failed: Not enough free disk space: ");
    }

    void limitsLeaveThePreviousModelInPlace()
    {
        QFETCH(qint64, maxEntryBytes);
        QFETCH(qint64, diskBytes);
        QFETCH(QString, expectedError);
        installPreviousModel();
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(QString(), "v2").bytes()));
        const qint64 reserve = 4096;
        const QString models = modelsFolder();
        // A small disk that only the install's workspace fills.
        const auto freeBytes = [models, diskBytes, reserve](const QString &) {
            // Measures the workspace afresh on each call, so the disk fills as the install writes.
            // With the archive stored in the last row, used equals archiveSize and the result is
            // 4096 + 20: 20 bytes above the reserve. The previous model isn't counted, nor is the
            // lock, whose name has ".install." and not ".install-".
            qint64 used = 0;
            QDirIterator it(models, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                used += path.contains(QLatin1String(".install-")) ? QFileInfo(path).size() : 0;
            }
            return reserve + diskBytes - used;
        };
        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")), TestTls::clientConfiguration(),
                                                  {maxEntryBytes, {freeBytes, reserve}});

        QString error;
        try {
            TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
        } catch (const TranscriptionException &e) {
            error = e.describe();
        } catch (const FileSystemException &e) {
            // Running out of space may surface as a plain file system error or wrapped in a
            // transcription error, depending on the stage. The expected text tells the two apart.
            error = e.describe();
        }
        QVERIFY2(error.startsWith(expectedError), qPrintable(error));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }

    void untrustedServerIsRefused()
    {
        installPreviousModel();
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(QString(), "v2").bytes()));
        // The system's trust store alone: the development CA is not in it.
        TranscriptionService service =
            serviceFor(url(QStringLiteral("/model.tar.bz2")), QSslConfiguration::defaultConfiguration());
        // The page is there and complete, so the failed certificate check is what has to stop the
        // install, and it surfaces as the same exception type as other network failures.
        QVERIFY_THROWS_EXCEPTION(SocketException,
                                 TestAsync::run(service.installDefaultTranscriptionModel([](double) {})));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
    }

    void failingProgressReportAfterTheSwapStillCountsAsInstalled()
    {
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(QString(), "v2").bytes()));
        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")));
        TestAsync::run(service.installDefaultTranscriptionModel([](double fraction) {
            // 1.0 is the last report and exactly representable, so comparing with == works. By
            // then the new model is in place, and the exception must not come out of run() or undo
            // the install.
            if (fraction == 1.0) {
                throw StateError(QStringLiteral("screen closed"));
            }
        }));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/tokens.txt")), QByteArray("tokens v2"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }

    void secondInstallIsRefusedWhileTheFirstRuns()
    {
        installPreviousModel();
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(QString(), "v2").bytes()));
        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")));

        // The first install runs up to its download and waits there.
        auto first = service.installDefaultTranscriptionModel([](double) {});
        // If the first install had already ended, the second would rightly be allowed and the
        // check below would prove nothing.
        QVERIFY(!first.isReady());
        const QStringList during = listing(modelsFolder());
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(service.installDefaultTranscriptionModel([](double) {})));
        // A second install that cleaned up leftovers before checking the lock would delete the
        // running one's workspace, and the listing would change.
        QCOMPARE(listing(modelsFolder()), during); // the first one's workspace survived

        TestAsync::run(std::move(first));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/tokens.txt")), QByteArray("tokens v2"));
        // Once it ended, installing again is allowed.
        TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
    }

    void lockLeftByACrashedInstallIsTakenOver()
    {
        QVERIFY(QDir().mkpath(modelsFolder()));
        // The lock file of a process that no longer runs (QLockFile's format: pid, application, host).
        QFile lock(modelFolder() + QStringLiteral(".install.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // QLockFile tests whether the pid is alive only if the host name is this machine's, so the
        // real host name is written. The pid lies just below the largest 32-bit signed value,
        // 2147483647, where no running process is to be expected.
        lock.write("2147483000\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                   + QSysInfo::machineHostName().toUtf8() + "\n");
        // Closing flushes the text, so the install reads a full lock file and not an empty one.
        lock.close();
        media().servePage(QStringLiteral("/model.tar.bz2"), archivePage(modelArchive(QString(), "v2").bytes()));
        TranscriptionService service = serviceFor(url(QStringLiteral("/model.tar.bz2")));
        TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }

    void connectingGivesUpAfterThirtySeconds()
    {
        // Has to exist before the install starts, so that the connection timeout is measured on
        // the fake clock and the test needn't wait for thirty real seconds.
        ScopedFakeClock fake;
        installPreviousModel();
        // Accepts connections but never answers the TLS handshake, which no HTTPS endpoint can be
        // made to do: it completes every handshake before it reads a request.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        TranscriptionService service =
            serviceFor(QUrl(QStringLiteral("https://localhost:%1/model.tar.bz2").arg(silent.serverPort())));

        auto install = service.installDefaultTranscriptionModel([](double) {});
        // Turns the event loop until the TCP connection has arrived. From here on the install
        // waits for the handshake, so the limit is shown to cover that phase and not just the TCP
        // connect.
        QTRY_VERIFY(silent.hasPendingConnections());
        fake.clock.advance(29s);
        // Gives an expired timer the chance to fire. Without it, the next check would pass even if
        // the limit were shorter than 29 seconds.
        QCoreApplication::processEvents();
        QVERIFY(!install.isReady());
        // Brings the total to exactly 30 seconds, so the limit is pinned between 29 and 30.
        fake.clock.advance(1s);
        QVERIFY_THROWS_EXCEPTION(SocketException, TestAsync::run(std::move(install)));
        QCOMPARE(TestFiles::read(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc file must be included below it,
// where the class is already defined.
TALVO_TEST_GUILESS_MAIN(TestTranscriptionModelInstall)
#include "tst_transcriptionmodelinstall.moc"
