/*
 * Checks which paths RemoteDesktopFileSystemHelper admits, how it lists folders and names target
 * files, and how listings survive JSON. initTestCase builds one tree that the functions share, and
 * _helper() makes a new helper over it for each call. Listings of Documents and of the profile
 * folder are compared name by name, so a function must leave nothing behind there; temporary
 * content goes under Desktop. Expected failures are StateError exceptions, whose text stateErrorOf
 * turns into a string to compare.
 */
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "remote/RemoteDesktopFileSystemHelper.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The host's file roots on a real folder tree: a profile folder with Desktop and Documents (no
// Downloads), a sibling folder whose name extends the profile's, a folder outside everything, and
// the program's own data and temporary roots inside the profile folder.

namespace {

// Creates the missing parent folders first. The default content is one byte, which is the size the
// listing of Documents later expects for A.txt. A failed QVERIFY returns from this helper alone,
// so the caller still runs on.
void writeEntry(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns an empty string when the action succeeds, so one comparison covers both outcomes.
// Exceptions of other types pass through to the caller.
QString stateErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const StateError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestRdFileSystem : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    FakeClock _clock;
    QString _home;
    // Read by the lambda in _helper() when the helper asks for it, so a test can change or clear
    // it. Empty means that there is no profile folder.
    std::optional<QString> _profile;

    // The first function gives the profile folder, the second the program's own roots, which are
    // refused although they lie inside it. Taking `base` by value lets the second lambda stand
    // without this object; the first one reads _profile through `this`.
    RemoteDesktopFileSystemHelper _helper()
    {
        const QString base = _dir.path();
        return RemoteDesktopFileSystemHelper(
            {[this] { return _profile; },
             [base] { return QStringList{base + "/home/user/.local/share/Talvo", base + "/home/user/tmp-profiles"}; }},
            _clock);
    }

    // Joins text only. Dot segments stay in the result, which the rows with ".." depend on until
    // cleanPath is applied.
    QString _path(const QString &relative) const { return _dir.path() + u'/' + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        _home = _path("home/user");
        writeEntry(_path("home/user/Desktop/note.txt"));
        // Files and folders are made in the reverse of the order the listing test expects, b
        // before A and zeta before Alpha, so creation order cannot pass for sorting.
        writeEntry(_path("home/user/Documents/b.txt"));
        writeEntry(_path("home/user/Documents/A.txt"));
        QDir().mkpath(_path("home/user/Documents/zeta"));
        QDir().mkpath(_path("home/user/Documents/Alpha"));
        writeEntry(_path("home/user/.local/share/Talvo/profiles/default/talvo.db"));
        writeEntry(_path("home/user/tmp-profiles/default/work.bin"));
        // "home/user2" begins with the text "home/user", so a check by bare string prefix would
        // wrongly admit it.
        writeEntry(_path("home/user2/secret.txt"));
        writeEntry(_path("outside/secret.txt"));
        // Two links lead out of the profile folder, one to a folder and one to a file; the third
        // leads from one root into another and must stay usable.
        QVERIFY(QFile::link(_path("outside"), _path("home/user/Documents/out-link")));
        QVERIFY(QFile::link(_path("outside/secret.txt"), _path("home/user/Documents/secret-link.txt")));
        QVERIFY(QFile::link(_path("home/user/Documents/b.txt"), _path("home/user/Desktop/b-link.txt")));
    }

    // Runs before every test function and undoes the reset in
    // withoutAProfileFolderNothingIsAllowed.
    void init() { _profile = _home; }

    void rootsAreTheExistingFoldersSortedByLabel()
    {
        const RdDirectoryListing roots = _helper().listDirectory(std::nullopt);
        QVERIFY(roots.isRoots);
        QVERIFY(!roots.currentPath && !roots.parentPath);
        QStringList names;
        for (const RdFileEntry &entry : roots.entries) {
            names.append(entry.name);
            QVERIFY(entry.isRoot && entry.isDirectory && !entry.size && !entry.modifiedAtMs);
        }
        // No Downloads folder exists.
        QCOMPARE(names, (QStringList{"Desktop", "Documents", "Home"}));
        QCOMPARE(roots.entries.last().path, _home);
        // A path of blanks counts as no path and gives the same list of roots.
        QCOMPARE(_helper().listDirectory(QStringLiteral("  ")), roots);
    }

    void withoutAProfileFolderNothingIsAllowed()
    {
        _profile.reset();
        QVERIFY(_helper().listDirectory(std::nullopt).entries.isEmpty());
        QVERIFY(!_helper().isWithinAllowedRoots(_path("home/user/Desktop/note.txt")));
    }

    void pathsInsideAndOutsideTheRoots_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("inside");
        QTest::newRow("profile folder") << "home/user" << true;
        QTest::newRow("file in a root") << "home/user/Desktop/note.txt" << true;
        // Neither the file nor its folders exist, so the answer has to come from where the path
        // would lie. Upload targets need this.
        QTest::newRow("not there yet") << "home/user/Desktop/new/folder/file.txt" << true;
        QTest::newRow("dots that stay inside") << "home/user/Desktop/../Documents/./b.txt" << true;
        // Documents/.. is home/user, a further .. is home, so the path comes down to
        // home/user2/secret.txt.
        QTest::newRow("dots climbing out") << "home/user/Documents/../../user2/secret.txt" << false;
        QTest::newRow("sibling extending the name") << "home/user2/secret.txt" << false;
        QTest::newRow("parent of the profile") << "home" << false;
        QTest::newRow("link to a folder outside") << "home/user/Documents/out-link/secret.txt" << false;
        QTest::newRow("link to a file outside") << "home/user/Documents/secret-link.txt" << false;
        QTest::newRow("link to a file inside") << "home/user/Desktop/b-link.txt" << true;
        QTest::newRow("program data root") << "home/user/.local/share/Talvo/profiles/default/talvo.db" << false;
        QTest::newRow("program data root itself") << "home/user/.local/share/Talvo" << false;
        QTest::newRow("program temporary root") << "home/user/tmp-profiles/default/work.bin" << false;
        QTest::newRow("another letter case") << "home/USER/Desktop/note.txt" << false;
    }

    void pathsInsideAndOutsideTheRoots()
    {
        QFETCH(QString, relative);
        QFETCH(bool, inside);
        // The dot segments are gone before the helper sees the path, and the error text is
        // therefore expected with the cleaned path.
        const QString path = QDir::cleanPath(_path(relative));
        QCOMPARE(_helper().isWithinAllowedRoots(path), inside);
        const QString error = stateErrorOf([&] { _helper().resolveReadableFile(path); });
        // Looks for the one error about the roots and not for success in general: "not there yet"
        // and "profile folder" are inside but no readable files, so they may fail with another
        // text and still pass here.
        QCOMPARE(error == "Path is outside allowed file-manager roots: " + path, !inside);
    }

    void aDanglingLinkCountsAsItsTarget()
    {
        const QString link = _path("home/user/Documents/dangling");
        // The target does not exist, so exists() would report false for the link as well. The
        // check has to follow where the link points, both for the link itself and for a path below
        // it.
        QVERIFY(QFile::link(_path("outside/not-yet"), link));
        QVERIFY(!_helper().isWithinAllowedRoots(link));
        QVERIFY(!_helper().isWithinAllowedRoots(link + "/file.txt"));
        // Removes the link, not its target, so that Documents keeps the entries the listing tests
        // compare.
        QFile::remove(link);
    }

    void pathErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The blanks around the path are trimmed before the check, as the expected message shows.
        QTest::newRow("relative") << " rel/dir " << "Directory path must be absolute: rel/dir";
        QTest::newRow("missing") << "/home/user/Documents/none" << "Directory not found: %1/home/user/Documents/none";
        QTest::newRow("a file") << "/home/user/Documents/b.txt" << "Directory not found: %1/home/user/Documents/b.txt";
        QTest::newRow("outside") << "/outside" << "Path is outside allowed file-manager roots: %1/outside";
    }

    void pathErrors()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Just the rows that start with a slash are placed under the temporary folder; the
        // relative row must stay relative. Its expected text has no %1, and arg() then returns it
        // unchanged.
        const QString given = path.startsWith(u'/') ? _dir.path() + path : path;
        QCOMPARE(stateErrorOf([&] { _helper().listDirectory(given); }), expected.arg(_dir.path()));
    }

    void fileErrors()
    {
        QCOMPARE(stateErrorOf([&] { _helper().resolveReadableFile("  "); }), QStringLiteral("File path is empty."));
        // A folder is inside the roots but is no file, so it gets "File not found" and not the
        // error about the roots.
        QCOMPARE(stateErrorOf([&] { _helper().resolveReadableFile(_path("home/user/Documents/zeta")); }),
                 "File not found: " + _path("home/user/Documents/zeta"));
        // The message names the link as it was asked for, without giving away where it leads.
        QCOMPARE(stateErrorOf([&] { _helper().resolveReadableFile(_path("home/user/Documents/secret-link.txt")); }),
                 "Path is outside allowed file-manager roots: " + _path("home/user/Documents/secret-link.txt"));
        // A link that stays inside resolves to its target. The expected value is canonical too,
        // because the temporary folder may itself be reached through a link.
        QCOMPARE(_helper().resolveReadableFile(_path("home/user/Desktop/b-link.txt")),
                 QFileInfo(_path("home/user/Documents/b.txt")).canonicalFilePath());
    }

    void aFolderListsFoldersFirstWithoutRegardToCase()
    {
        const RdDirectoryListing listing = _helper().listDirectory(_path("home/user/Documents/"));
        QStringList names;
        for (const RdFileEntry &entry : listing.entries) {
            names.append(entry.name);
        }
        // The links leading outside are left out.
        QCOMPARE(names, (QStringList{"Alpha", "zeta", "A.txt", "b.txt"}));
        // The request ended in a slash; the listing gives the path without it.
        QCOMPARE(listing.currentPath, _path("home/user/Documents"));
        QCOMPARE(listing.parentPath, std::optional(_home));
        // Folders fill rows 0 and 1, so row 2 is A.txt with its single byte. Folders carry no
        // size.
        QCOMPARE(listing.entries.at(2).size, std::optional<qint64>(1));
        QVERIFY(!listing.entries.at(0).size);
        QVERIFY(listing.entries.at(2).modifiedAtMs);
        QVERIFY(!listing.isRoots);
    }

    void linksInsideTheRootsListAsWhatTheyLeadTo()
    {
        // Lies under Desktop and is deleted at the end of the function, so other listings do not
        // see it.
        const QTemporaryDir folder(_path("home/user/Desktop/l-XXXXXX"));
        writeEntry(folder.path() + "/file.txt", "abc");
        QDir().mkpath(folder.path() + "/folder");
        QVERIFY(QFile::link(folder.path() + "/folder", folder.path() + "/folder-link"));
        QVERIFY(QFile::link(folder.path() + "/file.txt", folder.path() + "/file-link"));
        // A link to nothing is left out even though its target would be inside; with "out" gone as
        // well, four of the six entries remain.
        QVERIFY(QFile::link(folder.path() + "/missing", folder.path() + "/dangling"));
        QVERIFY(QFile::link(_path("outside/secret.txt"), folder.path() + "/out"));
        const RdDirectoryListing listing = _helper().listDirectory(folder.path());
        QStringList names;
        for (const RdFileEntry &entry : listing.entries) {
            names.append(entry.name);
        }
        // Among the files "file-link" precedes "file.txt" because '-' sorts before '.'.
        QCOMPARE(names, (QStringList{"folder", "folder-link", "file-link", "file.txt"}));
        QVERIFY(listing.entries.at(1).isDirectory);
        QVERIFY(!listing.entries.at(1).size);
        // The entry keeps the link's own path, while its kind, size and time are those of the
        // target.
        QCOMPARE(listing.entries.at(1).path, folder.path() + "/folder-link");
        const qint64 fileTime = QFileInfo(folder.path() + "/file.txt").lastModified().toMSecsSinceEpoch();
        for (const int row : {2, 3}) {
            QVERIFY(!listing.entries.at(row).isDirectory);
            QCOMPARE(listing.entries.at(row).size, std::optional<qint64>(3));
            QCOMPARE(listing.entries.at(row).modifiedAtMs, std::optional(fileTime));
        }
    }

    void theProfileFolderHasNoParentAndHidesTheProgramsFolders()
    {
        const RdDirectoryListing listing = _helper().listDirectory(_home);
        // The folder above exists on disk but lies outside the roots, so no way up is offered.
        QVERIFY(!listing.parentPath);
        QStringList names;
        for (const RdFileEntry &entry : listing.entries) {
            names.append(entry.name);
        }
        QCOMPARE(names, (QStringList{".local", "Desktop", "Documents"}));
        // The only thing in this folder is the program's data root, which is hidden, so the
        // listing is empty and not refused.
        const RdDirectoryListing local = _helper().listDirectory(_path("home/user/.local/share"));
        QVERIFY(local.entries.isEmpty());
    }

    void targetFilesAreNumberedWhileTaken_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "a.txt" << false << "a.txt";
        QTest::newRow("taken") << QStringList{"a.txt"} << "a.txt" << false << "a (1).txt";
        QTest::newRow("twice taken") << QStringList{"a.txt", "a (1).txt"} << "a.txt" << false << "a (2).txt";
        QTest::newRow("overwrite") << QStringList{"a.txt"} << "a.txt" << true << "a.txt";
        QTest::newRow("no extension") << QStringList{"data"} << "data" << false << "data (1)";
        // A name that leaves nothing usable, blank or dots alone, falls back to "transfer.bin"; a
        // name with folders in it keeps just its last part.
        QTest::newRow("blank name") << QStringList{} << " " << false << "transfer.bin";
        QTest::newRow("a path as name") << QStringList{} << "../../x/evil.sh" << false << "evil.sh";
        QTest::newRow("dots only") << QStringList{} << ".." << false << "transfer.bin";
    }

    void targetFilesAreNumberedWhileTaken()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QFETCH(bool, overwrite);
        QFETCH(QString, expected);
        QTemporaryDir target(_path("home/user/Desktop/t-XXXXXX"));
        for (const QString &file : present) {
            writeEntry(target.path() + "/in/new/" + file);
        }
        const QString folder = target.path() + "/in/new";
        // With a.txt and a (1).txt present the number goes up to 2, giving "a (2).txt"; with
        // overwrite the taken name is returned as it is. For rows without present files the folder
        // does not exist yet, and the call has to create it.
        QCOMPARE(_helper().allocateTargetFile(folder, name, overwrite), folder + u'/' + expected);
        QVERIFY(QFileInfo(folder).isDir());
    }

    void aClipboardBatchFolderIsMadeInsideTheRoot()
    {
        _clock.setNowMs(1'700'000'123'456);
        const QString batch = _helper().createClipboardBatchDirectory(_path("home/user/Desktop"), "clipboard-from-host");
        QCOMPARE(batch, _path("home/user/Desktop/Talvo Clipboard/clipboard-from-host-1700000123456"));
        QVERIFY(QFileInfo(batch).isDir());
        // The path is built as text for a Windows peer: the trailing backslash is not doubled, the
        // separator follows the given path, and an empty label becomes "clipboard".
        QCOMPARE(RemoteDesktopFileSystemHelper::clipboardBatchPath("C:\\Users\\u\\Downloads\\", "", 5),
                 QStringLiteral("C:\\Users\\u\\Downloads\\Talvo Clipboard\\clipboard-5"));
    }

    void displayNamesSplitOnBothSeparators_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("posix") << "/home/u/a.txt" << "a.txt";
        QTest::newRow("windows") << "C:\\Users\\u\\b.pdf" << "b.pdf";
        QTest::newRow("trailing") << "/home/u/dir/" << "dir";
        // The root has no last part, so the path itself is shown.
        QTest::newRow("root") << "/" << "/";
    }

    void displayNamesSplitOnBothSeparators()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(RemoteDesktopFileSystemHelper::displayNameForPath(path), expected);
    }

    void listingsSurviveTheirJsonForm()
    {
        const RdDirectoryListing listing = _helper().listDirectory(_path("home/user/Documents"));
        QCOMPARE(RdDirectoryListing::fromJson(QJsonDocument::fromJson(listing.toJson().toCompactJson()).object()),
                 listing);
        // Keys in their documented order.
        const QByteArray roots = _helper().listDirectory(std::nullopt).toJson().toCompactJson();
        // Compares raw bytes because QJsonObject sorts its keys and would hide their order.
        // Desktop comes first as the roots are sorted by label.
        QVERIFY2(roots.startsWith(QByteArray("{\"currentPath\":null,\"parentPath\":null,\"isRoots\":true,\"entries\":["
                                             "{\"name\":\"Desktop\",\"path\":\"")
                                  + _path("home/user/Desktop").toUtf8()
                                  + "\",\"isDirectory\":true,\"size\":null,\"modifiedAtMs\":null,\"isRoot\":true},"),
                 roots.constData());
    }

    void malformedListingsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // Missing keys are accepted; a key that is present with the wrong type is refused. Items
        // of the list that are no objects are skipped, so 1 and "x" do no harm.
        QTest::newRow("empty") << QByteArray("{}") << true;
        QTest::newRow("non-object items skipped") << QByteArray(R"({"entries":[1,"x",{"name":"a"}]})") << true;
        QTest::newRow("entries not a list") << QByteArray(R"({"entries":{}})") << false;
        QTest::newRow("name not text") << QByteArray(R"({"entries":[{"name":5}]})") << false;
        QTest::newRow("size not a number") << QByteArray(R"({"entries":[{"size":"5"}]})") << false;
        QTest::newRow("isRoots not a flag") << QByteArray(R"({"isRoots":1})") << false;
    }

    void malformedListingsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        bool parsed = true;
        try {
            RdDirectoryListing::fromJson(QJsonDocument::fromJson(json).object());
        } catch (const FormatException &) {
            parsed = false;
        }
        QCOMPARE(parsed, valid);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRdFileSystem)
#include "tst_rdfilesystem.moc"
