/*
 * Checks the parts of the update feed that need neither network nor disk: comparing versions,
 * joining addresses, reading the feed's JSON and choosing the installer's file name. Each test
 * hands fixed text to a static AppUpdateFeed function and compares what comes back. A feed that
 * cannot be used has to end in a FormatException, while values that are merely absent may take
 * defaults.
 */
#include "platform/FormatException.h"
#include "support/TestRegistry.h"
#include "update/AppUpdateFeed.h"

#include <QTest>

class TestAppUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expectations hold for a running app of version 0.2.0, build 104, and have to move when
    // that version does. The version parts decide first, and the build number counts only when
    // they are equal.
    void aNewerBuildIsTold_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch above") << "0.2.1" << qint64(1) << true;
        QTest::newRow("same, build above") << "0.2.0" << qint64(105) << true;
        QTest::newRow("same, same build") << "0.2.0" << qint64(104) << false;
        // As text "10" would sort before "2"; as a number the minor part 10 is above 2.
        QTest::newRow("minor compared as a number") << "0.10.0" << qint64(1) << true;
        // Even build 100000 does not lift 0.1.9 above 0.2.0.
        QTest::newRow("older minor, any build") << "0.1.9" << qint64(100000) << false;
        // An absent third part counts as 0, so "0.2" equals "0.2.0" and the build decides: 105 is
        // newer, while 104 in the next row is not.
        QTest::newRow("two parts") << "0.2" << qint64(105) << true;
        QTest::newRow("two parts, same build") << "0.2" << qint64(104) << false;
        // The text reads as 0.0.0, which is below 0.2.0, so build 999 makes no difference.
        QTest::newRow("not numbers count as 0") << "x.y.z" << qint64(999) << false;
        // If the 9 counted, this would be newer; since it is dropped, version and build are both
        // equal.
        QTest::newRow("a fourth part ignored") << "0.2.0.9" << qint64(104) << false;
        QTest::newRow("major above") << "1.0.0" << qint64(0) << true;
    }
    void aNewerBuildIsTold()
    {
        QFETCH(QString, version);
        QFETCH(qint64, build);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdateFeed::isRemoteNewer(version, build), newer);
    }

    // The four rows cover each way the slashes can meet, and all must give the same address.
    // Neither a doubled nor an absent slash may survive the join.
    void addressesJoinWithOneSlash_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::newRow("neither") << "https://u.example/feed" << "a.exe";
        QTest::newRow("both") << "https://u.example/feed/" << "/a.exe";
        QTest::newRow("base only") << "https://u.example/feed/" << "a.exe";
        QTest::newRow("path only") << "https://u.example/feed" << "/a.exe";
    }
    void addressesJoinWithOneSlash()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QCOMPARE(AppUpdateFeed::joinUrl(base, path), QStringLiteral("https://u.example/feed/a.exe"));
    }

    void aFeedIsRead()
    {
        // The label is put together from version and build, "0.2.0" and 105 giving "0.2.0+105".
        // The unknown key "extra" does not disturb the reading.
        const AppUpdateCheckResult result = AppUpdateFeed::parse(
            R"({"appVersion":"0.2.0","buildNumber":105,"releaseChannel":"beta","extra":[1],
                "artifacts":{"windows":{"file":"/win/setup.exe","sizeBytes":12,"sha256":"ab"}}})",
            QStringLiteral("https://u.example/"));
        QCOMPARE(result.versionLabel, QStringLiteral("0.2.0+105"));
        QCOMPARE(result.releaseChannel, QStringLiteral("beta"));
        QCOMPARE(result.downloadUri, QUrl(QStringLiteral("https://u.example/win/setup.exe")));
        QVERIFY(result.isNewer);
        // The artifact keeps the path exactly as the feed wrote it, leading slash included; only
        // downloadUri holds the joined form.
        QCOMPARE(result.artifact, (AppUpdateArtifact{QStringLiteral("/win/setup.exe"), 12, QStringLiteral("ab")}));
    }

    // A versionLabel in the feed is used as it stands, with no build appended. Without a version
    // and build the feed is not newer, so an incomplete feed offers no update. An absent size
    // reads as 0 and an absent digest as empty text.
    void missingValuesTakeTheirDefaults()
    {
        const AppUpdateCheckResult result = AppUpdateFeed::parse(R"({"versionLabel":"Spring","artifacts":{"windows":{"file":"s.exe"}}})",
                                                                 QStringLiteral("https://u.example"));
        QCOMPARE(result.versionLabel, QStringLiteral("Spring"));
        QCOMPARE(result.releaseChannel, QStringLiteral("alpha"));
        QVERIFY(!result.isNewer);
        QCOMPARE(result.artifact.sizeBytes, 0);
        QCOMPARE(result.artifact.sha256, QString());
    }

    void aBadFeedFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        // An empty reason accepts any message: such rows require only that the feed is refused
        // with a FormatException.
        QTest::addColumn<QString>("reason");
        QTest::newRow("not json") << QByteArray("<html>") << "Release feed is not a JSON object.";
        QTest::newRow("an array") << QByteArray("[1]") << "Release feed is not a JSON object.";
        QTest::newRow("no artifacts") << QByteArray("{}") << "Release artifact is missing for windows.";
        QTest::newRow("no windows") << QByteArray(R"({"artifacts":{}})") << "Release artifact is missing for windows.";
        QTest::newRow("artifacts not an object") << QByteArray(R"({"artifacts":[]})") << "";
        QTest::newRow("empty file") << QByteArray(R"({"artifacts":{"windows":{"file":""}}})") << "Release artifact path is empty.";
        QTest::newRow("no file") << QByteArray(R"({"artifacts":{"windows":{}}})") << "Release artifact path is empty.";
        QTest::newRow("file a number") << QByteArray(R"({"artifacts":{"windows":{"file":5}}})") << "";
        QTest::newRow("size a text") << QByteArray(R"({"artifacts":{"windows":{"file":"a","sizeBytes":"5"}}})") << "";
        // Leaving buildNumber out is allowed, but the text "105" is not turned into a number. A
        // value of the wrong type is an error, not a reason to use the default.
        QTest::newRow("build a text") << QByteArray(R"({"buildNumber":"105","artifacts":{"windows":{"file":"a"}}})") << "";
        QTest::newRow("version a number") << QByteArray(R"({"appVersion":2,"artifacts":{"windows":{"file":"a"}}})") << "";
    }
    void aBadFeedFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        try {
            AppUpdateFeed::parse(body, QStringLiteral("https://u.example"));
            // Reached only when parse() accepted the body. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("read");
        } catch (const FormatException &error) {
            if (!reason.isEmpty()) {
                QCOMPARE(error.message(), reason);
            }
        }
    }

    void theInstallerStaysInsideItsFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "win/talvo-0.2.1.exe" << "talvo-0.2.1.exe";
        // Backslashes separate folders just as slashes do, so only the last part, "x.exe", is left
        // and the climb is gone.
        QTest::newRow("climbing with backslashes") << "..\\..\\x.exe" << "x.exe";
        // Nothing follows the last slash, so the fixed name is used. The "dots" row ends the same
        // way, because ".." names a folder and not a file.
        QTest::newRow("a folder") << "dir/" << "talvo-setup.exe";
        // Windows reserves CON for a device, with which no ordinary file can be created; the
        // underscore turns it into a usable name.
        QTest::newRow("a device name") << "CON" << "_CON";
        QTest::newRow("dots") << "a/.." << "talvo-setup.exe";
    }
    void theInstallerStaysInsideItsFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(AppUpdateFeed::installerFileName(file), name);
    }
};

TALVO_TEST_MAIN(TestAppUpdateFeed)
#include "tst_appupdatefeed.moc"
