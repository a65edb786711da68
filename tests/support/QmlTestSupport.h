#pragma once

#include <QString>
#include <QUrl>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace QmlTestSupport {

// Call from a test's init(): any warning (QML or other) during the test then fails it.
void failOnAnyWarning();

// Call from a test that logs warnings of its own on purpose: only warnings about QML files fail it.
void failOnQmlWarning();

// Saves a screenshot of the window when TALVO_SCREENSHOT_DIR is set, named after the current test.
void saveScreenshot(QQuickWindow *window, const QString &name);

// The first item named so in the window's visual tree (delegates included, which QObject::findChild
// misses), or null.
QQuickItem *findItem(QQuickWindow *window, const QString &objectName);

// Asks for the item's context actions the desktop's ways: a right-click on its middle, or the Menu
// key with the keyboard on the item (the window is activated first). False when the window could
// not be activated.
bool askContextActions(QQuickWindow *window, QQuickItem *item, bool menuKey);

// Loads the program's own main window into the engine and waits until it is shown; null when it
// did not load or show.
QQuickWindow *showMainWindow(QQmlApplicationEngine &engine);

// Types the text (Latin-1) key by key into whatever has the window's keyboard.
void typeText(QQuickWindow *window, const QString &text);

} // namespace QmlTestSupport
