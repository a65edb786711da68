#include "platform/NetworkException.h"
#include "platform/StateError.h"
#include "services/TranscriptionException.h"
#include "services/TranscriptionService.h"
#include "support/FakeClock.h"
#include "support/TarBz2Builder.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QSysInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A minimal HTTPS file server on loopback with the development certificate: one GET per
// connection, answered from a table of paths, optionally cut off after some body bytes.
class ArchiveServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool statesLength = true;
        qint64 cutOffAfter = -1;
    };

    ArchiveServer()
    {
        _server.setSslConfiguration(TestTls::serverConfiguration());
        connect(&_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (_server.hasPendingConnections()) {
                _serve(static_cast<QSslSocket *>(_server.nextPendingConnection()));
            }
        });
        if (!_server.listen(QHostAddress::LocalHost)) {
            qFatal("test server cannot listen");
        }
    }

    void route(const QString &path, Route route) { _routes.insert(path, std::move(route)); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://localhost:%1%2").arg(_server.serverPort()).arg(path));
    }

private:
    void _serve(QSslSocket *socket)
    {
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        const auto answer = [this, socket] {
            QByteArray &request = _requests[socket];
            request += socket->readAll();
            if (!request.contains("\r\n\r\n")) {
                return;
            }
            const QString path = QString::fromLatin1(request.split(' ').value(1));
            const Route route = _routes.value(path, Route{404, "not here", true, -1});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\nConnection: close\r\n";
            if (route.statesLength) {
                head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
            }
            socket->write(head + "\r\n");
            socket->write(route.cutOffAfter >= 0 ? route.body.left(route.cutOffAfter) : route.body);
            socket->disconnectFromHost();
            _requests.remove(socket);
        };
        connect(socket, &QSslSocket::readyRead, socket, answer);
        // The request may have arrived with the end of the handshake, before anyone listened.
        QMetaObject::invokeMethod(socket, answer, Qt::QueuedConnection);
    }

    QSslServer _server;
    QHash<QString, Route> _routes;
    QHash<QSslSocket *, QByteArray> _requests;
};

} // namespace

Q_DECLARE_METATYPE(ArchiveServer::Route)

namespace {

// Incompressible bytes, so that the archive arrives in several chunks.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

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

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    ArchiveServer _server;

    QString modelsFolder() const { return _profile.filePath(QStringLiteral("transcription-models")); }
    QString modelFolder() const { return modelsFolder() + QStringLiteral("/zipformer-ru-small-int8"); }

    static TranscriptionService serviceFor(const QUrl &archive, const QSslConfiguration &tls = TestTls::clientConfiguration())
    {
        TranscriptionService::Dependencies dependencies = TranscriptionService::Dependencies::defaults();
        dependencies.modelArchiveUrl = archive;
        dependencies.tlsConfiguration = tls;
        return TranscriptionService(dependencies);
    }

    // An installed model of an earlier install, with a marker that shows it was not touched.
    void installPreviousModel()
    {
        QVERIFY(QDir().mkpath(modelFolder()));
        for (const char *name : {"tokens.txt", "encoder.onnx", "decoder.onnx", "joiner.onnx", "previous.marker"}) {
            QFile file(modelFolder() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
    }

private Q_SLOTS:
    void init()
    {
        QDir(_profile.root()).removeRecursively();
        QVERIFY(QDir().mkpath(_profile.root()));
    }

    void statusFollowsTheFilesInTheModelFolder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("installed");
        QTest::newRow("transducer, int8") << QStringList{"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx"} << true;
        QTest::newRow("transducer without BPE model") << QStringList{"tokens.txt", "encoder.onnx", "decoder.onnx", "joiner.onnx"} << true;
        QTest::newRow("moonshine, merged") << QStringList{"tokens.txt", "encode.onnx", "decoder.onnx"} << true;
        QTest::newRow("moonshine, split")
            << QStringList{"tokens", "preprocess.onnx", "encode.int8.onnx", "uncached_decode.onnx", "cached-decoder.onnx"} << true;
        QTest::newRow("transducer without joiner") << QStringList{"tokens.txt", "encoder.onnx", "decoder.int8.onnx"} << false;
        QTest::newRow("tokens as a folder") << QStringList{"tokens.txt/", "encoder.onnx", "decoder.onnx", "joiner.onnx"} << false;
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
                QFile file(modelFolder() + QLatin1Char('/') + name);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/none")));
        const TranscriptionModelStatus status = TestAsync::run(service.getDefaultModelStatus());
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
        QFile(modelFolder() + QStringLiteral(".tar.bz2.download")).open(QIODevice::WriteOnly);
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(top, "v2").bytes()});

        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")));
        QList<double> progress;
        TestAsync::run(service.installDefaultTranscriptionModel([&](double fraction) { progress << fraction; }));

        QCOMPARE(listing(modelFolder()), (QStringList{"bpe.model", "decoder.int8.onnx", "encoder.int8.onnx", "joiner.int8.onnx", "tokens.txt"}));
        QCOMPARE(readFile(modelFolder() + QStringLiteral("/encoder.int8.onnx")), QByteArray("encoder v2"));
        // No workspace, leftover, lock or escaped entry remains beside the model.
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
        QCOMPARE(listing(_profile.root()), QStringList{"transcription-models"});
        QVERIFY(TestAsync::run(service.getDefaultModelStatus()).installed);

        QVERIFY(progress.size() >= 4);
        QCOMPARE(progress.mid(progress.size() - 3), (QList<double>{0.75, 0.9, 1.0}));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(progress.first() > 0 && progress.first() < 0.75);
    }

    void replyWithoutLengthReportsOnlyTheEndOfTheDownload()
    {
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(QString(), "v2").bytes(), false});
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")));
        QList<double> progress;
        TestAsync::run(service.installDefaultTranscriptionModel([&](double fraction) { progress << fraction; }));
        QCOMPARE(progress, (QList<double>{0.75, 0.9, 1.0}));
    }

    void failuresLeaveThePreviousModelInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ArchiveServer::Route>("route");
        QTest::addColumn<QString>("expectedError");

        const QByteArray archive = modelArchive(QStringLiteral("model"), "v2").bytes();
        QTest::newRow("404") << "/missing.tar.bz2" << ArchiveServer::Route{404, "no such file"}
                             << QStringLiteral("transcription_model_download_failed: HTTP 404 for %1");
        QTest::newRow("empty") << "/empty.tar.bz2" << ArchiveServer::Route{200, {}}
                               << QStringLiteral("transcription_model_download_failed: Downloaded model file is empty.");
        QTest::newRow("cut off") << "/cut.tar.bz2" << ArchiveServer::Route{200, archive, true, archive.size() / 2}
                                 << QStringLiteral("network");
        QTest::newRow("cut off, no length") << "/cut-unknown.tar.bz2" << ArchiveServer::Route{200, archive, false, archive.size() / 2}
                                            << QStringLiteral("transcription_model_extract_failed: ");
        QTest::newRow("not an archive") << "/text.tar.bz2" << ArchiveServer::Route{200, "just text"}
                                        << QStringLiteral("transcription_model_extract_failed: ");
        QTest::newRow("incomplete model")
            << "/partial.tar.bz2"
            << ArchiveServer::Route{200, TarBz2Builder().file(QStringLiteral("m/tokens.txt"), "t").file(QStringLiteral("m/encoder.int8.onnx"), "e").bytes()}
            << QStringLiteral("transcription_model_invalid");
    }

    void failuresLeaveThePreviousModelInPlace()
    {
        QFETCH(QString, path);
        QFETCH(ArchiveServer::Route, route);
        QFETCH(QString, expectedError);
        installPreviousModel();
        _server.route(path, route);
        const QUrl url = _server.url(path);
        TranscriptionService service = serviceFor(url);

        QString error;
        try {
            TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
        } catch (const TranscriptionException &e) {
            error = e.describe();
        } catch (const NetworkException &) {
            error = QStringLiteral("network");
        }
        const QString expected = expectedError.contains(QLatin1String("%1")) ? expectedError.arg(url.toString()) : expectedError;
        QVERIFY2(expectedError.endsWith(QLatin1String(": ")) ? error.startsWith(expected) : error == expected, qPrintable(error));

        QCOMPARE(readFile(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
        QVERIFY(TestAsync::run(service.getDefaultModelStatus()).installed);
    }

    void untrustedServerIsRefused()
    {
        installPreviousModel();
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(QString(), "v2").bytes()});
        // The system's trust store alone: the development CA is not in it.
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")), QSslConfiguration::defaultConfiguration());
        QVERIFY_THROWS_EXCEPTION(NetworkException, TestAsync::run(service.installDefaultTranscriptionModel([](double) {})));
        QCOMPARE(readFile(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
    }

    void failingProgressReportAfterTheSwapStillCountsAsInstalled()
    {
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(QString(), "v2").bytes()});
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")));
        TestAsync::run(service.installDefaultTranscriptionModel([](double fraction) {
            if (fraction == 1.0) {
                throw StateError(QStringLiteral("screen closed"));
            }
        }));
        QCOMPARE(readFile(modelFolder() + QStringLiteral("/tokens.txt")), QByteArray("tokens v2"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }

    void secondInstallIsRefusedWhileTheFirstRuns()
    {
        installPreviousModel();
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(QString(), "v2").bytes()});
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")));

        // The first install runs up to its download and waits there.
        auto first = service.installDefaultTranscriptionModel([](double) {});
        QVERIFY(!first.isReady());
        const QStringList during = listing(modelsFolder());
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(service.installDefaultTranscriptionModel([](double) {})));
        QCOMPARE(listing(modelsFolder()), during); // the first one's workspace survived

        TestAsync::run(std::move(first));
        QCOMPARE(readFile(modelFolder() + QStringLiteral("/tokens.txt")), QByteArray("tokens v2"));
        // Once it ended, installing again is allowed.
        TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
    }

    void lockLeftByACrashedInstallIsTakenOver()
    {
        QVERIFY(QDir().mkpath(modelsFolder()));
        // The lock file of a process that no longer runs (QLockFile's format: pid, application, host).
        QFile lock(modelFolder() + QStringLiteral(".install.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("2147483000\n" + QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        _server.route(QStringLiteral("/model.tar.bz2"), {200, modelArchive(QString(), "v2").bytes()});
        TranscriptionService service = serviceFor(_server.url(QStringLiteral("/model.tar.bz2")));
        TestAsync::run(service.installDefaultTranscriptionModel([](double) {}));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }

    void connectingGivesUpAfterThirtySeconds()
    {
        ScopedFakeClock fake;
        installPreviousModel();
        // Accepts connections but never answers the TLS handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        TranscriptionService service =
            serviceFor(QUrl(QStringLiteral("https://localhost:%1/model.tar.bz2").arg(silent.serverPort())));

        auto install = service.installDefaultTranscriptionModel([](double) {});
        QTRY_VERIFY(silent.hasPendingConnections());
        fake.clock.advance(29s);
        QCoreApplication::processEvents();
        QVERIFY(!install.isReady());
        fake.clock.advance(1s);
        QVERIFY_THROWS_EXCEPTION(NetworkException, TestAsync::run(std::move(install)));
        QCOMPARE(readFile(modelFolder() + QStringLiteral("/previous.marker")), QByteArray("old"));
        QCOMPARE(listing(modelsFolder()), QStringList{"zipformer-ru-small-int8"});
    }
};

QTEST_GUILESS_MAIN(TestTranscriptionModelInstall)
#include "tst_transcriptionmodelinstall.moc"
