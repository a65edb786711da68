/*
 * Pushes registered pages onto the one QML stack a window has attached, and asks for freed heap
 * memory to be handed back whenever that stack comes to rest. A stack has to be attached before a
 * page can open; until then a request is logged and refused. The stack and the calls page are held
 * through QPointers, so either reads as null once it is destroyed.
 */
#include "ui/shell/AppNavigator.h"

#include "platform/FreedMemory.h"
#include "platform/Log.h"
#include "ui/shell/ViewRegistry.h"

#include <QJSEngine>

AppNavigator &AppNavigator::instance()
{
    static auto *navigator = new AppNavigator;
    return *navigator;
}

AppNavigator *AppNavigator::create(QQmlEngine *, QJSEngine *)
{
    auto &navigator = instance();
    // Without this the QML engine would own the singleton and delete it along with itself, while
    // instance() goes on handing it out.
    QJSEngine::setObjectOwnership(&navigator, QJSEngine::CppOwnership);
    return &navigator;
}

void AppNavigator::attach(QQuickItem *stack)
{
    if (_stack) {
        disconnect(_stack, nullptr, this, nullptr);
    }
    _stack = stack;
    if (_stack) {
        connect(_stack, SIGNAL(busyChanged()), this, SLOT(_stackMoved()));
    }
    _callsPage = nullptr;
    Q_EMIT attachedChanged();
}

bool AppNavigator::open(const QString &name, const QVariantMap &properties)
{
    const QUrl file = ViewRegistry::instance().url(name);
    if (file.isEmpty()) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("navigator unknownPage"), {{QStringLiteral("name"), name}});
        return false;
    }
    if (!_stack) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("navigator noStack"), {{QStringLiteral("name"), name}});
        return false;
    }
    const bool isCallsPage = name == callsScreen;
    // The pointer clears itself when the page is destroyed, and a calls page can be opened again
    // from then on.
    if (isCallsPage && _callsPage) {
        return false;
    }
    QVariant page;
    QMetaObject::invokeMethod(_stack, "pushPage", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, file),
                              Q_ARG(QVariant, properties));
    auto *pushed = page.value<QObject *>();
    if (!pushed) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("navigator pushFailed"), {{QStringLiteral("name"), name}});
        return false;
    }
    if (isCallsPage) {
        _callsPage = pushed;
    }
    return true;
}

void AppNavigator::_stackMoved()
{
    // A page that left is destroyed once its transition ends; a page that came has built its items.
    // Either way the heap holds much that is free now.
    if (_stack && !_stack->property("busy").toBool()) {
        FreedMemory::instance().returnSoon();
    }
}
