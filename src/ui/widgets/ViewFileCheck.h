#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Whether a view's QML file loads on this machine. A view that needs a module the machine may lack
// (the multimedia module; the folder model of Qt's own file dialog) is built from its file at run
// time after asking here, rather than named as a type by its page: a missing module then costs only
// that view, which says so, with the reason logged, instead of the whole page (or, for the file
// dialog, the program once the dialog opens).
//
// One instance for each QML engine, on the interface thread.
class ViewFileCheck final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ViewFileCheck(QQmlEngine &engine);
    static ViewFileCheck *create(QQmlEngine *engine, QJSEngine *);

    // Why the file does not load, logged once for each file; empty when it loads.
    Q_INVOKABLE QString problem(const QUrl &file);
    // Whether there is such a file (a local or resource one).
    Q_INVOKABLE bool exists(const QUrl &file) const;

private:
    QQmlEngine &_engine;
    QSet<QUrl> _logged;
};
