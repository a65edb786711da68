#include "support/QmlTestSupport.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

void QmlTestSupport::failOnAnyWarning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void QmlTestSupport::failOnQmlWarning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("(qrc|file):/.*\\.qml")));
}

void QmlTestSupport::saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("TALVO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window) {
        return;
    }
    QDir().mkpath(dir);
    window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

namespace {

QQuickItem *findItemUnder(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName) {
        return item;
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItemUnder(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

QQuickItem *QmlTestSupport::findItem(QQuickWindow *window, const QString &objectName)
{
    return window ? findItemUnder(window->contentItem(), objectName) : nullptr;
}

bool QmlTestSupport::askContextActions(QQuickWindow *window, QQuickItem *item, bool menuKey)
{
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) {
        return false;
    }
    if (menuKey) {
        item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Menu);
    } else {
        const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window, Qt::RightButton, {}, middle);
    }
    return true;
}

void QmlTestSupport::typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar character : text) {
        QTest::keyClick(window, character.toLatin1());
    }
}

QQuickWindow *QmlTestSupport::showMainWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
    auto *window = engine.rootObjects().size() == 1 ? qobject_cast<QQuickWindow *>(engine.rootObjects().first()) : nullptr;
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}
