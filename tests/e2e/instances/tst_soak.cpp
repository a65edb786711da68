#include "SoakDriver.h"

#include "support/TestRegistry.h"

#include <QRandomGenerator>
#include <QTest>

// The short soak: about 300 messages between three program instances in a private conversation, a
// group and a task conversation, and one fault of each kind.
// Its seed is drawn anew each run and printed; TALVO_SOAK_SEED runs one again.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingIsLostUnderFaults()
    {
        bool given = false;
        const quint32 seed = qEnvironmentVariable("TALVO_SOAK_SEED").toUInt(&given);
        SoakDriver driver({given ? seed : QRandomGenerator::global()->generate(), 300, std::chrono::milliseconds(0)});
        const SoakFigures figures = driver.run();
        qInfo().noquote() << QStringLiteral("soak:") << figures.summary();
        QVERIFY2(figures.problems.isEmpty(), qPrintable(figures.problems.join(QLatin1Char('\n'))));
        QCOMPARE(figures.faults, 6);
        QCOMPARE(figures.lost, 0);
        QCOMPARE(figures.doubled, 0);
        QCOMPARE(figures.unreadable, 0);
        QCOMPARE(figures.missing, 0);
    }
};

TALVO_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
