/*
 * Checks the texts of an attachment card: the duration, the load progress, and the name and
 * details line of a file. Table rows go straight into the AttachmentLabels functions; cell() turns
 * the table's "-" into a missing value, for inputs and expected results alike.
 */
#include "support/TestRegistry.h"
#include "ui/message/AttachmentLabels.h"

#include <QTest>

namespace {

std::optional<QString> cell(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestAttachmentLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durationHasUnpaddedMinutes_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        // Part seconds are cut off: 7400 ms is 7 s.
        QTest::newRow("7 s") << qint64(7400) << "0:07";
        QTest::newRow("75 s") << qint64(75000) << "1:15";
        QTest::newRow("61 min") << qint64(61 * 60 * 1000) << "61:00";
        // Minutes don't roll over into hours: 3725 s is 62 * 60 + 5, so 62:05.
        QTest::newRow("3725 s") << qint64(3725000) << "62:05";
    }
    void durationHasUnpaddedMinutes()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(AttachmentLabels::duration(ms), text);
    }

    void progressIsClampedAndZeroWithoutTotal()
    {
        // A total of 0 gives 0 instead of a division by zero.
        QCOMPARE(AttachmentLabels::progress(500, 0), 0.0);
        QCOMPARE(AttachmentLabels::progress(500, 1000), 0.5);
        QCOMPARE(AttachmentLabels::progress(1500, 1000), 1.0);
    }

    void cardShowsNameTypeAndSize_data()
    {
        // "-" is an absent value; a size below 0 is an unknown size.
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("details");
        QTest::newRow("pdf") << "doc.pdf" << "" << "application/pdf" << qint64(2048) << "doc.pdf" << "PDF · 2.0 KB";
        QTest::newRow("mime upper case") << "a" << "" << "Image/PNG" << qint64(-1) << "a" << "Image";
        // Without a usable mime type, missing or empty, the label is the file name's extension in
        // capitals.
        QTest::newRow("no mime: extension") << "report.docx" << "" << "-" << qint64(-1) << "report.docx" << "DOCX";
        QTest::newRow("empty mime: extension") << "-" << "notes.txt" << "" << qint64(10) << "notes.txt"
                                               << "TXT · 10 B";
        QTest::newRow("unlisted mime: size only") << "x.bin" << "" << "application/octet-stream" << qint64(1536)
                                                  << "x.bin" << "1.5 KB";
        // Names made of blanks count as missing, so the fixed name "attachment" is left and the
        // details have no value.
        QTest::newRow("nothing known") << "  " << "  " << "-" << qint64(-1) << "attachment" << "-";
        // A size of 0 is left out of the details, like an unknown one.
        QTest::newRow("stored name trimmed") << " a.zip " << "b" << "application/zip" << qint64(0) << "a.zip" << "ZIP";
    }
    void cardShowsNameTypeAndSize()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, fallback);
        QFETCH(QString, mime);
        QFETCH(qint64, size);
        QFETCH(QString, name);
        QFETCH(QString, details);
        const QString shown = AttachmentLabels::displayFileName(cell(storedName), fallback);
        QCOMPARE(shown, name);
        // Without a stored name the type is taken from the shown one: notes.txt gives TXT.
        const auto type = AttachmentLabels::typeLabel(cell(mime), cell(storedName).value_or(shown));
        const auto sizeBytes = size < 0 ? std::nullopt : std::optional<qint64>(size);
        QCOMPARE(AttachmentLabels::details(type, sizeBytes), cell(details));
    }
};

TALVO_TEST_GUILESS_MAIN(TestAttachmentLabels)
#include "tst_attachmentlabels.moc"
