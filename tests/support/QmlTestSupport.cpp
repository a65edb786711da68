#include "support/QmlTestSupport.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

void QmlTestSupport::failOnAnyWarning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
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
