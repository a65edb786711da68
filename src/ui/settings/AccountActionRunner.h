#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

// Runs the account actions that end or change the account (a guest PIN, log-out, deletion) one at
// a time under a busy flag, and tells their failures in a notice.
//
// Lives on the interface thread, owned by the screen that offers the actions; a failure that ends
// after the runner went shows nothing.
class AccountActionRunner : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // An account action runs: the account entries are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using Action = std::function<QCoro::Task<>()>;

    explicit AccountActionRunner(QObject *parent = nullptr);

    bool busy() const { return _busy; }

    // Runs the action unless another one runs; true when it ran and succeeded.
    QCoro::Task<bool> run(Action action);

    // The text for a failed account action, in the active language.
    static QString describeError(const std::exception_ptr &error);

Q_SIGNALS:
    void busyChanged();
    void notice(const QString &text);

private:
    bool _busy = false;
};
