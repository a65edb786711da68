/*
 * Builds a themed application window in QML, attaches its stack to AppNavigator, and lets a test
 * push pages, find items by object name, click them and take screenshots.
 */
#include "PageWindow.h"

#include "support/QmlTestSupport.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>
#include <QTest>

PageWindow::PageWindow()
{
    _engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&_engine);
    // The Material colours are bindings to AppTheme, so a later theme change reaches the open
    // window without rebuilding it.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "ApplicationWindow { width: 420; height: 760; visible: true\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "Material.primary: AppTheme.colors.primary\n"
                      "Material.accent: AppTheme.colors.primary\n"
                      "Material.background: AppTheme.colors.screenBackground\n"
                      "Material.foreground: AppTheme.colors.bodyLarge\n"
                      "color: AppTheme.colors.screenBackground\n"
                      "AppStackView { objectName: \"stack\"; anchors.fill: parent }\n}",
                      QUrl(QStringLiteral("qrc:/test/Pages.qml")));
    _window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (!_window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    _stack = _window->findChild<QQuickItem *>(QStringLiteral("stack"));
    AppNavigator::instance().attach(_stack);
}

PageWindow::~PageWindow()
{
    AppNavigator::instance().attach(nullptr);
}

QQuickItem *PageWindow::push(const QString &viewName, const QVariantMap &properties)
{
    QVariant page;
    // A QML function takes and returns QVariant values, hence the wrapping. If the call fails,
    // page stays invalid and the cast below gives null.
    QMetaObject::invokeMethod(_stack, "pushPage", Q_RETURN_ARG(QVariant, page),
                              Q_ARG(QVariant, ViewRegistry::instance().url(viewName)), Q_ARG(QVariant, properties));
    return qobject_cast<QQuickItem *>(page.value<QObject *>());
}

QQuickItem *PageWindow::item(const QString &objectName) const
{
    return QmlTestSupport::findItem(_window.get(), objectName);
}

void PageWindow::click(const QString &objectName) const
{
    // Invokes the signal by name rather than sending a mouse event, so the item's position does
    // not matter. The item should exist by then, so tests wait for it first.
    QMetaObject::invokeMethod(item(objectName), "clicked");
}

void PageWindow::shoot(const QString &name)
{
    QTest::qWait(350); // the cross-fade and the dialogs' openings end
    // The name "about" in the row "en-dark" gives "about-en-dark", which keeps the rows from
    // overwriting each other.
    QmlTestSupport::saveScreenshot(_window.get(), name + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()));
}
