#include "ui/shell/AppNavigator.h"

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
    QJSEngine::setObjectOwnership(&navigator, QJSEngine::CppOwnership);
    return &navigator;
}

void AppNavigator::attach(QQuickItem *stack)
{
    _stack = stack;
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
