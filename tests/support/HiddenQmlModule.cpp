#include "support/HiddenQmlModule.h"

#include <QQmlEngine>

HiddenQmlModule::HiddenQmlModule(QQmlEngine &engine, const QString &uri)
    : _engine(engine), _qmldir(QLatin1Char('/') + QString(uri).replace(QLatin1Char('.'), QLatin1Char('/')) + QStringLiteral("/qmldir"))
{
    _engine.addUrlInterceptor(this);
}

HiddenQmlModule::~HiddenQmlModule()
{
    _engine.removeUrlInterceptor(this);
}

QUrl HiddenQmlModule::intercept(const QUrl &url, DataType type)
{
    if (type == QmldirFile && url.path().endsWith(_qmldir)) {
        return QUrl(QStringLiteral("file:///nonexistent-hidden-module/qmldir"));
    }
    return url;
}
