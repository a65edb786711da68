#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The root navigator of the window: pages open on the window's one stack by their registered
// name (ViewRegistry). An unknown name is logged and opens nothing, and at most one calls page is
// on the stack at a time, however many parts ask for one.
//
// One process-wide instance (a process has one window), on the interface thread; the window's
// root view attaches its stack when it is built. Once a page has come or gone, the memory the heap
// no longer uses goes back to the system.
class AppNavigator final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Whether a window's stack is attached.
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)

public:
    static inline const QString callsScreen = QStringLiteral("CallsScreen");

    static AppNavigator &instance();
    static AppNavigator *create(QQmlEngine *, QJSEngine *);

    // The stack must offer pushPage(url, properties), as AppStackView does.
    Q_INVOKABLE void attach(QQuickItem *stack);
    bool attached() const { return !_stack.isNull(); }

    // Pushes the page registered under the name with these initial properties; false when the name
    // is unknown, no stack is attached or it is a second calls page.
    Q_INVOKABLE bool open(const QString &name, const QVariantMap &properties = {});
    // Whether a calls page is on the stack now.
    bool callsPageOpen() const { return !_callsPage.isNull(); }

Q_SIGNALS:
    void attachedChanged();

private Q_SLOTS:
    void _stackMoved();

private:
    AppNavigator() = default;

    QPointer<QQuickItem> _stack;
    QPointer<QObject> _callsPage;
};
