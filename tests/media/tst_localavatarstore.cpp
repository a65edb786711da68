/*
 * The store keeps one avatar image and a small JSON state file in the profile folder, and these
 * tests check both on disk as well as through its API. Each test gets a fresh profile and a reset
 * store, then sets, clears or loads an avatar and looks at what was written, kept or deleted. Much
 * of the weight lies on ownership by account and on a state file whose contents cannot be relied
 * on. The store's calls are asynchronous, so every one is run to completion before its effects are
 * read.
 */
#include "media/LocalAvatarStore.h"
#include "platform/FileSystemException.h"
#include "support/FileModes.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString stateFile = QStringLiteral("local-avatar-state.json");
// Clearing leaves the state file in place with both values null. The tests compare it byte for
// byte, so key order and spacing matter.
const QByteArray clearedState = R"({"owner_uin":null,"self_avatar_path":null})";

} // namespace

class TestLocalAvatarStore : public QObject
{
    Q_OBJECT

private:
    // One instance serves the whole process, so its state would carry over from test to test
    // without the reset in init().
    LocalAvatarStore &store() { return LocalAvatarStore::instance(); }

    // Sets the avatar from a source file with the given name and returns where the store keeps it.
    QString setAvatar(const QString &sourceName, const QString &uin, const QByteArray &bytes = "image")
    {
        const QString source = _sources.filePath(sourceName);
        TestFiles::write(source, bytes);
        // Waits until the copy is finished, so the notifier read next already has the new path. A
        // failed copy throws from here.
        TestAsync::run(store().setSelfAvatarFromFile(source, uin));
        return store().notifier().value().value_or(QString());
    }

    // Kept apart from the profile, so source files never show up in listings of the profile root.
    // It lasts for all tests, and a reused name is simply overwritten.
    QTemporaryDir _sources;

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row.
    void init() { store().resetForTesting(); }

    void storedFilesAreOwnerOnly()
    {
        // With a umask of 0 the system strips no permission bits, so mode 0600 has to come from
        // the store itself.
        ScopedUmask open(0);
        TemporaryProfile profile;
        const QString stored = setAvatar(QStringLiteral("photo.png"), QStringLiteral("42"));
        QCOMPARE(fileMode(stored), mode_t(0600));
        QCOMPARE(fileMode(profile.filePath(stateFile)), mode_t(0600));
    }

    void storedExtension_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("storedName");
        // The extension is lower-cased in the stored name.
        QTest::newRow("upper-case png") << "photo.PNG"
                                        << "self-avatar.png";
        QTest::newRow("jpeg") << "photo.jpeg"
                              << "self-avatar.jpeg";
        QTest::newRow("webp") << "photo.webp"
                              << "self-avatar.webp";
        // An extension outside the kept ones, or none at all, gives the name self-avatar.jpg. The
        // bytes are copied as they are, without conversion.
        QTest::newRow("gif") << "anim.gif"
                             << "self-avatar.jpg";
        QTest::newRow("no extension") << "picture"
                                      << "self-avatar.jpg";
    }

    void storedExtension()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, storedName);
        TemporaryProfile profile;
        // The content differs from row to row, so a leftover file from another row could not pass
        // the comparison.
        const QString stored = setAvatar(sourceName, "100", "bytes of " + sourceName.toUtf8());
        QCOMPARE(stored, profile.filePath(storedName));
        QCOMPARE(TestFiles::read(stored), "bytes of " + sourceName.toUtf8());
        // Compares the exact compact JSON, with the owner first and then the absolute path of the
        // stored image.
        QCOMPARE(TestFiles::read(profile.filePath(stateFile)),
                 QByteArray(R"({"owner_uin":"100","self_avatar_path":")") + stored.toUtf8() + "\"}");
        QCOMPARE(store().selfAvatarPathForUin("100"), std::optional<QString>(stored));
        QVERIFY(!store().hasSelfAvatarForUin("200"));
        // An empty uin must never match, whatever owner is recorded.
        QVERIFY(!store().hasSelfAvatarForUin(""));
    }

    void anAvatarWithAnotherExtensionReplacesTheOldFile()
    {
        TemporaryProfile profile;
        // The spy has to exist before the first avatar is set, or that change would go uncounted.
        QSignalSpy changed(&store().notifier(), &ChangeNotifier::changed);
        const QString png = setAvatar("a.png", "100");
        // This one is stored as self-avatar.jpg, which does not overwrite self-avatar.png, so the
        // store must delete the old file itself.
        const QString jpg = setAvatar("b.jpg", "100");
        QVERIFY(!QFileInfo::exists(png));
        QVERIFY(QFileInfo::exists(jpg));
        setAvatar("c.jpg", "100");
        QCOMPARE(changed.count(), 2); // the same path again is no change
    }

    void anUnreadableSourceRecordsNothing()
    {
        TemporaryProfile profile;
        const QString png = setAvatar("a.png", "100");
        // The failing call names another account, so it would show if the owner or path were
        // recorded before the copy succeeded.
        QVERIFY_THROWS_EXCEPTION(
            FileSystemException,
            TestAsync::run(store().setSelfAvatarFromFile(_sources.filePath("missing.jpg"), "200")));
        QCOMPARE(store().selfAvatarPathForUin("100"), std::optional<QString>(png));
        QVERIFY(!QFileInfo::exists(profile.filePath("self-avatar.jpg")));
    }

    void clearingRespectsTheOwner()
    {
        TemporaryProfile profile;
        const QString png = setAvatar("a.png", "100");
        // Neither a clear for account 200 nor one without a uin may touch the avatar of account
        // 100.
        TestAsync::run(store().clearSelfAvatar(false, QStringLiteral("200")));
        TestAsync::run(store().clearSelfAvatar());
        QVERIFY(store().hasSelfAvatarForUin("100"));
        QVERIFY(QFileInfo::exists(png));

        // With true the avatar goes without any uin being given.
        TestAsync::run(store().clearSelfAvatar(true));
        QCOMPARE(store().notifier().value(), std::nullopt);
        QVERIFY(!QFileInfo::exists(png));
        QCOMPARE(TestFiles::read(profile.filePath(stateFile)), clearedState);

        const QString again = setAvatar("a.png", "100");
        // The owner's own uin is enough, without forcing.
        TestAsync::run(store().clearSelfAvatar(false, QStringLiteral("100")));
        QVERIFY(!QFileInfo::exists(again));
    }

    void ensureOwnerRemovesAnotherAccountsAvatar()
    {
        TemporaryProfile profile;
        const QString png = setAvatar("a.png", "100");
        // The same owner is a no-op; a different one deletes the image and forgets the old owner.
        TestAsync::run(store().ensureOwner("100"));
        QVERIFY(QFileInfo::exists(png));
        TestAsync::run(store().ensureOwner("200"));
        QVERIFY(!QFileInfo::exists(png));
        QVERIFY(!store().hasSelfAvatarForUin("100"));
    }

    void loadingTheState_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("imageExists");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("stateAfterLoad"); // empty: the file as it was
        QTest::newRow("image present") << QByteArray() << true << true << QByteArray();
        // A well-formed state whose image has vanished is rewritten as cleared. The malformed
        // states below are ignored, but their file is left untouched.
        QTest::newRow("image gone") << QByteArray() << false << false << clearedState;
        QTest::newRow("no owner") << QByteArray(R"({"owner_uin":"","self_avatar_path":"PATH"})") << true << false
                                  << QByteArray();
        // The number 100 is not taken as the text "100".
        QTest::newRow("owner not a text")
            << QByteArray(R"({"owner_uin":100,"self_avatar_path":"PATH"})") << true << false << QByteArray();
        QTest::newRow("not an object") << QByteArray(R"(["100","PATH"])") << true << false << QByteArray();
        QTest::newRow("not json") << QByteArray("{") << true << false << QByteArray();
    }

    void loadingTheState()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, imageExists);
        QFETCH(bool, kept);
        QFETCH(QByteArray, stateAfterLoad);
        TemporaryProfile profile;
        const QString image = profile.filePath("self-avatar.png");
        if (imageExists) {
            TestFiles::write(image, "image");
        }
        // An empty cell stands for the valid state of account 100; the rows that test bad content
        // bring their own.
        if (state.isEmpty()) {
            state = R"({"owner_uin":"100","self_avatar_path":"PATH"})";
        }
        // The profile path is not known until the test runs, so the table carries a placeholder.
        state.replace("PATH", image.toUtf8());
        TestFiles::write(profile.filePath(stateFile), state);

        TestAsync::run(store().initialize());
        // A second call must change neither the result nor the file.
        TestAsync::run(store().initialize());
        QCOMPARE(store().hasSelfAvatarForUin("100"), kept);
        QCOMPARE(TestFiles::read(profile.filePath(stateFile)), stateAfterLoad.isEmpty() ? state : stateAfterLoad);
    }

    // The state file may have been written by anyone who can write the profile: the store takes
    // only its own image from it, and never deletes anything else.
    void onlyTheStoresOwnImageIsTakenAndDeleted_data()
    {
        QTest::addColumn<QString>("recorded"); // relative to the profile root; OUTSIDE/ is another folder
        QTest::newRow("the database") << "talvo.db";
        QTest::newRow("a file outside the root") << "OUTSIDE/notes.txt";
        // For a root /tmp/p this becomes /tmp/p/sub/../../p-victim, which is /tmp/p-victim. Both
        // spellings start with the text of the root although the file lies outside it, so a plain
        // prefix comparison would be fooled.
        QTest::newRow("climbing out of the root") << "sub/../../OUTSIDE-sibling";
        // The file name is right but the folder is not; the image belongs directly in the root.
        QTest::newRow("the image name in a sub folder") << "sub/self-avatar.png";
        QTest::newRow("an image name the store never writes") << "self-avatar.gif";
        QTest::newRow("a relative path") << "RELATIVE/notes.txt";
    }

    void onlyTheStoresOwnImageIsTakenAndDeleted()
    {
        QFETCH(QString, recorded);
        TemporaryProfile profile;
        QTemporaryDir outside;
        QString victim = recorded;
        victim.replace("OUTSIDE/", outside.path() + "/");
        victim.replace("OUTSIDE-sibling", QFileInfo(profile.root()).fileName() + "-victim");
        if (victim.startsWith("RELATIVE/")) {
            // Relative to the working folder, where the test runs.
            victim = QDir::current().relativeFilePath(outside.filePath("notes.txt"));
        } else if (!QDir::isAbsolutePath(victim)) {
            victim = profile.root() + "/" + victim;
        }
        // The folder has to exist, since the system cannot resolve sub/.. through a missing one.
        QVERIFY(QDir().mkpath(profile.filePath("sub")));
        QVERIFY(QDir().mkpath(QFileInfo(victim).absolutePath()));
        TestFiles::write(victim, "not an avatar");
        const QByteArray state = QByteArray(R"({"owner_uin":"100","self_avatar_path":")") + victim.toUtf8() + "\"}";
        TestFiles::write(profile.filePath(stateFile), state);

        TestAsync::run(store().initialize());
        // A refused path gives no avatar, and the state file stays exactly as it was found.
        QVERIFY(!store().hasSelfAvatarForUin("100"));
        QCOMPARE(TestFiles::read(profile.filePath(stateFile)), state);

        // Setting and then force-clearing an avatar takes the store through both of its deletions,
        // the replaced image and the current one. The recorded file must survive them.
        setAvatar("a.png", "100");
        TestAsync::run(store().clearSelfAvatar(true));
        QCOMPARE(TestFiles::read(victim), QByteArray("not an avatar"));
        // The sibling file lies outside both temporary folders, so their cleanup would not remove
        // it.
        QFile::remove(victim);
    }

    void theImageIsFoundThroughAnotherSpellingOfTheRoot()
    {
        TemporaryProfile profile;
        QTemporaryDir links;
        const QString link = links.filePath("profile");
        // The recorded path goes through a symbolic link and a "/./", so it names the store's
        // image while its text differs from the root. Comparing the strings alone would reject it.
        QVERIFY(QFile::link(profile.root(), link));
        TestFiles::write(profile.filePath("self-avatar.png"), "image");
        TestFiles::write(profile.filePath(stateFile),
                  QByteArray(R"({"owner_uin":"100","self_avatar_path":")") + link.toUtf8()
                             + "/./self-avatar.png\"}");

        TestAsync::run(store().initialize());
        QVERIFY(store().hasSelfAvatarForUin("100"));
        // The new image has another extension, so the PNG must be recognised as the store's own
        // and deleted even though it was recorded through the link.
        setAvatar("b.jpg", "100");
        QVERIFY(!QFileInfo::exists(profile.filePath("self-avatar.png")));
    }

    void anAvatarIsCopiedOnlyFromARegularFile()
    {
        TemporaryProfile profile;
        // A pipe without a writer would hold the event loop for ever.
        const QString pipe = _sources.filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(FileSystemException, TestAsync::run(store().setSelfAvatarFromFile(pipe, "100")));
        // A folder can be opened on some systems but is no regular file either, so it must be
        // refused in the same way.
        QVERIFY_THROWS_EXCEPTION(FileSystemException,
                                 TestAsync::run(store().setSelfAvatarFromFile(_sources.path(), "100")));
        QCOMPARE(store().notifier().value(), std::nullopt);
        // A refused source leaves nothing behind, neither a partial image nor a state file.
        QCOMPARE(QDir(profile.root()).entryList(QDir::Files), QStringList());
    }

    void noStateFileMeansNoAvatarAndNothingWritten()
    {
        TemporaryProfile profile;
        TestAsync::run(store().initialize());
        QCOMPARE(store().notifier().value(), std::nullopt);
        // Loading must not create the state file; an empty profile stays empty until an avatar is
        // set.
        QCOMPARE(QDir(profile.root()).entryList(QDir::Files), QStringList());
    }
};

TALVO_TEST_GUILESS_MAIN(TestLocalAvatarStore)
#include "tst_localavatarstore.moc"
