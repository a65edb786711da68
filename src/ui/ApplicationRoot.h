#pragma once

#include "ui/widgets/RefusingNetworkAccess.h"

#include <QQmlApplicationEngine>

#include <memory>

class QQuickWindow;

// The program's application root: the start-up steps run, the views registered and the root
// window (TalvoApp.qml) loaded on its engine. The program's entry builds it, and so does anything
// that must run the program exactly as shipped in a process of its own.
class ApplicationRoot final
{
public:
    // Needs the application object. A window that cannot be built ends the event loop with 1.
    static std::unique_ptr<ApplicationRoot> build();
    // Registers every view the program's pages open by name (done by build()).
    static void registerViews();

    QQmlApplicationEngine &engine() { return _engine; }
    // The root window; null when it could not be built.
    QQuickWindow *window() const;

private:
    ApplicationRoot() = default;

    // QML never reaches the network by itself: pictures of links come through their guarded
    // provider. The factory outlives the engine that uses it.
    RefusingNetworkAccessFactory _networkAccess;
    QQmlApplicationEngine _engine;
};
