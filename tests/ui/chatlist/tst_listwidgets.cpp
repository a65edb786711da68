/*
 * Loads small QML snippets into a real window and checks how the conversation tile and the search
 * bar behave in it. Each test function, and each data row, gets its own engine and window: init
 * makes the engine, _show wraps the snippet in an ApplicationWindow, and cleanup takes both down.
 * Items are then found by objectName and read through their properties, since these components are
 * reached from C++ only as generic QQuickItems. Keyboard input goes to the window, so a field must
 * hold the focus before keys are sent.
 */
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestkeyboard.h>

// The search bar over the lists and the conversation row.
class TestListWidgets : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> _engine;
    // Declared after the engine so that it is destroyed before it, the same order cleanup uses.
    std::unique_ptr<QQuickWindow> _window;

    // Returns null after logging the component's errors when no window could be created, so
    // callers wrap it in QVERIFY and stop before they look up items.
    QQuickItem *_show(const QByteArray &body)
    {
        QQmlComponent component(_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Talvo\nApplicationWindow { width: 400; height: 200; "
                          "visible: true\n" + body + "\n}",
                          QUrl());
        _window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!_window) {
            qWarning() << component.errors();
            return nullptr;
        }
        return _window->contentItem();
    }
    QQuickItem *_item(const QString &name) { return QmlTestSupport::findItem(_window.get(), name); }

private Q_SLOTS:
    // Qt Quick Controls reads the style when its QML types are first loaded, so it has to be set
    // before any snippet is shown.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init()
    {
        QmlTestSupport::failOnAnyWarning();
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanup()
    {
        // The window's QML objects depend on the engine that created them, so they have to go
        // first.
        _window.reset();
        _engine.reset();
    }

    void tileEndColumn_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("pinShown");
        QTest::addColumn<bool>("spacerShown");
        // 99 is the last count shown as a number; from 100 on the badge reads "99+".
        QTest::newRow("100") << 100 << false << "99+" << false << false;
        QTest::newRow("99") << 99 << false << "99" << false << false;
        // The unread badge takes the place of the pin, which shows only when nothing is unread.
        QTest::newRow("pinned with unread") << 3 << true << "3" << false << false;
        QTest::newRow("pinned") << 0 << true << "" << true << false;
        // With neither badge nor pin, the spacer is the one visible item of the three.
        QTest::newRow("plain") << 0 << false << "" << false << true;
    }
    void tileEndColumn()
    {
        QFETCH(int, unread);
        QFETCH(bool, pinned);
        QFETCH(QString, badge);
        QFETCH(bool, pinShown);
        QFETCH(bool, spacerShown);
        QVERIFY(_show(QByteArray("ChatListTile { objectName: 'tile'; width: 400; title: 'Anna'; subtitle: 'Hi'; timeLabel: ''; "
                                 "unreadCount: ") + QByteArray::number(unread) + "; isPinned: " + (pinned ? "true" : "false") + " }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // isVisible also depends on the item's parents, so a hidden ancestor would fail the rows
        // that expect a badge.
        QCOMPARE(_item(QStringLiteral("tileBadge"))->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty()) {
            QCOMPARE(_item(QStringLiteral("tile"))->property("badgeText").toString(), badge);
        }
        QCOMPARE(_item(QStringLiteral("tilePin"))->isVisible(), pinShown);
        QCOMPARE(_item(QStringLiteral("tileSpacer"))->isVisible(), spacerShown);
        // The snippet passes an empty timeLabel, and the time item must then be hidden in every
        // row.
        QVERIFY(!_item(QStringLiteral("tileTime"))->isVisible());
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("tile-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void clearReportsAnEmptyTextOnceAndKeepsCancelWhileFocused()
    {
        QVERIFY(_show("ListSearchBar { objectName: 'bar'; width: 400; hintText: 'Search'; clearText: 'Clear'; "
                      "cancelText: 'Cancel' }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QQuickItem *bar = _item(QStringLiteral("bar"));
        QQuickItem *field = _item(QStringLiteral("listSearchField"));
        // The string form of the signal is needed because edited is declared in QML and has no C++
        // member to point to.
        QSignalSpy edited(bar, SIGNAL(edited(QString)));
        field->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_A);
        QTest::keyClick(_window.get(), Qt::Key_B);
        // One signal for each typed letter.
        QCOMPARE(edited.count(), 2);
        QVERIFY(bar->property("cancelShown").toBool());
        QVERIFY(_item(QStringLiteral("listSearchClear"))->isVisible());
        // Called by name through the meta-object, as the function exists only in QML. It runs
        // directly, so the signal count can be checked on the next line.
        QMetaObject::invokeMethod(bar, "clearQuery");
        QCOMPARE(edited.count(), 3);
        QCOMPARE(edited.last().at(0).toString(), QString());
        QVERIFY(!_item(QStringLiteral("listSearchClear"))->isVisible());
        // The field still has the focus, which is enough to keep Cancel up although the text is
        // gone.
        QVERIFY(bar->property("cancelShown").toBool());
        // Clearing a field that is already empty must stay silent, so the count remains 3.
        QMetaObject::invokeMethod(bar, "clearQuery");
        QCOMPARE(edited.count(), 3);
    }

    void cancelOnAnEmptyFieldOnlyDropsTheFocus()
    {
        QVERIFY(_show("ListSearchBar { objectName: 'bar'; width: 400; hintText: 'Search'; clearText: 'Clear'; "
                      "cancelText: 'Cancel' }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QQuickItem *bar = _item(QStringLiteral("bar"));
        QQuickItem *field = _item(QStringLiteral("listSearchField"));
        QSignalSpy edited(bar, SIGNAL(edited(QString)));
        field->forceActiveFocus();
        // Focus alone brings up Cancel, before anything is typed.
        QVERIFY(bar->property("cancelShown").toBool());
        QMetaObject::invokeMethod(bar, "cancelSearch");
        // The text was empty before and after, so there is no edit to report.
        QCOMPARE(edited.count(), 0);
        QVERIFY(!field->hasActiveFocus());
        QVERIFY(!bar->property("cancelShown").toBool());
    }
};

TALVO_TEST_MAIN(TestListWidgets)
#include "tst_listwidgets.moc"
