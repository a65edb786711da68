/*
 * Loads a small QML window around an AppStackView, hands that stack to the AppNavigator singleton
 * and registers one test page under each given name. Both singletons outlive the window, so the
 * destructor detaches the stack and replaces each registered page with an empty URL.
 */
#include "NavigatorWindow.h"

#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>

NavigatorWindow::NavigatorWindow(const QStringList &pageNames) : _pageNames(pageNames)
{
    _engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&_engine);
    component.setData("import QtQuick\nimport Talvo\nWindow { width: 300; height: 300; visible: true\n"
                      "AppStackView { objectName: 'stack'; anchors.fill: parent } }",
                      QUrl());
    _window.reset(component.create());
    if (!_window) {
        qFatal("%s", qPrintable(component.errorString()));
    }
    _stack = _window->findChild<QQuickItem *>(QStringLiteral("stack"));
    AppNavigator::instance().attach(_stack);
    const QUrl page = QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestCallsPage.qml"));
    for (const QString &name : pageNames) {
        ViewRegistry::instance().registerView(name, page);
    }
}

NavigatorWindow::~NavigatorWindow()
{
    // The destructor body runs before the members are destroyed, so the navigator lets go of the
    // stack while it still exists.
    AppNavigator::instance().attach(nullptr);
    for (const QString &name : std::as_const(_pageNames)) {
        ViewRegistry::instance().registerView(name, QUrl());
    }
}
