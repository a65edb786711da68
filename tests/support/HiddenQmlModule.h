#pragma once

#include <QQmlAbstractUrlInterceptor>
#include <QString>

class QQmlEngine;

// A QML module that one engine cannot find, as on a machine that lacks it: the engine's look-ups of
// the module's qmldir lead nowhere. It works only for a module that nothing in the process has
// loaded yet (a loaded module's types stay registered), and lasts while this lives, which must be
// no longer than the engine.
class HiddenQmlModule final : public QQmlAbstractUrlInterceptor
{
public:
    HiddenQmlModule(QQmlEngine &engine, const QString &uri);
    ~HiddenQmlModule() override;
    HiddenQmlModule(const HiddenQmlModule &) = delete;
    HiddenQmlModule &operator=(const HiddenQmlModule &) = delete;

    QUrl intercept(const QUrl &url, DataType type) override;

private:
    QQmlEngine &_engine;
    // The end of the module's qmldir path, "/Qt/labs/folderlistmodel/qmldir".
    QString _qmldir;
};
