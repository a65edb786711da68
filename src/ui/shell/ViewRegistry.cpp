/*
 * Stores QML file addresses by name in one process-wide registry and signals after each
 * registration.
 */
#include "ui/shell/ViewRegistry.h"

#include <QJSEngine>

ViewRegistry &ViewRegistry::instance()
{
    static auto *registry = new ViewRegistry;
    return *registry;
}

ViewRegistry *ViewRegistry::create(QQmlEngine *, QJSEngine *)
{
    auto &registry = instance();
    // C++ ownership keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(&registry, QJSEngine::CppOwnership);
    return &registry;
}

void ViewRegistry::registerView(const QString &name, const QUrl &file)
{
    if (file.isEmpty()) {
        _views.remove(name);
    } else {
        _views.insert(name, file);
    }
    Q_EMIT changed();
}
