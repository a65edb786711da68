/*
 * Feeds fixed values to RdTransferText, FreeName and RemoteFilesTexts and compares the strings
 * that come back, mostly as data tables with one edge case per row. The current time is passed in
 * as an argument, so speeds and times left come out exact. The state the tests share is the
 * language in LocaleNotifier: useLanguage sets it and cleanup takes it back after each row, so no
 * row depends on the language of another.
 */
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "support/TestRegistry.h"
#include "platform/FreeName.h"
#include "ui/remotefiles/RdTransferText.h"
#include "ui/remotefiles/RemoteFilesTexts.h"

#include <QTest>

// How the file manager writes sizes, times left and statistics, and the names "Keep both" picks.
class TestTransferText : public QObject
{
    Q_OBJECT

    static void useLanguage(const QString &language)
    {
        // The result is not used; the call makes sure the localizations exist before the language
        // changes.
        AppLocalizations::instance();
        LocaleNotifier::instance().setValue(language);
    }

private Q_SLOTS:
    // An empty value removes the chosen language. Qt Test calls this after a failed row as well.
    void cleanup() { LocaleNotifier::instance().setValue(std::nullopt); }

    void bytes_data()
    {
        // A double, so that fractions of a byte and sizes of several thousand terabytes fit the
        // same column.
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << 0.0 << "0 B";
        QTest::newRow("below a byte") << 0.4 << "0 B";
        QTest::newRow("bytes") << 512.0 << "512 B";
        // Units step by 1024: 1536 / 1024 is 1.5, shown with one decimal.
        QTest::newRow("kilobytes") << 1536.0 << "1.5 KB";
        // 150000 / 1024 is about 146.5; from a hundred on the decimals are dropped.
        QTest::newRow("a hundred and more") << 150000.0 << "146 KB";
        QTest::newRow("one megabyte") << 1048576.0 << "1.0 MB";
        QTest::newRow("gigabytes") << 5000000000.0 << "4.7 GB";
        // TB is the last unit, so the number grows instead: 3 * 1024 TB.
        QTest::newRow("beyond the last unit") << 3.0 * 1024 * 1024 * 1024 * 1024 * 1024 << "3072 TB";
    }

    void bytes()
    {
        QFETCH(double, bytes);
        QTEST(RdTransferText::formatBytes(bytes), "expected");
    }

    void timeLeft_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under a minute") << 45 << "45s";
        // 185 is 3 * 60 + 5, and the seconds are padded to two digits once minutes are shown.
        QTest::newRow("minutes") << 185 << "3m 05s";
        // There is no hour unit; the minutes simply run past 59.
        QTest::newRow("an hour") << 3600 << "60m 00s";
    }

    void timeLeft()
    {
        QFETCH(int, seconds);
        QTEST(RdTransferText::formatEta(std::chrono::seconds(seconds)), "expected");
    }

    void statistics_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("size");
        // -1: no start time.
        QTest::addColumn<qint64>("startedAtMs");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("expected");
        const int running = int(RdFileTransferState::running);
        // Must equal the time that statistics() passes in, because the start times are counted
        // back from it.
        const qint64 now = 1'000'000;
        // 1.5 MB in 3 s: 512 KB/s, 8.5 MB left.
        QTest::newRow("english") << "en" << qint64(1572864) << qint64(10485760) << (now - 3000) << running
                                 << "1.5 MB of 10.0 MB • 512 KB/s • ETA 17s";
        // 8912896 bytes are left at 524288 a second, which makes 17 seconds. The units and the "s"
        // stay Latin in Russian; only the words around them change.
        QTest::newRow("russian") << "ru" << qint64(1572864) << qint64(10485760) << (now - 3000) << running
                                 << "1.5 MB из 10.0 MB • 512 KB/s • осталось 17s";
        // Without a start time there is no speed, and without a speed no time left, so both become
        // a dash.
        QTest::newRow("no start") << "en" << qint64(100) << qint64(200) << qint64(-1) << running
                                  << "100 B of 200 B • — • ETA —";
        // The start is known but no byte has moved, so there is still no speed. Offset equals size
        // here, yet 0 of 0 must not count as all bytes there: the ETA part stays.
        QTest::newRow("download of unknown size")
            << "en" << qint64(0) << qint64(0) << (now - 3000) << int(RdFileTransferState::preparing)
            << "0 B of 0 B • — • ETA —";
        // Nothing is left to wait for once every byte is there or the transfer has ended.
        QTest::newRow("all bytes there") << "en" << qint64(2048) << qint64(2048) << (now - 2000) << running
                                         << "2.0 KB of 2.0 KB • 1.0 KB/s";
        QTest::newRow("completed") << "ru" << qint64(2048) << qint64(2048) << (now - 2000)
                                   << int(RdFileTransferState::completed) << "2.0 KB из 2.0 KB • 1.0 KB/s";
        // 1024 bytes in 2 s give 512 B/s. Half the file is missing, but the failed state alone
        // drops the ETA part.
        QTest::newRow("failed halfway") << "en" << qint64(1024) << qint64(2048) << (now - 2000)
                                        << int(RdFileTransferState::failed) << "1.0 KB of 2.0 KB • 512 B/s";
    }

    void statistics()
    {
        QFETCH(QString, language);
        QFETCH(qint64, offset);
        QFETCH(qint64, size);
        QFETCH(qint64, startedAtMs);
        QFETCH(int, state);
        useLanguage(language);
        RdFileTransferSnapshot transfer;
        transfer.state = RdFileTransferState(state);
        transfer.offset = offset;
        transfer.size = size;
        // A negative value leaves the start time unset, which is not the same as a start at 0.
        if (startedAtMs >= 0) {
            transfer.startedAtMs = startedAtMs;
        }
        QTEST(RdTransferText::statistics(transfer, 1'000'000), "expected");
    }

    void freeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // The number goes before the extension and starts at 1; the next row shows a taken number
        // being passed over.
        QTest::newRow("first number") << "report.pdf" << QStringList{"report.pdf"} << "report (1).pdf";
        QTest::newRow("next number") << "report.pdf" << QStringList{"report.pdf", "report (1).pdf"} << "report (2).pdf";
        // A dot at the very start begins no extension, so the number goes to the end.
        QTest::newRow("only a leading dot") << ".env" << QStringList{".env"} << ".env (1)";
        // Only the part after the last dot counts as the extension.
        QTest::newRow("last dot") << "archive.tar.gz" << QStringList{"archive.tar.gz"} << "archive.tar (1).gz";
        QTest::newRow("no extension") << "notes" << QStringList{"notes"} << "notes (1)";
        // A (1).txt does not block a (1).txt, since names are compared with their case.
        QTest::newRow("letter case counts") << "a.txt" << QStringList{"a.txt", "A (1).txt"} << "a (1).txt";
    }

    void freeNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QTEST(FreeName::next(name, QSet<QString>(taken.begin(), taken.end())), "expected");
    }

    void textsTakeTheRussianForms()
    {
        useLanguage(QStringLiteral("ru"));
        QCOMPARE(RemoteFilesTexts::selectedCount(3), QStringLiteral("Выбрано: 3"));
        QCOMPARE(RemoteFilesTexts::uploading("a.txt"), QStringLiteral("Отправка a.txt"));
        QCOMPARE(RemoteFilesTexts::fileOfTotal(2, 5), QStringLiteral("Файл 2 из 5"));
        QCOMPARE(RemoteFilesTexts::alreadyExistsInFolder("a.txt"), QStringLiteral("\"a.txt\" уже существует в этой папке."));
        QCOMPARE(RemoteFilesTexts::recentTransfers(), QStringLiteral("Recent transfers"));
        // Switching within one test shows that the texts follow the current language on each call
        // and are not kept from the first.
        useLanguage(QStringLiteral("en"));
        QCOMPARE(RemoteFilesTexts::selectedCount(3), QStringLiteral("3 selected"));
        QCOMPARE(RemoteFilesTexts::alreadyExistsInFolder("a.txt"), QStringLiteral("\"a.txt\" already exists in this folder."));
    }
};

TALVO_TEST_GUILESS_MAIN(TestTransferText)
#include "tst_transfertext.moc"
