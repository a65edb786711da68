// talvo_soak: the long soak, "nothing lost under faults" at size, with its figures printed.
// Usage: talvo_soak [--messages 10000] [--fault-every-ms 4000] [--seed N] (TALVO_SOAK_SEED too; a
// fresh one otherwise). Exits 0 when nothing was lost, doubled, unreadable or missing and every check held.
// TALVO_SOAK_TRACE=1 prints every action; TALVO_SOAK_KEEP=<folder> keeps the profiles of a failed run.
#include "SoakDriver.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages to send."), QStringLiteral("count"),
                                      QStringLiteral("10000"));
    const QCommandLineOption every(QStringLiteral("fault-every-ms"), QStringLiteral("A fault about this often."), QStringLiteral("ms"),
                                   QStringLiteral("4000"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("The seed of actions and faults."), QStringLiteral("seed"),
                                        qEnvironmentVariable("TALVO_SOAK_SEED"));
    parser.addOptions({messages, every, seedOption});
    parser.addHelpOption();
    parser.process(app);
    bool given = false;
    const quint32 seed = parser.value(seedOption).toUInt(&given);
    SoakDriver driver({given ? seed : QRandomGenerator::global()->generate(), parser.value(messages).toInt(),
                       std::chrono::milliseconds(parser.value(every).toInt())});
    const SoakFigures figures = driver.run();
    for (const QString &problem : figures.problems) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(problem));
    }
    std::printf("soak: %s\n", qPrintable(figures.summary()));
    const bool held = figures.problems.isEmpty() && figures.lost == 0 && figures.doubled == 0 && figures.unreadable == 0 && figures.missing == 0;
    return held ? 0 : 1;
}
