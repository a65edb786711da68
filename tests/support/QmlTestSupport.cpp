#include "support/QmlTestSupport.h"

#include <QDir>
#include <QImage>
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
