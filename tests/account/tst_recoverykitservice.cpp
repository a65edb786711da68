/*
 * Runs recovery kit export and import against real files in temporary folders. The export tests
 * write a kit inside a TemporaryProfile, then check its path, bytes and permission bits. The
 * import tests prepare a path, install a picker that answers with it, and run the pick coroutine
 * to its end, so a result or an exception reaches the test directly. The service is a single
 * shared instance, so an installed picker stays until cleanup() takes it out again; the last test
 * depends on that.
 */
#include "account/RecoveryKitService.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "settings/StoragePaths.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Fixed, so that two kits built from the same uin and secret give the same JSON and can be
// compared byte for byte.
const QDateTime serviceExportTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 120), Qt::UTC);

RecoveryKit kitOf(const QString &uin, const QString &secret)
{
    return RecoveryKit{uin, secret, "chat.example.org", 4443, serviceExportTime};
}

// Permission bits only: a regular file's 0100600 becomes 0600. A path that can't be examined gives
// 0, which matches none of the expected modes, so a missing file fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

} // namespace

class TestRecoveryKitService : public QObject
{
    Q_OBJECT

private:
    RecoveryKitService &service() { return RecoveryKitService::instance(); }

    // Installs a picker that answers with the given path and records what it was asked for.
    void pickerAnswers(std::optional<QString> answer)
    {
        // The answer is captured by copy because the picker is called after this function has
        // returned. The captured test object receives the extensions, which is why the picker must
        // not outlive it.
        service().setFilePicker([this, answer](QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            _askedExtensions = extensions;
            co_return answer;
        });
    }

    std::optional<RecoveryKit> pick() { return TestAsync::run(service().pickRecoveryKit()); }

    ScopedFakeClock _fake;
    QTemporaryDir _picked;
    QStringList _askedExtensions;

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, so no test inherits the
    // picker of the one before.
    void cleanup() { service().setFilePicker({}); }

    // Exports twice for one uin. Both calls must give the same path, and the file must hold the
    // second secret only.
    void theKitFileIsPrivateAndReplaced()
    {
        TemporaryProfile profile;
        const QString first = TestAsync::run(service().writeShareFile(kitOf("100200", "OLD-SECRET")));
        const QString path = TestAsync::run(service().writeShareFile(kitOf("100200", "NEW-SECRET")));
        const QString directory = QDir(TestAsync::run(StoragePaths::appTempRootDirectory())).filePath("recovery-kit");
        QCOMPARE(path, QDir(directory).filePath("talvo-recovery-kit-100200.json"));
        QCOMPARE(first, path);
        QCOMPARE(TestFiles::read(path), kitOf("100200", "NEW-SECRET").toJsonString());
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(directory), mode_t(0700));
        // Hidden files are listed too, so a temporary file left behind by the replacement would
        // show up here, even with a leading dot.
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden), QStringList{"talvo-recovery-kit-100200.json"});
    }

    // The uin becomes part of the file name, so its slashes must not act as separators. In
    // "../../x" each slash turns into %2F while the dots stay, which leaves one harmless name
    // component directly inside the kit directory.
    void aUinCannotLeadOutOfTheKitDirectory()
    {
        TemporaryProfile profile;
        const QString path = TestAsync::run(service().writeShareFile(kitOf("../../x", "SECRET")));
        QCOMPARE(QFileInfo(path).dir().dirName(), QString("recovery-kit"));
        QCOMPARE(QFileInfo(path).fileName(), QString("talvo-recovery-kit-..%2F..%2Fx.json"));
    }

    void pickingAKit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("json file") << kitOf("100200", "ABCD-1234").toJsonString() << "kit.json";
        QTest::newRow("share text file") << kitOf("100200", "ABCD-1234").toShareText().toUtf8() << "kit.txt";
        // The three bytes are the UTF-8 byte order mark, which is not part of JSON and has to be
        // skipped before parsing.
        QTest::newRow("with a byte order mark")
            << "\xEF\xBB\xBF" + kitOf("100200", "ABCD-1234").toJsonString() << "bom.json";
    }

    void pickingAKit()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fileName);
        const QString path = _picked.filePath(fileName);
        TestFiles::write(path, content);
        pickerAnswers(path);
        const auto kit = pick();
        QVERIFY(kit);
        QCOMPARE(kit->uin, QString("100200"));
        QCOMPARE(kit->recoverySecret, QString("ABCD-1234"));
        QCOMPARE(kit->server(), (TalvoServerConfig{"chat.example.org", 4443}));
        // Shows that the service asked the picker for these types, in this order and without
        // leading dots.
        QCOMPARE(_askedExtensions, (QStringList{"json", "txt"}));
    }

    void pickingNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty path") << std::optional<QString>("");
        QTest::newRow("blank path") << std::optional<QString>("  ");
    }

    // An absent, empty or blank answer counts as a cancelled choice: the result is nullopt, not an
    // exception about a missing file.
    void pickingNothing()
    {
        QFETCH(std::optional<QString>, answer);
        pickerAnswers(answer);
        QCOMPARE(pick(), std::nullopt);
    }

    // A kit whose JSON is padded with blanks to exactly the given number of bytes.
    static QByteArray paddedKit(qint64 size)
    {
        // Qt Test runs only slots without parameters, so this helper can sit among them without
        // being taken for a test.
        const QByteArray json = kitOf("100200", "ABCD-1234").toJsonString();
        // JSON allows blanks after the closing brace, so the padded kit stays valid and its length
        // alone decides whether it is accepted.
        return json + QByteArray(size - json.size(), ' ');
    }

    void kitsUpToTheSizeLimit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::newRow("exactly the limit") << paddedKit(RecoveryKitService::maxKitFileSize) << true;
        // The limit is inclusive: maxKitFileSize bytes are read, one more is refused although the
        // content is still a valid kit.
        QTest::newRow("one byte over") << paddedKit(RecoveryKitService::maxKitFileSize + 1) << false;
    }

    void kitsUpToTheSizeLimit()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        const QString path = _picked.filePath("padded.json");
        TestFiles::write(path, content);
        pickerAnswers(path);
        if (readable) {
            QCOMPARE(pick().value().uin, QString("100200"));
        } else {
            QVERIFY_THROWS_EXCEPTION(FormatException, pick());
        }
    }

    // Content that was read but is no kit, or is too large, must give a FormatException. Whatever
    // can't be read as text from a regular file must give a FileSystemException.
    void unreadablePicks_data()
    {
        QTest::addColumn<QString>("path"); // relative: made in the picked folder as `kind` says
        QTest::addColumn<QString>("kind"); // "file" with `content`, "pipe", "folder", or "none"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("failure"); // the exception's class
        QTest::newRow("not a kit") << "malformed.json"
                                   << "file" << QByteArray("{\"type\":\"talvo-recovery-kit\",\"version\":2}")
                                   << "FormatException";
        QTest::newRow("far too large") << "video.json"
                                       << "file" << QByteArray(10 * RecoveryKitService::maxKitFileSize, ' ')
                                       << "FormatException";
        // The bytes 0xff and 0xfe never occur in UTF-8, so this fails while the text is read,
        // before its format matters.
        QTest::newRow("not UTF-8") << "binary.txt"
                                   << "file" << QByteArray("UIN: 1\xff\xfe") << "FileSystemException";
        QTest::newRow("missing") << "missing.json"
                                 << "none" << QByteArray() << "FileSystemException";
        QTest::newRow("a folder") << "folder.json"
                                  << "folder" << QByteArray() << "FileSystemException";
        // Neither may be opened: a pipe without a writer would wait for ever, a device never ends.
        QTest::newRow("a pipe without a writer") << "pipe.json"
                                                 << "pipe" << QByteArray() << "FileSystemException";
        QTest::newRow("an endless device") << "/dev/zero"
                                           << "none" << QByteArray() << "FileSystemException";
    }

    void unreadablePicks()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, failure);
        // An absolute path such as /dev/zero is used as it stands; the others are placed in the
        // temporary folder.
        const QString picked = QDir::isAbsolutePath(path) ? path : _picked.filePath(path);
        if (kind == "file") {
            TestFiles::write(picked, content);
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(picked).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(picked));
        }
        pickerAnswers(picked);
        // Keeps its value if pick() returns normally, so a pick that wrongly succeeds fails the
        // last comparison with a readable message.
        QString thrown = "nothing";
        try {
            pick();
        } catch (const FormatException &) {
            thrown = "FormatException";
        } catch (const FileSystemException &error) {
            thrown = "FileSystemException";
            // A file error must also name the path that was picked, not just have the right class.
            QVERIFY2(error.path() == picked, qPrintable(error.describe()));
        }
        QCOMPARE(thrown, failure);
    }

    // Needs the empty picker that cleanup() left. A missing picker is a StateError, unlike a
    // cancelled choice, which gives nullopt.
    void withoutAPickerNothingCanBePicked() { QVERIFY_THROWS_EXCEPTION(StateError, pick()); }
};

TALVO_TEST_GUILESS_MAIN(TestRecoveryKitService)
#include "tst_recoverykitservice.moc"
