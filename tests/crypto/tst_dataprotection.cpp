#include "crypto/DataProtection.h"
#include "crypto/DataProtectionException.h"
#include "support/FileModes.h"
#include "support/ScopedEnv.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class TestDataProtection : public QObject
{
    Q_OBJECT

private:
    QString keyPath() const { return _config->filePath("talvo/data-protection.key"); }

    std::unique_ptr<QTemporaryDir> _config;
    std::unique_ptr<ScopedEnv> _configHome;

private Q_SLOTS:
    void init()
    {
        _config = std::make_unique<QTemporaryDir>();
        _configHome = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", _config->path().toUtf8());
    }

    void cleanup()
    {
        _configHome.reset();
        _config.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("token") << QByteArray("access-token-0123456789abcdef");
        QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80", 4);
        QTest::newRow("long") << QByteArray(100'000, 'k');
    }

    void roundTrip()
    {
        QFETCH(QByteArray, plaintext);
        const QByteArray first = DataProtection::protect(plaintext);
        const QByteArray second = DataProtection::protect(plaintext);
        QVERIFY(first != second); // a fresh nonce every time
        if (plaintext.size() >= 4) {
            QVERIFY(!first.contains(plaintext));
        }
        QCOMPARE(DataProtection::unprotect(first), plaintext);
        QCOMPARE(DataProtection::unprotect(second), plaintext);
    }

    void theKeyIsMadeOnceAndPrivately()
    {
        QCOMPARE(DataProtection::keyFilePath(), keyPath());
        QVERIFY(!QFileInfo::exists(keyPath()));
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::unprotect(QByteArray(40, '\x01')));
        QVERIFY(!QFileInfo::exists(keyPath())); // reading never makes a key

        const QByteArray sealed = DataProtection::protect("secret");
        const QByteArray key = readFile(keyPath());
        QCOMPARE(key.size(), 32);
        QCOMPARE(fileMode(keyPath()), mode_t(0600));
        QCOMPARE(fileMode(_config->filePath("talvo")), mode_t(0700));
        DataProtection::protect("again");
        QCOMPARE(readFile(keyPath()), key);
        QCOMPARE(DataProtection::unprotect(sealed), QByteArray("secret"));
    }

    void alteredDataIsRefused_data()
    {
        QTest::addColumn<int>("position"); // the byte flipped; -1 cuts the last byte off
        QTest::newRow("version") << 0;
        QTest::newRow("nonce") << 5;
        QTest::newRow("ciphertext") << 14;
        QTest::newRow("tag") << 30;
        QTest::newRow("cut off") << -1;
    }

    void alteredDataIsRefused()
    {
        QFETCH(int, position);
        QByteArray sealed = DataProtection::protect("0123456789");
        if (position < 0) {
            sealed.chop(1);
        } else {
            sealed[position] = static_cast<char>(sealed[position] ^ 0x01);
        }
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::unprotect(sealed));
    }

    void anotherKeyCannotReadIt()
    {
        const QByteArray sealed = DataProtection::protect("secret");
        writeFile(keyPath(), QByteArray(32, 'x'), ownerOnly);
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::unprotect(sealed));
        QVERIFY(QFile::remove(keyPath()));
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::unprotect(sealed));
    }

    void anUnsafeKeyFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("reason");
        const int owner = int(ownerOnly);
        QTest::newRow("readable by others")
            << QByteArray(32, 'k') << int(ownerOnly | QFile::ReadOther) << "open to other users";
        QTest::newRow("writable by group")
            << QByteArray(32, 'k') << int(ownerOnly | QFile::WriteGroup) << "open to other users";
        QTest::newRow("too short") << QByteArray(31, 'k') << owner << "wrong size";
        QTest::newRow("too long") << QByteArray(33, 'k') << owner << "wrong size";
        QTest::newRow("empty") << QByteArray() << owner << "wrong size";
    }

    void anUnsafeKeyFileIsRefusedAndKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(_config->filePath("talvo")));
        writeFile(keyPath(), content, QFile::Permissions(permissions));
        try {
            DataProtection::protect("secret");
            QFAIL("an unsafe key was used");
        } catch (const DataProtectionException &error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            QVERIFY2(error.message().contains(keyPath()), qPrintable(error.message()));
        }
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::unprotect(QByteArray(40, '\x01')));
        QCOMPARE(readFile(keyPath()), content);
    }

    void aKeyThatIsNotAPlainFileIsRefused()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("key");
        writeFile(target, QByteArray(32, 'k'), ownerOnly);
        QVERIFY(QDir().mkpath(_config->filePath("talvo")));
        QVERIFY(QFile::link(target, keyPath()));
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::protect("secret"));

        QVERIFY(QFile::remove(keyPath()));
        QVERIFY(QDir().mkdir(keyPath()));
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::protect("secret"));
    }

    void aKeyOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0) {
            QSKIP("only the superuser can give a file away");
        }
        DataProtection::protect("secret");
        QCOMPARE(::chown(QFile::encodeName(keyPath()).constData(), 12345, 12345), 0);
        QVERIFY_THROWS_EXCEPTION(DataProtectionException, DataProtection::protect("secret"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestDataProtection)
#include "tst_dataprotection.moc"
