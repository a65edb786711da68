/*
 * Tests a QML file by having the engine compile it, and hands back the engine's own error text.
 */
#include "ui/widgets/ViewFileCheck.h"

#include "platform/Log.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlFile>

// The engine is also the parent, so this object is deleted with it and the reference stays valid.
ViewFileCheck::ViewFileCheck(QQmlEngine &engine) : QObject(&engine), _engine(engine) {}

ViewFileCheck *ViewFileCheck::create(QQmlEngine *engine, QJSEngine *)
{
    return new ViewFileCheck(*engine);
}

QString ViewFileCheck::problem(const QUrl &file)
{
    // The engine keeps what it compiled: the view's own Loader or createComponent finds it ready.
    const QQmlComponent component(&_engine, file, QQmlComponent::PreferSynchronous);
    if (!component.isError()) {
        return {};
    }
    const QString reason = component.errorString().trimmed();
    // The reason is returned at every call; only the log entry is limited to the first failure of
    // each file.
    if (!_logged.contains(file)) {
        _logged.insert(file);
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("view unavailable"),
                                                     {{QStringLiteral("file"), file.toString()},
                                                      {QStringLiteral("error"), reason}});
    }
    return reason;
}

bool ViewFileCheck::exists(const QUrl &file) const
{
    // The path is empty for other schemes, such as http, so those answer false.
    const QString path = QQmlFile::urlToLocalFileOrQrc(file);
    return !path.isEmpty() && QFile::exists(path);
}
