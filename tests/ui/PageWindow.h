#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <memory>

// A themed window with the page stack, attached to AppNavigator while it lives, that shows the
// pages a screen test pushes and saves screenshots of them.
class PageWindow
{
public:
    PageWindow();
    ~PageWindow();
    PageWindow(const PageWindow &) = delete;
    PageWindow &operator=(const PageWindow &) = delete;

    QQuickWindow *window() const { return _window.get(); }
    int depth() const { return _stack->property("depth").toInt(); }

    // Pushes the registered view with the properties; the page, or null.
    QQuickItem *push(const QString &viewName, const QVariantMap &properties);
    QQuickItem *item(const QString &objectName) const;
    void click(const QString &objectName) const;
    // Saves a screenshot named with the running test's data tag, once the page's animations ended.
    void shoot(const QString &name);

private:
    QQmlEngine _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem *_stack = nullptr;
};
