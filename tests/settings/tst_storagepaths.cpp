/*
 * Checks how free text becomes a path segment, a file name or a profile name, and where the data
 * and temp roots lie. The naming tests are tables of input and expected output. The root tests
 * steer the lookup with environment variables and runtime overrides, then check the path returned,
 * the directory on disk and its mode. Runtime overrides are shared by the whole process, so
 * cleanup clears them, while ScopedEnv and ScopedUmask objects cover a single test body.
 */
#include "platform/FileSystemException.h"
#include "settings/StoragePaths.h"
#include "support/FileModes.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace StoragePaths;

namespace {

// Only a null QString means "no override"; blank text is passed on as a value, which the "blank
// override" row needs.
std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestStoragePaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An override left set would win over the environment in every later test.
    void cleanup() { setRuntimeDesktopProfileOverrides(std::nullopt, std::nullopt); }

    // Text is trimmed, then every byte outside a small set is percent-encoded, and text with
    // nothing left becomes "item". Since "/" turns into %2F, the result is always one segment.
    void storagePathSegment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "item";
        QTest::newRow("blank") << " \t "
                               << "item";
        QTest::newRow("blank and slash") << "a b/c"
                                         << "a%20b%2Fc";
        QTest::newRow("trimmed") << "  ref-1  "
                                 << "ref-1";
        // Letters, digits and these marks pass through unchanged, the same set that
        // encodeURIComponent keeps in JavaScript.
        QTest::newRow("kept marks") << "A-z_0.9!~*'()"
                                    << "A-z_0.9!~*'()";
        QTest::newRow("escaped marks") << "a?b#c%d\\e:f"
                                       << "a%3Fb%23c%25d%5Ce%3Af";
        // Encoding works on UTF-8 bytes, so this one letter becomes two escapes, D0 and B6.
        QTest::newRow("utf-8") << QString::fromUtf8("ж") << "%D0%B6";
        // Full stops are normally kept, but "." and ".." alone would name the current or parent
        // directory and lead out of the intended place, so they are escaped. Three full stops are
        // an ordinary name and stay.
        QTest::newRow("current directory") << "."
                                           << "%2E";
        QTest::newRow("parent directory") << ".."
                                          << "%2E%2E";
        // Trimming has to come before the check for "..", or the blanks would hide it.
        QTest::newRow("parent directory with blanks") << " .. "
                                                      << "%2E%2E";
        QTest::newRow("three full stops") << "..."
                                          << "...";
    }

    void storagePathSegment()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(safeStoragePathSegment(text), expected);
    }

    // The result is the last part of the path, with forbidden characters replaced by "_", trailing
    // dots and blanks removed, and Windows device names prefixed with "_". The rules apply on
    // every platform, so a name made here also works on Windows.
    void platformFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // Left null, not empty, because the test body uses null to decide whether to pass a
        // fallback at all.
        const QString none; // the default fallback
        QTest::newRow("plain") << "report.pdf" << none << "report.pdf";
        // The backslash splits the path as "/" does, leaving "a?b.txt", in which "?" then becomes
        // "_".
        QTest::newRow("windows path") << "C:\\Users\\me\\a?b.txt" << none << "a_b.txt";
        QTest::newRow("slash path") << "dir/x.png" << none << "x.png";
        // Separators at the end are dropped before the last part is taken; otherwise that part
        // would be empty and the fallback would be used.
        QTest::newRow("trailing separators") << "dir/name\\/" << none << "name";
        // Dots and blanks are removed in any mix until another character ends the name; Windows
        // does not keep them at the end of a name.
        QTest::newRow("trailing dots and blanks") << "notes. . .." << none << "notes";
        QTest::newRow("dots only") << "...." << none << "attachment";
        QTest::newRow("blank") << "   " << none << "attachment";
        QTest::newRow("separators only") << "//" << none << "attachment";
        QTest::newRow("forbidden characters") << "a<b>c:d\"e|f*g" << none << "a_b_c_d_e_f_g";
        QTest::newRow("tab inside") << "a\tb.txt" << none << "a_b.txt";
        QTest::newRow("con") << "con" << none << "_con";
        QTest::newRow("CON with extension") << "CON.txt" << none << "_CON.txt";
        QTest::newRow("Lpt1 with extension") << "Lpt1.log" << none << "_Lpt1.log";
        // The reserved part is what stands before the first dot, not the last: "nul" here, where
        // cutting at the last dot would give "nul.tar" and miss it.
        QTest::newRow("nul with two extensions") << "nul.tar.gz" << none << "_nul.tar.gz";
        QTest::newRow("aux behind a path") << "x/Aux" << none << "_Aux";
        QTest::newRow("com9") << "com9" << none << "_com9";
        // Device numbers have one digit, so com9 is reserved and com10 is not; the match must
        // cover the whole part before the dot, as "console" and "conx" show.
        QTest::newRow("com10") << "com10" << none << "com10";
        QTest::newRow("console") << "console" << none << "console";
        QTest::newRow("con prefix") << "conx.txt" << none << "conx.txt";
        QTest::newRow("own fallback") << ""
                                      << "transfer.bin"
                                      << "transfer.bin";
        // The fallback is returned as given, with ":" and "?" in it, so a caller has to pass a
        // name that is already usable.
        QTest::newRow("fallback untouched") << " . "
                                            << "a:b?"
                                            << "a:b?";
    }

    void platformFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        // The two calls differ on purpose: the first one tests the default argument, which gives
        // "attachment".
        QCOMPARE(fallback.isNull() ? safePlatformFileName(name) : safePlatformFileName(name, fallback), expected);
    }

    // The runtime override comes first, then TALVO_PROFILE, then "default". Blank text counts as
    // not set at either step, and characters that cannot stand in a file name become "_".
    void profileName_data()
    {
        QTest::addColumn<QString>("runtimeOverride");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("expected");
        const QString unset;
        QTest::newRow("nothing") << unset << unset << "default";
        QTest::newRow("environment trimmed") << unset << "  work  "
                                             << "work";
        QTest::newRow("environment blank") << unset << "   "
                                           << "default";
        QTest::newRow("forbidden characters") << unset << "a:b?c"
                                              << "a_b_c";
        // The "z" matters: a hex escape in C++ takes in every hex digit that follows, so a letter
        // such as "b" would become part of the character code.
        QTest::newRow("control character") << unset << "a\x01z"
                                           << "a_z";
        QTest::newRow("case and length kept") << unset << "Work Profile Name"
                                              << "Work Profile Name";
        QTest::newRow("override wins") << " viewer "
                                       << "work"
                                       << "viewer";
        QTest::newRow("blank override") << "   "
                                        << "work"
                                        << "work";
    }

    void profileName()
    {
        QFETCH(QString, runtimeOverride);
        QFETCH(QString, environment);
        QFETCH(QString, expected);
        ScopedEnv profile("TALVO_PROFILE", ScopedEnv::valueOf(environment));
        setRuntimeDesktopProfileOverrides(optionalText(runtimeOverride), std::nullopt);
        QCOMPARE(activeProfileName(), expected);
    }

    // With a root override the root is used as it is: the profile name "work" appears in neither
    // path, and temp files go to "temp" inside the root.
    void rootsUnderAProfileRootOverride()
    {
        TemporaryProfile profile;
        ScopedEnv name("TALVO_PROFILE", QByteArray("work"));
        QCOMPARE(desktopProfileRootOverride(), std::optional<QString>(profile.root()));
        QCOMPARE(TestAsync::run(appDataRootDirectory()), profile.root());
        const QString temp = TestAsync::run(appTempRootDirectory());
        QCOMPARE(temp, QDir(profile.root()).filePath("temp"));
        QVERIFY(QFileInfo(temp).isDir());
    }

    void runtimeRootOverrideBeatsTheEnvironment()
    {
        TemporaryProfile profile;
        QTemporaryDir viewerRoot;
        // Neither directory exists yet, so the call has to make the missing parent as well.
        const QString root = viewerRoot.filePath("nested/root");
        // TemporaryProfile already supplies a root of its own, so getting this one back shows that
        // the runtime value wins, and that its outer blanks are trimmed.
        setRuntimeDesktopProfileOverrides(QStringLiteral("viewer"), "  " + root + "  ");
        QCOMPARE(desktopProfileRootOverride(), std::optional<QString>(root));
        QCOMPARE(TestAsync::run(appDataRootDirectory()), root);
        QVERIFY(QFileInfo(root).isDir());

        // A deleted root is made again on the next call.
        QVERIFY(QDir(root).removeRecursively());
        QCOMPARE(TestAsync::run(appDataRootDirectory()), root);
        QVERIFY(QFileInfo(root).isDir());
    }

    // Here the profile name does become part of both paths, under XDG_DATA_HOME for data and under
    // TMPDIR for temp files.
    void rootsWithoutAnOverride()
    {
        QTemporaryDir home;
        ScopedEnv root("TALVO_PROFILE_ROOT", std::nullopt);
        ScopedEnv profile("TALVO_PROFILE", QByteArray("work"));
        ScopedEnv data("XDG_DATA_HOME", home.filePath("data").toUtf8());
        ScopedEnv tmp("TMPDIR", home.filePath("tmp").toUtf8());
        QVERIFY(QDir().mkpath(home.filePath("tmp")));
        QCOMPARE(desktopProfileRootOverride(), std::nullopt);

        QCOMPARE(TestAsync::run(appDataRootDirectory()), home.filePath("data/Talvo/profiles/work"));
        QVERIFY(QFileInfo(home.filePath("data/Talvo/profiles/work")).isDir());

        // The effective user id is in the name because a temp directory is often shared; two users
        // would otherwise compete for one directory that only its owner may enter.
        const QString privateDir = home.filePath("tmp/talvo-profiles-" + QString::number(geteuid()));
        QCOMPARE(TestAsync::run(appTempRootDirectory()), privateDir + "/work");
        QVERIFY(QFileInfo(privateDir + "/work").isDir());
        QCOMPARE(fileMode(privateDir), mode_t(0700));
    }

    void rootsAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("underOverride");
        QTest::addColumn<bool>("existing");
        QTest::newRow("new, per-user location") << false << false;
        QTest::newRow("opened up, per-user location") << false << true;
        QTest::newRow("new, profile root override") << true << false;
        QTest::newRow("opened up, profile root override") << true << true;
    }

    // Both roots must end up as 0700, whether the call makes them or finds them already open to
    // others.
    void rootsAreOwnerOnly()
    {
        QFETCH(bool, underOverride);
        QFETCH(bool, existing);
        // Keeps the umask from hiding a directory that was made with too wide a mode.
        ScopedUmask open(0);
        QTemporaryDir home;
        const QString overrideRoot = home.filePath("profile-root");
        ScopedEnv root("TALVO_PROFILE_ROOT",
                       underOverride ? std::optional<QByteArray>(overrideRoot.toUtf8()) : std::nullopt);
        // With no name set, the paths below end in "default".
        ScopedEnv profile("TALVO_PROFILE", std::nullopt);
        ScopedEnv data("XDG_DATA_HOME", home.filePath("data").toUtf8());
        ScopedEnv tmp("TMPDIR", home.filePath("tmp").toUtf8());
        QVERIFY(QDir().mkpath(home.filePath("tmp")));
        const QString dataRoot = underOverride ? overrideRoot : home.filePath("data/Talvo/profiles/default");
        const QString tempRoot = underOverride
            ? overrideRoot + "/temp"
            : home.filePath("tmp/talvo-profiles-" + QString::number(geteuid()) + "/default");
        if (existing) {
            for (const QString &dir : {dataRoot, tempRoot}) {
                QVERIFY(QDir().mkpath(dir));
                // Sets the mode directly, since mkpath under a umask of 0 would leave the
                // directory open for writing too. Root lookup then has to tighten 0755 to 0700.
                QCOMPARE(chmod(QFile::encodeName(dir).constData(), 0755), 0);
            }
        }

        QCOMPARE(TestAsync::run(appDataRootDirectory()), dataRoot);
        QCOMPARE(fileMode(dataRoot), mode_t(0700));
        QCOMPARE(TestAsync::run(appTempRootDirectory()), tempRoot);
        QCOMPARE(fileMode(tempRoot), mode_t(0700));
    }

    void sharedTempDirectoryIsMadePrivateOrRefused_data()
    {
        QTest::addColumn<QString>("preparation");
        QTest::addColumn<bool>("refused");
        QTest::newRow("open directory tightened") << "open" << false;
        QTest::newRow("link refused") << "link" << true;
        QTest::newRow("file refused") << "file" << true;
        QTest::newRow("other owner refused") << "foreign" << true;
    }

    // The directory's name can be foreseen, so something else may already be there. One that
    // belongs to this user is tightened to 0700; a link, a plain file or another user's directory
    // makes the call throw.
    void sharedTempDirectoryIsMadePrivateOrRefused()
    {
        QFETCH(QString, preparation);
        QFETCH(bool, refused);
        QTemporaryDir tmp;
        ScopedEnv root("TALVO_PROFILE_ROOT", std::nullopt);
        ScopedEnv tmpEnv("TMPDIR", tmp.path().toUtf8());
        const QString privateDir = tmp.filePath("talvo-profiles-" + QString::number(geteuid()));
        const QByteArray native = QFile::encodeName(privateDir);
        if (preparation == "open") {
            QCOMPARE(mkdir(native.constData(), 0777), 0);
            // The mode given to mkdir is cut down by the umask; chmod is not, so this makes sure
            // the directory starts at exactly 0777.
            QCOMPARE(chmod(native.constData(), 0777), 0);
        } else if (preparation == "link") {
            QVERIFY(QDir().mkpath(tmp.filePath("elsewhere")));
            // The link leads to a real directory of the same user, so a check that followed links
            // would accept it.
            QVERIFY(QFile::link(tmp.filePath("elsewhere"), privateDir));
        } else if (preparation == "file") {
            QFile file(privateDir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (preparation == "foreign") {
            // Only root can give a directory away, so the row is skipped for other users instead
            // of failing.
            if (geteuid() != 0) {
                QSKIP("Handing a directory to another user needs root");
            }
            QCOMPARE(mkdir(native.constData(), 0700), 0);
            QCOMPARE(chown(native.constData(), 65534, 65534), 0);
        }

        if (refused) {
            QVERIFY_THROWS_EXCEPTION(FileSystemException, TestAsync::run(appTempRootDirectory()));
            // For the link row this shows that the refusal came before a profile directory was
            // made through the link.
            QVERIFY(!QFileInfo::exists(tmp.filePath("elsewhere/default")));
        } else {
            QCOMPARE(TestAsync::run(appTempRootDirectory()), privateDir + "/default");
            QCOMPARE(fileMode(privateDir), mode_t(0700));
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestStoragePaths)
#include "tst_storagepaths.moc"
