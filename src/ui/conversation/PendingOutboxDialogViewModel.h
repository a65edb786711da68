#pragma once

#include "db/OutboxMessage.h"
#include "ui/conversation/DialogScreenViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>


// The dialog of a message still waiting for delivery: its error (or that it is queued), "Retry"
// and a destructive "Delete" that discards it. Dismissing the dialog keeps the message.
class PendingOutboxDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(DialogScreenViewModel *dialog MEMBER _dialog NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString retryText READ retryText NOTIFY changed)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY changed)

public:
    explicit PendingOutboxDialogViewModel(QObject *parent = nullptr);

    bool shown() const { return _row.has_value(); }
    QString text() const;
    QString retryText() const;
    QString deleteText() const;

    // A long press on the history row with that id: shown when it is a waiting outbox row.
    Q_INVOKABLE bool open(qint64 messageId);
    // The same by the row's key ("msg-<id>"): a waiting row's id takes all 64 bits, more than a
    // number in QML holds exactly.
    Q_INVOKABLE bool openRow(const QString &rowKey);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();
    void notice(const QString &text);

private:
    enum class Choice : quint8 { retry, discard };
    void _run(Choice choice);

    QPointer<DialogScreenViewModel> _dialog;
    std::optional<OutboxMessage> _row;
};
