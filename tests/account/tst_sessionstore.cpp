/*
 * Checks how a login is kept in session.json: what is written, who may read it, and what happens
 * when it can't be loaded. Each test first creates a TemporaryProfile, then saves, loads or clears
 * through the shared store and looks at the file itself. Loading has three outcomes besides
 * success: no file gives nullopt, content that is no JSON object gives nullopt and deletes the
 * file, and a login that can't be decoded throws and leaves the file alone. Clearing must work in
 * all of these cases.
 */
#include "account/SessionStore.h"
#include "crypto/DataProtectionException.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/PrivateFile.h"
#include "support/FileModes.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The values differ from one another, so fields swapped while saving or loading would break the
// equality checks, and each secret can be searched for in the raw file.
AccountSession sampleSession()
{
    AccountSession session;
    session.uin = "100200";
    session.deviceLabel = "Laptop";
    session.mode = ProvisioningMode::newAccount;
    session.dbKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
    session.serverHost = "chat.example.org";
    session.serverPort = 4443;
    session.sessionId = "11111111-2222-3333-4444-555555555555";
    session.deviceId = "66666666-7777-8888-9999-000000000000";
    session.accessToken = "at-SECRET-access-token-value";
    session.refreshToken = "rt-SECRET-refresh-token-value";
    session.registrationClosed = true;
    session.recoverySecret = "RS-SECRET-RECOVERY-VALUE";
    session.lastLinkCode = "482913";
    return session;
}

} // namespace

class TestSessionStore : public QObject
{
    Q_OBJECT

private:
    SessionStore &store() { return SessionStore::instance(); }
    // Runs the coroutine to its end, so its exception is thrown here and the tests can catch it
    // like one from a plain call.
    std::optional<AccountSession> load() { return TestAsync::run(store().load()); }
    void save(const AccountSession &session) { TestAsync::run(store().save(session)); }
    void clear() { TestAsync::run(store().clear()); }

private Q_SLOTS:
    void roundTripKeepsSecretsOutOfTheFile_data()
    {
        QTest::addColumn<AccountSession>("session");
        QTest::newRow("every field") << sampleSession();
        // Covers the optional parts being absent, and a second provisioning mode along with them.
        AccountSession minimal = sampleSession();
        minimal.dbKey.clear();
        minimal.recoverySecret.reset();
        minimal.lastLinkCode.reset();
        minimal.mode = ProvisioningMode::linkedDevice;
        QTest::newRow("no key, secret or code") << minimal;
    }

    void roundTripKeepsSecretsOutOfTheFile()
    {
        QFETCH(AccountSession, session);
        TemporaryProfile profile;
        // A new profile holds no login, so whatever is loaded later comes from this test's own
        // save.
        QCOMPARE(load(), std::nullopt);
        save(session);
        QCOMPARE(load(), std::optional(session));

        const QByteArray raw = TestFiles::read(profile.filePath("session.json"));
        for (const QString &secret :
             {session.accessToken, session.refreshToken, session.dbKey, session.recoverySecret.value_or(QString())}) {
            // A byte array contains the empty string at once, so an absent key or recovery secret
            // would fail the search below for no reason.
            if (!secret.isEmpty()) {
                QVERIFY2(!raw.contains(secret.toUtf8()), qPrintable(secret));
                // Rules out a secret that was merely encoded as Base64 instead of being encrypted.
                QVERIFY(!raw.contains(secret.toUtf8().toBase64()));
            }
        }
        const QJsonObject json = QJsonDocument::fromJson(raw).object();
        QCOMPARE(json.value("uin").toString(), session.uin);
        // Absent values leave their key out of the JSON altogether; they are not written as empty
        // strings or null.
        QCOMPARE(json.contains("dbKey"), !session.dbKey.isEmpty());
        QCOMPARE(json.contains("recoverySecret"), session.recoverySecret.has_value());
        QCOMPARE(json.contains("lastLinkCode"), session.lastLinkCode.has_value());
        QVERIFY(json.value("accessToken").toString().startsWith("protected:"));
    }

    void aRefreshedSessionReplacesTheSavedOne()
    {
        TemporaryProfile profile;
        save(sampleSession());
        // Fields not named here keep their values, so refreshToken must come through the second
        // save unchanged, while registrationClosed goes from true to false.
        const AccountSession refreshed =
            sampleSession().copyWith({.accessToken = "at-new", .registrationClosed = false});
        save(refreshed);
        QCOMPARE(load(), std::optional(refreshed));
        QCOMPARE(load()->refreshToken, sampleSession().refreshToken);
    }

    void savedLoginIsOwnerOnly()
    {
        // With a umask of 0 nothing is masked off: a file created with 0666 would stay 0666. The
        // strict modes below can therefore come only from modes set on purpose. It precedes the
        // profile so that the root directory is covered as well.
        ScopedUmask open(0);
        TemporaryProfile profile;
        save(sampleSession());
        QCOMPARE(fileMode(profile.filePath(QStringLiteral("session.json"))), mode_t(0600));
        QCOMPARE(fileMode(profile.root()), mode_t(0700));
    }

    void aFailedSaveKeepsThePreviousLogin()
    {
        TemporaryProfile profile;
        save(sampleSession());
        // Returning false makes the write fail just before the new file would take the old one's
        // place.
        PrivateFile::setBeforeCommitHookForTesting([](const QString &) { return false; });
        QVERIFY_THROWS_EXCEPTION(FileSystemException, save(sampleSession().copyWith({.uin = "999"})));
        // The hook is static and would make later saves fail too, so it is removed once the
        // failure has been seen.
        PrivateFile::setBeforeCommitHookForTesting({});
        QCOMPARE(load(), std::optional(sampleSession()));
    }

    // None of these parses to a JSON object, so there is no login to rescue and the file may go.
    void unusableFilesAreDeleted_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks and line breaks") << QByteArray("  \n\r\n\t ");
        QTest::newRow("array") << QByteArray("[\"uin\"]");
        QTest::newRow("cut off inside a string") << QByteArray("{\"uin\":\"100");
    }

    void unusableFilesAreDeleted()
    {
        QFETCH(QByteArray, content);
        TemporaryProfile profile;
        TestFiles::write(profile.filePath("session.json"), content);
        QCOMPARE(load(), std::nullopt);
        QVERIFY(!QFileInfo::exists(profile.filePath("session.json")));
    }

    // Unlike the contents above, these are complete JSON objects with one bad field. The login
    // might still matter to the user, so loading must report it and not delete it.
    void unreadableLoginsFailAndStayUntilCleared_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        QTest::newRow("no uin") << "uin" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("unknown mode") << "mode" << QJsonValue("restoredAccount");
        // A token without the "protected:" prefix is refused, not taken as plain text.
        QTest::newRow("token in the clear") << "accessToken" << QJsonValue("at-plain");
        // Has the right prefix, but its payload was not produced by saving this session.
        QTest::newRow("altered token") << "refreshToken"
                                       << QJsonValue("protected:AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0e");
    }

    void unreadableLoginsFailAndStayUntilCleared()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        TemporaryProfile profile;
        const QString path = profile.filePath("session.json");
        save(sampleSession());
        // Starts from a file the store wrote itself, so the changed key is the only reason for
        // loading to fail.
        QJsonObject json = QJsonDocument::fromJson(TestFiles::read(path)).object();
        if (value.isUndefined()) {
            json.remove(key);
        } else {
            json.insert(key, value);
        }
        const QByteArray broken = QJsonDocument(json).toJson();
        TestFiles::write(path, broken);
        // Which of the two exceptions comes depends on the bad field, and either is accepted. A
        // different exception escapes and fails the test.
        try {
            load();
            QFAIL("an unreadable login was loaded");
        } catch (const FormatException &) {
        } catch (const DataProtectionException &) {}
        // The failed load must not have changed a single byte.
        QCOMPARE(TestFiles::read(path), broken);
        clear();
        QVERIFY(!QFileInfo::exists(path));
    }

    void aLoginFromAnotherUserCannotBeRead()
    {
        TemporaryProfile first;
        save(sampleSession());
        // Moves the exact bytes to another profile, so the file is intact and only the key
        // differs.
        const QByteArray saved = TestFiles::read(first.filePath("session.json"));
        TemporaryProfile second; // same profile layout, another user's key
        TestFiles::write(second.filePath("session.json"), saved);
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, load());
    }

    // Broken encoding counts as a read failure, not as unusable content, so the file stays.
    // Clearing succeeds because it doesn't need to understand what it removes.
    void notUtf8FailsLoadingButNotClearing()
    {
        TemporaryProfile profile;
        TestFiles::write(profile.filePath("session.json"), "{\"uin\":\"\xff\xfe\"}");
        QVERIFY_THROWS_EXCEPTION(FileSystemException, load());
        QVERIFY(QFileInfo::exists(profile.filePath("session.json")));
        clear();
        QVERIFY(!QFileInfo::exists(profile.filePath("session.json")));
    }

    void clearingRemovesTheLogin()
    {
        TemporaryProfile profile;
        clear(); // nothing saved: no error
        save(sampleSession());
        clear();
        QCOMPARE(load(), std::nullopt);
        QVERIFY(!QFileInfo::exists(profile.filePath("session.json")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
