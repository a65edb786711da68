#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A yes-or-no question of the calls screen; the page shows it and the asker awaits the answer.
// Closing it without a button answers no.
class CallConfirmDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that asks")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    // The yes button in the error colour rather than emphasised.
    Q_PROPERTY(bool destructive READ destructive CONSTANT)

public:
    using Result = bool;

    struct Texts
    {
        QString title;
        QString message;
        QString cancel;
        QString confirm;
        bool destructive = false;
    };

    explicit CallConfirmDialogViewModel(Texts texts, QObject *parent = nullptr)
        : QObject(parent), _texts(std::move(texts))
    {}

    QString title() const { return _texts.title; }
    QString message() const { return _texts.message; }
    QString cancelText() const { return _texts.cancel; }
    QString confirmText() const { return _texts.confirm; }
    bool destructive() const { return _texts.destructive; }
    const std::optional<bool> &result() const { return _result; }

    Q_INVOKABLE void confirm() { _finish(true); }
    Q_INVOKABLE void cancel() { _finish(false); }

Q_SIGNALS:
    void finished();

private:
    void _finish(bool answer)
    {
        if (!_result) {
            _result = answer;
            Q_EMIT finished();
        }
    }

    Texts _texts;
    std::optional<bool> _result;
};
