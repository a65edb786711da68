#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// A bare window with a page stack for the widgets' own pages, shown and exposed.
class StackWindow
{
public:
    StackWindow();
    ~StackWindow();
    StackWindow(const StackWindow &) = delete;
    StackWindow &operator=(const StackWindow &) = delete;

    QQuickWindow *window() const { return _window.get(); }
    QQmlEngine &engine() { return _engine; }
    bool exposed() const { return _window != nullptr; }
    // The page made from the file with these properties, or null.
    QQuickItem *push(const QUrl &page, const QVariantMap &properties = {});
    // Pages the stack made go with it only when it is cleared.
    void clear();
    // Lets the scene graph let go of the pages' textures before the engine goes.
    void close();

private:
    QQmlEngine _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem *_stack = nullptr;
};
