/*
 * Tests the clipboard handler across process boundaries by having the test program start its own
 * executable in two helper roles. Both roles are commands registered with TestRegistry, and both
 * reach the handler through clipboardCall. _roundTrip starts the serving child, waits for its
 * "ready" line, lets the reading child print its findings as JSON, and then closes the server's
 * input to end it. That order matters because on X11 clipboard content is delivered by the program
 * that owns it, so the server has to outlive the reader.
 */
#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"
#include "remote/QtClipboardHostHandler.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// The clipboard channel's handler over QClipboard on a real X display: one process puts files or a
// PNG image on the clipboard through the handler and serves it, another reads it back through the
// handler, as two programs on one desktop would.

namespace {

// Builds a new channel and handler for each call, so a value read back cannot come from an object
// that an earlier call filled. TestAsync::run takes the invocation to its end before returning. A
// QGuiApplication must exist first, as it does in both callers.
QVariant clipboardCall(const QString &method, const QVariant &argument = {})
{
    HostMethodChannel channel(DesktopHostChannels::clipboardName, QtClipboardHostHandler());
    return TestAsync::run(channel.invoke(method, argument));
}

// `--clipboard-serve files <path>...` or `--clipboard-serve png <file>`: sets the clipboard, says
// "ready" and serves it until its input closes.
int serveClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Drops the program name and the switch: from `prog --clipboard-serve files /a /b` this leaves
    // `files /a /b`, so the first item is the kind and mid(1) the paths.
    const QStringList arguments = app.arguments().mid(2);
    if (arguments.size() < 2) {
        return 2;
    }
    QVariant set;
    if (arguments.first() == QLatin1String("files")) {
        set = clipboardCall(QStringLiteral("setClipboardFilePaths"), QVariant(arguments.mid(1)));
    } else {
        QFile png(arguments.at(1));
        if (!png.open(QIODevice::ReadOnly)) {
            return 2;
        }
        set = clipboardCall(QStringLiteral("setClipboardImagePng"), png.readAll());
    }
    // An invalid answer converts to false and is printed as "refused". The process keeps running
    // after a refusal too, until its input closes.
    std::printf("%s\n", set.toBool() ? "ready" : "refused");
    // Output to a pipe is buffered; without the flush the line could stay in this process while
    // the parent waits for it.
    std::fflush(stdout);
    // Descriptor 0 also becomes readable at end of file, so the parent's closeWriteChannel() is
    // enough to quit the event loop.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
}

// `--clipboard-read`: prints what the handler reads, and the clipboard's formats, as JSON.
int readClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QJsonObject read;
    // An invalid variant becomes JSON null, which roundTripsAPngImage tells apart from a missing
    // key: for that, value() gives undefined and isNull() is false.
    read.insert(QStringLiteral("files"), QJsonValue::fromVariant(clipboardCall(QStringLiteral("getClipboardFilePaths"))));
    read.insert(QStringLiteral("png"),
                QString::fromLatin1(clipboardCall(QStringLiteral("getClipboardImagePng")).toByteArray().toBase64()));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    read.insert(QStringLiteral("formats"), QJsonArray::fromStringList(data ? data->formats() : QStringList()));
    std::printf("%s\n", QJsonDocument(read).toJson(QJsonDocument::Compact).constData());
    return 0;
}

const bool serveRegistered = TestRegistry::addCommand("--clipboard-serve", serveClipboard);
const bool readRegistered = TestRegistry::addCommand("--clipboard-read", readClipboard);

} // namespace

class TestQtClipboard : public QObject
{
    Q_OBJECT

private:
    TestXvfb _xvfb;
    QTemporaryDir _dir;

    // Forces the xcb platform so that the children use the X clipboard of the started display,
    // whatever platform the surrounding environment selects.
    QProcessEnvironment _environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), _xvfb.displayName());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // Serves the clipboard set from those arguments while a second process reads it.
    QJsonObject _roundTrip(const QStringList &serveArguments)
    {
        QProcess serve;
        serve.setProcessEnvironment(_environment());
        serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        serve.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--clipboard-serve")} + serveArguments);
        QJsonObject read;
        // After a refusal or a timeout no reader is started and the returned object stays empty,
        // so the caller's comparisons fail.
        if (serve.waitForReadyRead(20000) && serve.readLine().trimmed() == "ready") {
            QProcess reader;
            reader.setProcessEnvironment(_environment());
            reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--clipboard-read")});
            reader.waitForFinished(30000);
            read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        }
        // Must come after the reader has finished, since it ends the clipboard's owner. A server
        // that does not leave within 10 s is killed.
        serve.closeWriteChannel();
        if (!serve.waitForFinished(10000)) {
            serve.kill();
            serve.waitForFinished();
        }
        return read;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output())); }
    void cleanupTestCase() { _xvfb.stop(); }

    void roundTripsFilesAsFileUrls()
    {
        // A space and Cyrillic letters have to survive the encoding as URLs. The files are not
        // created; just their paths travel.
        const QStringList paths{_dir.filePath(QStringLiteral("report 1.pdf")),
                                _dir.filePath(QStringLiteral("фото.png"))};
        const QJsonObject read = _roundTrip(QStringList{QStringLiteral("files")} + paths);
        QCOMPARE(read.value(QStringLiteral("files")).toVariant().toStringList(), paths);
        const QStringList formats = read.value(QStringLiteral("formats")).toVariant().toStringList();
        QVERIFY2(formats.contains(QStringLiteral("text/uri-list")), qPrintable(formats.join(u' ')));
        QVERIFY2(formats.contains(QStringLiteral("x-special/gnome-copied-files")), qPrintable(formats.join(u' ')));
    }

    void roundTripsAPngImage()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 60));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        const QString file = _dir.filePath(QStringLiteral("image.png"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(png);
        out.close();
        const QJsonObject read = _roundTrip({QStringLiteral("png"), file});
        const QByteArray received = QByteArray::fromBase64(read.value(QStringLiteral("png")).toString().toLatin1());
        const QImage back = QImage::fromData(received, "PNG");
        QVERIFY(!back.isNull());
        // Compares pixels and not PNG bytes, as the image may be encoded anew on the way. The
        // conversion is needed because the decoder may choose another pixel format than RGB32.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
        QVERIFY(read.value(QStringLiteral("files")).isNull());
    }

    void refusesWhatIsNotAPng()
    {
        const QString file = _dir.filePath(QStringLiteral("not.png"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("not an image");
        out.close();
        QProcess serve;
        serve.setProcessEnvironment(_environment());
        serve.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--clipboard-serve"), QStringLiteral("png"), file});
        QVERIFY(serve.waitForReadyRead(20000));
        QCOMPARE(serve.readLine().trimmed(), QByteArray("refused"));
        serve.closeWriteChannel();
        QVERIFY(serve.waitForFinished(10000));
    }
};

TALVO_TEST_GUILESS_MAIN(TestQtClipboard)
#include "tst_qtclipboard.moc"
