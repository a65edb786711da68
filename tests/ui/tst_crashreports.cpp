/*
 * Checks how errors become JSON files in the crash_reports folder of a temporary profile, and how
 * those files are limited, redacted and uploaded. The service writes nothing until initialize()
 * has run, so each test calls that first and then records errors. Time comes from a member that
 * the tests change by hand, which makes file names and timestamps exact. The last tests connect
 * the QML engine, the handler for failed tasks and a local TLS endpoint.
 */
#include "media/MediaService.h"
#include "server/MediaEndpoint.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "ui/crash/CrashReportingService.h"
#include "ui/crash/ErrorHooks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTest>

using devserver::MediaEndpoint;

namespace {

// One value for three uses: the token the endpoint accepts, the one the session sends and a secret
// that has to vanish from reports.
const QString token = QStringLiteral("access-token-42");

} // namespace

class TestCrashReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    // Microseconds since 1970. Without the last three digits it is 1700000000123 ms, the number in
    // the file names, which is 2023-11-14T22:13:20.123Z in the report.
    qint64 _nowMicros = 1'700'000'000'123'000;
    std::unique_ptr<CrashReportingService> _service;

    QString _folder() const { return _profile->filePath(QStringLiteral("crash_reports")); }
    QStringList _files() const
    {
        return QDir(_folder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }
    // Aborts the run unless there is exactly one file. The QCOMPARE family returns without a value
    // on failure, so it cannot be used in a function that returns a report.
    QJsonObject _onlyReport() const
    {
        const QStringList files = _files();
        if (files.size() != 1) {
            qFatal("expected one report, found %d", int(files.size()));
        }
        QFile file(QDir(_folder()).filePath(files.first()));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    void _initialize() { TestAsync::run(_service->initialize()); }
    void _fill(int count)
    {
        QDir().mkpath(_folder());
        for (int i = 0; i < count; ++i) {
            // The index is padded to three digits, so 7 gives crash_1600000000007_0.json. Names
            // then sort by age, and all of them are older than a report made at _nowMicros.
            QFile file(QDir(_folder()).filePath(QStringLiteral("crash_1600000000%1_0.json").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
    }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        // The lambda reads the member on each call, so a test moves time simply by changing
        // _nowMicros.
        _service = std::make_unique<CrashReportingService>(
            std::make_shared<MediaService>(TestTls::clientConfiguration()), [this] { return _nowMicros; });
    }
    void cleanup()
    {
        // The service goes first, while the profile folder it writes to still exists.
        _service.reset();
        _profile.reset();
    }

    void writesNothingBeforeInitialize()
    {
        _service->recordError(QStringLiteral("boom"), QStringLiteral("StateError"), std::nullopt);
        QVERIFY(!QDir(_folder()).exists());
        // The error recorded earlier is dropped, not held back: after initialize() the folder
        // exists but is empty.
        _initialize();
        QVERIFY(QDir(_folder()).exists());
        QVERIFY(_files().isEmpty());
    }

    void aReportHoldsTheErrorWithItsKeysInOrder()
    {
        _initialize();
        _service->recordError(QStringLiteral("boom"), QStringLiteral("StateError"), std::nullopt,
                              QStringLiteral("qrc:/Talvo/Main.qml:12:5"));
        QCOMPARE(_files(), QStringList{QStringLiteral("crash_1700000000123_0.json")});
        QFile file(QDir(_folder()).filePath(_files().first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The platform is the running system's.
        QVERIFY(bytes.startsWith(R"({"type":"crash_report","appVersion":"0.2.0+104","protocolVersion":0,"platform":")"
                                 + QSysInfo::kernelType().toUtf8()
                                 + R"(","timestamp":"2023-11-14T22:13:20.123Z","error":"boom","errorType":"StateError",)"
                                   R"("stackTrace":[],"context":"qrc:/Talvo/Main.qml:12:5"})"));
    }

    void theStackKeepsItsFirstLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("kept");
        // 200 lines are cut to the first 80, exactly 80 stay whole, and a shorter stack is not
        // padded.
        QTest::newRow("200 lines") << 200 << 80;
        QTest::newRow("80 lines") << 80 << 80;
        QTest::newRow("3 lines") << 3 << 3;
    }
    void theStackKeepsItsFirstLines()
    {
        QFETCH(int, lines);
        _initialize();
        QStringList stack;
        for (int i = 0; i < lines; ++i) {
            stack.append(QStringLiteral("#%1 frame").arg(i));
        }
        _service->recordError(QStringLiteral("boom"), QStringLiteral("E"), stack.join(QLatin1Char('\n')));
        const QJsonArray stored = _onlyReport().value(QStringLiteral("stackTrace")).toArray();
        QTEST(int(stored.size()), "kept");
        QCOMPARE(stored.first().toString(), QStringLiteral("#0 frame"));
        // No context was passed, so the key is left out instead of being written empty.
        QVERIFY(!_onlyReport().contains(QStringLiteral("context")));
    }

    void pruningKeepsTheNewestFifty_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("oldestGone");
        // The new report counts towards the limit: 49 + 1 = 50 deletes nothing, 50 + 1 = 51
        // deletes the oldest, and 60 + 1 = 61 deletes eleven.
        QTest::newRow("49 reports") << 49 << 50 << false;
        QTest::newRow("50 reports") << 50 << 50 << true;
        QTest::newRow("60 reports") << 60 << 50 << true;
    }
    void pruningKeepsTheNewestFifty()
    {
        QFETCH(int, before);
        _fill(before);
        _initialize();
        _service->recordError(QStringLiteral("boom"), QStringLiteral("E"), std::nullopt);
        QTEST(int(_files().size()), "after");
        QTEST(!_files().contains(QStringLiteral("crash_1600000000000_0.json")), "oldestGone");
        QVERIFY(_files().contains(QStringLiteral("crash_1700000000123_0.json")));
    }

    // The clock does not move between the calls, so all three would get the same name. The second
    // and third take the suffixes 2 and 3 instead of overwriting the first.
    void errorsInTheSameMicrosecondGetFilesOfTheirOwn()
    {
        _initialize();
        _service->recordError(QStringLiteral("first"), QStringLiteral("E"), std::nullopt);
        _service->recordError(QStringLiteral("second"), QStringLiteral("E"), std::nullopt);
        _service->recordError(QStringLiteral("third"), QStringLiteral("E"), std::nullopt);
        QCOMPARE(_files(), (QStringList{QStringLiteral("crash_1700000000123_0.json"),
                                        QStringLiteral("crash_1700000000123_0_2.json"),
                                        QStringLiteral("crash_1700000000123_0_3.json")}));
    }

    void theSameErrorAtTheSamePlaceIsWrittenOnce()
    {
        _initialize();
        for (int frame = 0; frame < 100; ++frame) {
            // 16 ms per step imitates a binding that fails on each frame. As the time differs, the
            // reports would have separate names, so only the comparison of message and place can
            // hold them to one file.
            _nowMicros += 16'000;
            _service->recordFrameworkError(QStringLiteral("TypeError: x is null"), std::nullopt,
                                           QStringLiteral("qrc:/Talvo/Main.qml:3:1"));
        }
        // The same message from another place is a different error and gets the second file.
        _service->recordFrameworkError(QStringLiteral("TypeError: x is null"), std::nullopt,
                                       QStringLiteral("qrc:/Talvo/Other.qml:3:1"));
        QCOMPARE(_files().size(), 2);
    }

    void secretsAreRedacted()
    {
        _initialize();
        // The empty entry stands for a secret that is not set. Replacing an empty string would
        // insert the marker between all characters, so it has to be skipped.
        _service->setSecrets([] { return QStringList{token, QStringLiteral("db-key-secret"), QString()}; });
        _service->recordError(QStringLiteral("request failed for ") + token, QStringLiteral("E"),
                              QStringLiteral("frame with db-key-secret"), QStringLiteral("at ") + token);
        const QJsonObject report = _onlyReport();
        QCOMPARE(report.value(QStringLiteral("error")).toString(), QStringLiteral("request failed for [redacted]"));
        QCOMPARE(report.value(QStringLiteral("stackTrace")).toArray().first().toString(),
                 QStringLiteral("frame with [redacted]"));
        QCOMPARE(report.value(QStringLiteral("context")).toString(), QStringLiteral("at [redacted]"));
    }

    void unhandledErrorsBecomeReportsAndTheProgramGoesOn()
    {
        _initialize();
        QQmlEngine engine;
        ErrorHooks::install(engine, *_service);
        // The handler is global and would go on using this test's service after cleanup() destroys
        // it. The guard also runs when a failing check returns early.
        const auto cleanup = qScopeGuard([] { installUncaughtAsyncErrorHandler({}); });

        QQmlComponent component(&engine);
        // The binding fails on the second line, which is why the context ends in :2. The object is
        // still created, since a failing binding is only a warning in QML.
        component.setData("import QtQml\nQtObject { property int size: missing.length }", QUrl(QStringLiteral("qrc:/test/Broken.qml")));
        std::unique_ptr<QObject> broken(component.create());
        QVERIFY(broken);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is then stored in the task and comes out through startDetached() instead of at
        // the call.
        startDetached([]() -> QCoro::Task<> {
            throw FormatException(QStringLiteral("a task failed"));
            co_return;
        }(), QStringLiteral("test.task"));
        QTRY_COMPARE(_files().size(), 2);

        // The texts are collected first and then searched, so the test does not depend on which of
        // the two reports comes first.
        QStringList errors;
        QStringList contexts;
        for (const QString &name : _files()) {
            QFile file(QDir(_folder()).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
            errors.append(report.value(QStringLiteral("error")).toString());
            contexts.append(report.value(QStringLiteral("context")).toString());
        }
        QVERIFY2(errors.join(u'|').contains(QStringLiteral("missing is not defined")), qPrintable(errors.join(u'|')));
        QVERIFY(errors.contains(QStringLiteral("a task failed")));
        QVERIFY2(contexts.contains(QStringLiteral("qrc:/test/Broken.qml:2")), qPrintable(contexts.join(u'|')));
        QVERIFY(contexts.contains(QStringLiteral("test.task")));
    }

    void uploadDeletesAcceptedReportsAndKeepsAFailedOne()
    {
        MediaEndpoint endpoint([](const QString &given) { return given == token; });
        QVERIFY(endpoint.listenTls() != 0);
        _initialize();
        _service->recordError(QStringLiteral("first"), QStringLiteral("E"), std::nullopt);
        // One microsecond is enough to give the second report a time of its own.
        _nowMicros += 1;
        _service->recordError(QStringLiteral("second"), QStringLiteral("E"), std::nullopt);
        // An empty file is refused by the media endpoint and stays.
        QFile empty(QDir(_folder()).filePath(QStringLiteral("crash_1700000000124_0.json")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        AccountSession session;
        session.serverHost = QStringLiteral("127.0.0.1");
        // The service looks for the media endpoint one port above the server's. With the endpoint
        // on 5001, for example, the session has to name 5000.
        session.serverPort = endpoint.port() - 1;
        session.accessToken = token;
        TestAsync::run(_service->uploadPendingReports(session));
        // Three files were waiting and two arrived, the older one first. The refused file neither
        // stops the upload of the others nor gets deleted.
        QCOMPARE(endpoint.diagnosticsReports().size(), 2);
        QVERIFY(endpoint.diagnosticsReports().first().contains("\"error\":\"first\""));
        QCOMPARE(_files(), QStringList{QStringLiteral("crash_1700000000124_0.json")});
    }
};

TALVO_TEST_GUILESS_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
