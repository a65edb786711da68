/*
 * Runs ModelArchiveExtractor on small tar.bz2 archives made on the spot and compares the folder
 * tree it leaves with a list of expected paths. One test covers which entries are written and
 * where, one the limits on entry size and disk space, and one damaged input. The disk is played by
 * a callback that counts what the extraction has written so far. Each test takes its rows from the
 * data function of the same name and works in a temporary folder of its own.
 */
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "support/TarBz2Builder.h"
#include "support/TestRegistry.h"
#include "transcription/ModelArchiveExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = TarBz2Builder::Kind;

// Lets a builder be the value of a data column, which Qt Test stores through the meta-type system.
Q_DECLARE_METATYPE(TarBz2Builder)

namespace {

// Every path below the folder, relative to it, sorted; links are listed, not followed.
QStringList treeOf(const QString &folder)
{
    QStringList paths;
    // Hidden and System bring in dot files, broken links, pipes and devices, so that an entry of
    // such a kind shows up in the comparison instead of going unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << QDir(folder).relativeFilePath(it.next());
    }
    // The iterator promises no order, so the lists compared with this one have to be in sorted
    // order too.
    paths.sort();
    return paths;
}

} // namespace

class TestModelArchiveExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractsOnlyTheModelsOwnFilesInsideTheDestination_data()
    {
        QTest::addColumn<TarBz2Builder>("archive");
        QTest::addColumn<QStringList>("expected");

        // The full-precision encoder, the readme and the sample recording are left out, and
        // test_wavs is missing from the expected tree as well: a skipped entry must not leave its
        // folder behind.
        QTest::newRow("model files, extras skipped") << TarBz2Builder()
                                                            .folder(QStringLiteral("./"))
                                                            .file(QStringLiteral("./tokens.txt"), "a 1\n")
                                                            .file(QStringLiteral("./encoder.int8.onnx"), "enc")
                                                            .file(QStringLiteral("./encoder.onnx"), "full precision")
                                                            .file(QStringLiteral("./README.md"), "text")
                                                            .file(QStringLiteral("./test_wavs/0.wav"), "RIFF")
                                                            .file(QStringLiteral("./bpe.model"), "bpe")
                                                     << QStringList{"bpe.model", "encoder.int8.onnx", "tokens.txt"};

        // The second name uses a backslash, which has to count as a separator: the file is
        // expected in the same folder as the first one, not under a name containing a backslash.
        QTest::newRow("top folder kept, its own entry not needed")
            << TarBz2Builder()
                   .folder(QStringLiteral("model-2024/"))
                   .file(QStringLiteral("model-2024/joiner.int8.onnx"), "join")
                   .file(QStringLiteral("model-2024\\decoder.int8.onnx"), "dec")
            << QStringList{"model-2024", "model-2024/decoder.int8.onnx", "model-2024/joiner.int8.onnx"};

        // The second name goes down one level and up two, so it ends outside. The third goes
        // through "." and ".." but resolves to model/tokens.txt, so it has to be kept. The
        // contents "out" and "in" mark which is which.
        QTest::newRow("names that climb out") << TarBz2Builder()
                                                     .file(QStringLiteral("../tokens.txt"), "out")
                                                     .file(QStringLiteral("model/../../escaped/tokens.txt"), "out")
                                                     .file(QStringLiteral("model/./inner/../tokens.txt"), "in")
                                              << QStringList{"model", "model/tokens.txt"};

        QTest::newRow("absolute names") << TarBz2Builder()
                                               .file(QStringLiteral("/tmp/talvo-absolute-entry/tokens.txt"), "out")
                                               .file(QStringLiteral("tokens.txt"), "in")
                                        << QStringList{"tokens.txt"};

        // The links and special files carry names that other rows accept, so their kind alone must
        // keep them out. The link, hard, dev and fifo folders are not expected either, so no
        // parent folder may be made for a refused entry.
        QTest::newRow("links and special files")
            << TarBz2Builder()
                   .file(QStringLiteral("model/tokens.txt"), "in")
                   .entry(Kind::symlink, QStringLiteral("model/bpe.model"), QStringLiteral("/etc/passwd"))
                   .entry(Kind::symlink, QStringLiteral("link/joiner.int8.onnx"), QStringLiteral("../.."))
                   .entry(Kind::hardlink, QStringLiteral("hard/encoder.int8.onnx"), QStringLiteral("model/tokens.txt"))
                   .entry(Kind::characterDevice, QStringLiteral("dev/decoder.int8.onnx"))
                   .entry(Kind::fifo, QStringLiteral("fifo/joiner.int8.onnx"))
            << QStringList{"model", "model/tokens.txt"};
    }

    void extractsOnlyTheModelsOwnFilesInsideTheDestination()
    {
        QFETCH(TarBz2Builder, archive);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(QStringLiteral("model.tar.bz2"));
        QVERIFY(archive.writeTo(archivePath));
        // Neither "work" nor "extract" exists yet; the extractor has to make both.
        const QString destination = dir.filePath(QStringLiteral("work/extract"));

        ModelArchiveExtractor::extractTarBz2(archivePath, destination);

        QCOMPARE(treeOf(destination), expected);
        // Nothing was written beside the destination either.
        QStringList everything{"model.tar.bz2", "work", "work/extract"};
        // Turns the expected paths into paths from the temporary folder: "model/tokens.txt"
        // becomes "work/extract/model/tokens.txt". With the archive and the two folders above,
        // that is all the temporary folder may hold.
        for (const QString &path : expected) {
            everything << QStringLiteral("work/extract/") + path;
        }
        everything.sort();
        QCOMPARE(treeOf(dir.path()), everything);
        // The row with absolute names would write here, outside the temporary folder, where the
        // tree comparison cannot see it.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/talvo-absolute-entry")));
        if (QFile::exists(destination + QStringLiteral("/model/tokens.txt"))) {
            QFile tokens(destination + QStringLiteral("/model/tokens.txt"));
            QVERIFY(tokens.open(QIODevice::ReadOnly));
            QCOMPARE(tokens.readAll(), QByteArray("in"));
        }
    }

    void limitsStopTheExtraction_data()
    {
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<QString>(
            "disk"); // "holds N" more bytes beside the reserve, "fills up" after the first question, or "cannot tell"
        QTest::addColumn<QString>("failure"); // the exception's class; empty for none
        QTest::addColumn<QStringList>("written");
        const QStringList all{"decoder.int8.onnx", "encoder.int8.onnx", "tokens.txt"};
        // The entries are 100, 3000 and 100 bytes, 3200 together. That equals what the disk holds
        // beside the reserve, and the largest entry equals the entry limit, so both limits must
        // allow the exact value.
        QTest::newRow("the largest entry at the limit") << qint64(3000) << "holds 3200" << QString() << all;
        // The 3000-byte encoder comes second in the archive and is one byte too large. The
        // extraction stops there, so the decoder behind it is not written although it is small.
        QTest::newRow("an entry over the limit") << qint64(2999) << "holds 1000000"
                                                 << "FormatException" << QStringList{"tokens.txt"};
        // The first two entries use up the 3100 bytes, and the last 100 would cut into the
        // reserve.
        QTest::newRow("the disk would fill") << qint64(3000) << "holds 3100"
                                             << "FileSystemException" << QStringList{"encoder.int8.onnx", "tokens.txt"};
        // The first answer is 2^40 bytes and the later ones are 0, so this row passes only if the
        // space is asked for again during the extraction.
        QTest::newRow("another program fills the disk") << qint64(3000) << "fills up"
                                                        << "FileSystemException" << QStringList{};
        // A negative answer stands for an unknown amount and must not stop the extraction.
        QTest::newRow("the system cannot tell") << qint64(3000) << "cannot tell" << QString() << all;
    }

    void limitsStopTheExtraction()
    {
        QFETCH(qint64, maxEntryBytes);
        QFETCH(QString, disk);
        QFETCH(QString, failure);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(QStringLiteral("model.tar.bz2"));
        QVERIFY(TarBz2Builder()
                    .file(QStringLiteral("tokens.txt"), QByteArray(100, 't'))
                    .file(QStringLiteral("encoder.int8.onnx"), QByteArray(3000, 'e'))
                    .file(QStringLiteral("decoder.int8.onnx"), QByteArray(100, 'd'))
                    .writeTo(archivePath));
        const QString destination = dir.filePath(QStringLiteral("extract"));

        // A small disk: what it holds less what the destination already uses, beside a reserve.
        const qint64 reserve = 1000;
        int questions = 0;
        const auto freeBytes = [&](const QString &path) -> qint64 {
            ++questions;
            // A question about another folder gets a full disk as its answer, which makes the rows
            // that expect success fail.
            if (path != destination) {
                return 0;
            }
            if (disk == "cannot tell") {
                return -1;
            }
            if (disk == "fills up") {
                return questions == 1 ? qint64(1) << 40 : 0;
            }
            // The use is measured anew at each question. With "holds 3100" and only tokens.txt
            // written, the answer is 1000 + 3100 - 100 = 4000, of which 3000 lie above the
            // reserve.
            qint64 used = 0;
            for (const QString &name : treeOf(destination)) {
                used += QFileInfo(destination + QLatin1Char('/') + name).size();
            }
            return reserve + disk.section(QLatin1Char(' '), 1).toLongLong() - used;
        };

        QString thrown;
        try {
            ModelArchiveExtractor::extractTarBz2(archivePath, destination, {maxEntryBytes, {freeBytes, reserve}});
        } catch (const FormatException &) {
            thrown = QStringLiteral("FormatException");
        } catch (const FileSystemException &error) {
            thrown = QStringLiteral("FileSystemException");
            // The exception's class alone could also come from some other file-system failure, so
            // the start of its text is compared too.
            QVERIFY2(error.describe().startsWith(QLatin1String("Not enough free disk space")),
                     qPrintable(error.describe()));
        }
        QCOMPARE(thrown, failure);
        QStringList complete;
        for (const QString &name : treeOf(destination)) {
            // The smallest entry has 100 bytes, so a shorter file is a piece left by a stopped
            // extraction and does not count as written.
            if (QFileInfo(destination + QLatin1Char('/') + name).size() >= 100) {
                complete << name;
            }
        }
        QCOMPARE(complete, written);
        // Without this, the row where the system cannot tell would also pass if the callback were
        // not used at all.
        QVERIFY(questions > 0);
    }

    void damagedArchivesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = TarBz2Builder().file(QStringLiteral("tokens.txt"), QByteArray(200'000, 'x')).bytes();
        // Half of the compressed bytes begin as a valid bzip2 stream and end too early, so the
        // fault shows only while reading. The other two rows have no valid beginning.
        QTest::newRow("cut off") << whole.left(whole.size() / 2);
        QTest::newRow("not bzip2") << QByteArray("plain text, no archive");
        QTest::newRow("empty") << QByteArray();
    }

    void damagedArchivesFail()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(QStringLiteral("model.tar.bz2"));
        QFile file(archivePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QVERIFY_THROWS_EXCEPTION(
            FormatException,
            ModelArchiveExtractor::extractTarBz2(archivePath, dir.filePath(QStringLiteral("extract"))));
    }
};

TALVO_TEST_GUILESS_MAIN(TestModelArchiveExtractor)
#include "tst_modelarchiveextractor.moc"
