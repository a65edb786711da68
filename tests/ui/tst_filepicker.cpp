#include "support/HiddenQmlModule.h"
#include "support/LogCapture.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The file picker offscreen, where Qt has no native dialog and opens its own: where that cannot load
// for want of its folder model, the picker says so and answers as cancelled instead of failing on
// opening; else the dialog opens and closes. (The first tests keep the folder model from loading
// in the process, which the later ones load.)
class TestFilePicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;

    // A window with one picker of each kind.
    void _show()
    {
        QQmlComponent component(_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Talvo\n"
                          "ApplicationWindow {\n"
                          "    width: 640; height: 480; visible: true\n"
                          "    FilePicker { objectName: 'openPicker' }\n"
                          "    FilePicker { objectName: 'savePicker'; saving: true; currentFile: 'file:///tmp/suggested.txt' }\n"
                          "    FilePicker { objectName: 'folderPicker'; folder: true }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/TestFilePicker.qml")));
        _window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    QObject *_picker(const QString &name) const { return _window->findChild<QObject *>(name); }
    // The texts of the buttons the window shows, dialogs included.
    QStringList _buttonTexts() const
    {
        QStringList texts;
        QList<QQuickItem *> items{_window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (item->isVisible() && item->inherits("QQuickAbstractButton")) {
                texts.append(item->property("text").toString());
            }
            items += item->childItems();
        }
        return texts;
    }
    static void _open(QObject *picker) { QVERIFY(QMetaObject::invokeMethod(picker, "open")); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init()
    {
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanup()
    {
        _window.reset();
        _engine.reset();
    }

    void withoutTheFolderModelAPickerSaysItCannotOpen_data() { eachKindOpensItsDialogAndClosesIt_data(); }
    void withoutTheFolderModelAPickerSaysItCannotOpen()
    {
        QFETCH(QString, picker);
        const HiddenQmlModule missing(*_engine, QStringLiteral("Qt.labs.folderlistmodel"));
        _show();
        QObject *shown = _picker(picker);
        QSignalSpy rejected(shown, SIGNAL(rejected()));
        LogCapture log;
        _open(shown);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!shown->property("shown").toBool());
        QVERIFY(!shown->property("dialog").value<QObject *>());
        auto *notice = shown->findChild<QQuickItem *>(QStringLiteral("filePickerNotice"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->property("text").toString(),
                 QStringLiteral("This cannot open: a part of the program is missing on this computer."));
        const QStringList lines = log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("view unavailable"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("Qt.labs.folderlistmodel")), qPrintable(lines.first()));

        // Asked again, it says so again; the log has the reason once.
        _open(shown);
        QCOMPARE(rejected.size(), 2);
        QCOMPARE(log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("view unavailable")).size(), 1);
    }

    void eachKindOpensItsDialogAndClosesIt_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::newRow("open") << QStringLiteral("openPicker");
        QTest::newRow("save") << QStringLiteral("savePicker");
        QTest::newRow("folder") << QStringLiteral("folderPicker");
    }
    void eachKindOpensItsDialogAndClosesIt()
    {
        QmlTestSupport::failOnQmlWarning();
        QFETCH(QString, picker);
        _show();
        QObject *shown = _picker(picker);
        QSignalSpy rejected(shown, SIGNAL(rejected()));
        _open(shown);
        QTRY_VERIFY(shown->property("shown").toBool());
        auto *dialog = shown->property("dialog").value<QObject *>();
        QVERIFY(dialog);
        if (picker == QLatin1String("folderPicker")) {
            QVERIFY(dialog->inherits("QQuickFolderDialog"));
        } else {
            QCOMPARE(dialog->property("fileMode").toInt(), picker == QLatin1String("savePicker") ? 2 : 0); // SaveFile : OpenFile
        }
        // A save is accepted with "Save", not with Qt's "Open".
        if (picker == QLatin1String("savePicker")) {
            QTRY_VERIFY2(_buttonTexts().contains(QStringLiteral("Save")), qPrintable(_buttonTexts().join(u'|')));
            QVERIFY2(!_buttonTexts().contains(QStringLiteral("Open")), qPrintable(_buttonTexts().join(u'|')));
        }
        QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
        QTRY_VERIFY(!shown->property("shown").toBool());
        QCOMPARE(rejected.size(), 1);

        // Made once, it opens again.
        _open(shown);
        QTRY_VERIFY(shown->property("shown").toBool());
        QCOMPARE(shown->property("dialog").value<QObject *>(), dialog);
        QVERIFY(QMetaObject::invokeMethod(shown, "close"));
        QTRY_VERIFY(!shown->property("shown").toBool());
    }

};

TALVO_TEST_MAIN(TestFilePicker)
#include "tst_filepicker.moc"
