#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

// A window holding only the page stack, attached to AppNavigator, with a stand-in page registered
// under the given names; all of it undone when the window goes.
class NavigatorWindow
{
public:
    explicit NavigatorWindow(const QStringList &pageNames);
    ~NavigatorWindow();
    NavigatorWindow(const NavigatorWindow &) = delete;
    NavigatorWindow &operator=(const NavigatorWindow &) = delete;

    QQuickItem *stack() const { return _stack; }
    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(_window.get()); }
    int depth() const { return _stack->property("depth").toInt(); }

private:
    QQmlEngine _engine;
    std::unique_ptr<QObject> _window;
    QQuickItem *_stack = nullptr;
    QStringList _pageNames;
};
