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

Q_DECLARE_METATYPE(TarBz2Builder)

namespace {

// Every path below the folder, relative to it, sorted; links are listed, not followed.
QStringList treeOf(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << QDir(folder).relativeFilePath(it.next());
    }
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

        QTest::newRow("model files, extras skipped")
            << TarBz2Builder()
                   .folder(QStringLiteral("./"))
                   .file(QStringLiteral("./tokens.txt"), "a 1\n")
                   .file(QStringLiteral("./encoder.int8.onnx"), "enc")
                   .file(QStringLiteral("./encoder.onnx"), "full precision")
                   .file(QStringLiteral("./README.md"), "text")
                   .file(QStringLiteral("./test_wavs/0.wav"), "RIFF")
                   .file(QStringLiteral("./bpe.model"), "bpe")
            << QStringList{"bpe.model", "encoder.int8.onnx", "tokens.txt"};

        QTest::newRow("top folder kept, its own entry not needed")
            << TarBz2Builder()
                   .folder(QStringLiteral("model-2024/"))
                   .file(QStringLiteral("model-2024/joiner.int8.onnx"), "join")
                   .file(QStringLiteral("model-2024\\decoder.int8.onnx"), "dec")
            << QStringList{"model-2024", "model-2024/decoder.int8.onnx", "model-2024/joiner.int8.onnx"};

        QTest::newRow("names that climb out")
            << TarBz2Builder()
                   .file(QStringLiteral("../tokens.txt"), "out")
                   .file(QStringLiteral("model/../../escaped/tokens.txt"), "out")
                   .file(QStringLiteral("model/./inner/../tokens.txt"), "in")
            << QStringList{"model", "model/tokens.txt"};

        QTest::newRow("absolute names")
            << TarBz2Builder()
                   .file(QStringLiteral("/tmp/talvo-absolute-entry/tokens.txt"), "out")
                   .file(QStringLiteral("tokens.txt"), "in")
            << QStringList{"tokens.txt"};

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
        const QString destination = dir.filePath(QStringLiteral("work/extract"));

        ModelArchiveExtractor::extractTarBz2(archivePath, destination);

        QCOMPARE(treeOf(destination), expected);
        // Nothing was written beside the destination either.
        QStringList everything{"model.tar.bz2", "work", "work/extract"};
        for (const QString &path : expected) {
            everything << QStringLiteral("work/extract/") + path;
        }
        everything.sort();
        QCOMPARE(treeOf(dir.path()), everything);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/talvo-absolute-entry")));
        if (QFile::exists(destination + QStringLiteral("/model/tokens.txt"))) {
            QFile tokens(destination + QStringLiteral("/model/tokens.txt"));
            QVERIFY(tokens.open(QIODevice::ReadOnly));
            QCOMPARE(tokens.readAll(), QByteArray("in"));
        }
    }

    void damagedArchivesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = TarBz2Builder().file(QStringLiteral("tokens.txt"), QByteArray(200'000, 'x')).bytes();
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
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 ModelArchiveExtractor::extractTarBz2(archivePath, dir.filePath(QStringLiteral("extract"))));
    }
};

TALVO_TEST_GUILESS_MAIN(TestModelArchiveExtractor)
#include "tst_modelarchiveextractor.moc"
