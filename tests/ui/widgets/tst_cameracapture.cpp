/*
 * Drives the camera page and its view model without taking a real photo: the tests write picture
 * files themselves and hand their paths to captured(). The view model works asynchronously, ending
 * in picked with the path of a copy or in notice with a message, and the original file is gone
 * afterwards in both cases. Two further tests load the QML page, one with the multimedia module
 * hidden. Each test gets a new profile, while the folder for input files is shared.
 */
#include "StackWindow.h"
#include "support/HiddenQmlModule.h"
#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestRegistry.h"
#include "ui/widgets/CameraCaptureViewModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestCameraCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    // Lives as long as the test object and is shared by its tests, so each one uses its own file
    // name.
    QTemporaryDir _files;

private Q_SLOTS:
    void init() { _profile = std::make_unique<TemporaryProfile>(); }
    // Runs after the test function has returned, so view models and windows local to a test are
    // destroyed before the profile is.
    void cleanup() { _profile.reset(); }

    // Without the multimedia module the page still opens, says the camera cannot, and can be left.
    void withoutTheMultimediaModuleThePageSaysTheCameraCannotOpen()
    {
        StackWindow window;
        QVERIFY(window.exposed());
        // Has to exist before the push, because the page's imports are resolved when its QML is
        // loaded.
        const HiddenQmlModule missing(window.engine(), QStringLiteral("QtMultimedia"));
        QQuickItem *page = window.push(QUrl(QStringLiteral("qrc:/Talvo/Widgets/CameraCaptureScreen.qml")));
        QVERIFY(page);
        QQuickItem *said = page->findChild<QQuickItem *>(QStringLiteral("cameraUnavailable"));
        QVERIFY(said && said->isVisible());
        QCOMPARE(said->property("text").toString(),
                 QStringLiteral("The camera cannot open: a part of the program is missing on this computer."));
        QVERIFY(!page->findChild<QQuickItem *>(QStringLiteral("cameraShutter"))->isEnabled());
        QmlTestSupport::saveScreenshot(window.window(), QStringLiteral("camera-capture-unavailable"));
        QVERIFY(QMetaObject::invokeMethod(page, "close"));
        window.clear();
    }

    void aShotBecomesAnUprightCopyAndGoes()
    {
        // A camera that wrote its shot sideways with an orientation tag.
        QImage shot(3000, 2000, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        const QString path = _files.filePath(QStringLiteral("shot.jpg"));
        QImageWriter writer(path, "jpeg");
        // For JPEG this stores an orientation tag and leaves the pixels as they are, so the file
        // holds 3000x2000 pixels that are meant to be seen as 2000x3000.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(shot));
        CameraCaptureViewModel camera;
        QSignalSpy picked(&camera, &CameraCaptureViewModel::picked);
        QSignalSpy notices(&camera, &CameraCaptureViewModel::notice);
        QTRY_VERIFY(!camera.shotFolder().isEmpty());
        camera.captured(path);
        // captured() returns before the work is done, so busy must already be set here; it is
        // cleared again by the time picked has been seen.
        QVERIFY(camera.busy());
        QTRY_COMPARE_WITH_TIMEOUT(picked.count(), 1, 30'000);
        QVERIFY(!camera.busy());
        QCOMPARE(notices.count(), 0);
        const QString copy = picked.first().first().toString();
        // Turned upright the shot is 2000x3000. Limiting the longer side to 2048 gives a width of
        // 2000 * 2048 / 3000 = 1365.3, so 1365.
        QCOMPARE(QImage(copy).size(), QSize(1365, 2048));
        QVERIFY(!QFile::exists(path));
        // The copy outlives the signal and is left to whoever receives picked, here the test.
        QFile::remove(copy);
    }

    void aBrokenShotIsToldAndGoes()
    {
        const QString path = _files.filePath(QStringLiteral("broken.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        // Closing flushes the text to disk before captured() is given the path.
        file.close();
        CameraCaptureViewModel camera;
        QSignalSpy picked(&camera, &CameraCaptureViewModel::picked);
        QStringList notices;
        connect(&camera, &CameraCaptureViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        camera.captured(path);
        // Comparing the whole list requires exactly one notice, not merely that this text was
        // among them.
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{QStringLiteral("Unable to take a photo.")}, 30'000);
        QCOMPARE(picked.count(), 0);
        QVERIFY(!QFile::exists(path));
    }

    void aCopyFinishedAfterThePageWentIsDeleted()
    {
        QImage shot(800, 600, QImage::Format_RGB32);
        shot.fill(Qt::gray);
        const QString path = _files.filePath(QStringLiteral("late.png"));
        QVERIFY(shot.save(path));
        const QString folder = QDir(_profile->root()).absolutePath();
        {
            // The inner scope destroys the view model right after captured() returns, so the work
            // has to finish without its owner.
            CameraCaptureViewModel camera;
            camera.captured(path);
        }
        // No view model is left to send a signal, so the disappearance of the original is the sign
        // that the work has ended. Looking for copies before that could find none simply because
        // none had been written yet.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 30'000);
        // The shot goes once the copy is written; the copy went with it.
        QVERIFY(_pickedCopies(folder).isEmpty());
    }

    void theCameraPageShows()
    {
        QmlTestSupport::failOnQmlWarning();
        StackWindow window;
        QVERIFY(window.exposed());
        QQuickItem *item = window.push(QUrl(QStringLiteral("qrc:/Talvo/Widgets/CameraCaptureScreen.qml")));
        QVERIFY(item);
        // A QPointer becomes null when its object is destroyed, which lets the end of the test
        // check that clearing the window also frees the page's model.
        QPointer<CameraCaptureViewModel> model = item->property("model").value<CameraCaptureViewModel *>();
        QVERIFY(model);
        QTRY_VERIFY(!model->shotFolder().isEmpty());
        QmlTestSupport::saveScreenshot(window.window(), QStringLiteral("camera-capture"));
        window.clear();
        QTRY_VERIFY(!model);
    }

private:
    static QStringList _pickedCopies(const QString &root)
    {
        QStringList found;
        QDirIterator it(root, {QStringLiteral("picked-*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
        return found;
    }
};

TALVO_TEST_MAIN(TestCameraCapture)
#include "tst_cameracapture.moc"
