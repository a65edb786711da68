/*
 * Puts a page stack into a small real window, so that a test can push one QML page and see it on
 * screen. The constructor ends either with an exposed window or with both pointers null; in the
 * second state, which close() also leaves, push() returns null and clear() does nothing.
 */
#include "StackWindow.h"

#include <QQmlComponent>
#include <QTest>

StackWindow::StackWindow()
{
    _engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&_engine);
    // pushPage() gives the stack's own push() a fixed signature of two plain values, which
    // invokeMethod() can call with two QVariants.
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "ApplicationWindow { width: 420; height: 760; visible: true\n"
                      "StackView { objectName: 'stack'; anchors.fill: parent\n"
                      "function pushPage(url, properties) { return push(url, properties) } } }",
                      QUrl(QStringLiteral("qrc:/test/StackWindow.qml")));
    _window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (_window && QTest::qWaitForWindowExposed(_window.get())) {
        _stack = _window->findChild<QQuickItem *>(QStringLiteral("stack"));
    } else {
        _window.reset();
    }
}

StackWindow::~StackWindow() { close(); }

QQuickItem *StackWindow::push(const QUrl &page, const QVariantMap &properties)
{
    if (!_stack) {
        return nullptr;
    }
    QVariant pushed;
    QMetaObject::invokeMethod(_stack, "pushPage", Q_RETURN_ARG(QVariant, pushed), Q_ARG(QVariant, page),
                              Q_ARG(QVariant, properties));
    return qobject_cast<QQuickItem *>(pushed.value<QObject *>());
}

void StackWindow::clear()
{
    if (_stack) {
        QMetaObject::invokeMethod(_stack, "clear");
    }
}

void StackWindow::close()
{
    _stack = nullptr;
    _window.reset();
    // Objects waiting on deleteLater() are destroyed now, while the engine member still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
