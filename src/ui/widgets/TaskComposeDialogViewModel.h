#pragma once

#include "ui/widgets/TaskAssigneeChoice.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the task dialog collected. Immutable.
struct TaskDraftResult
{
    QString title;                      // trimmed, never empty
    std::optional<QString> description; // trimmed; none when empty
    std::optional<qint64> assigneeUin;  // none: open to claim
    std::optional<QDateTime> dueAt;

    bool operator==(const TaskDraftResult &) const = default;
};

// The fixed inputs of one task dialog.
struct TaskComposeOptions
{
    bool openToClaimAllowed = false;
    QList<TaskAssigneeChoice> choices;
    QString confirmLabel;
    QString dialogTitle;
    QString initialTitle;
    QString initialDescription;
    std::optional<qint64> initialAssignee;
    std::optional<QDateTime> initialDueAt;
};

// The dialog that collects a new task's title, assignee, description and deadline; the caller
// creates the task. An initial assignee that is not among the choices becomes what the list
// shows (open to claim where allowed, else the first choice), so the result is what was shown.
class TaskComposeDialogViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that asks")

    Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    // The drop-down: shown with entries; the index of the one shown.
    Q_PROPERTY(bool assigneeShown READ assigneeShown CONSTANT)
    Q_PROPERTY(QStringList assigneeEntries READ assigneeEntries CONSTANT)
    Q_PROPERTY(int assigneeIndex READ assigneeIndex WRITE setAssigneeIndex NOTIFY changed)
    Q_PROPERTY(QString deadlineText READ deadlineText NOTIFY changed)
    Q_PROPERTY(bool deadlineSet READ deadlineSet NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)
    // The picker's range and where it opens.
    Q_PROPERTY(QDate firstDate READ firstDate CONSTANT)
    Q_PROPERTY(QDate lastDate READ lastDate CONSTANT)
    Q_PROPERTY(QDate startDate READ startDate NOTIFY changed)
    Q_PROPERTY(int startHour READ startHour NOTIFY changed)
    Q_PROPERTY(int startMinute READ startMinute NOTIFY changed)
    // Field labels by name.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Result = TaskDraftResult;

    explicit TaskComposeDialogViewModel(TaskComposeOptions options, QObject *parent = nullptr);

    QString dialogTitle() const { return _options.dialogTitle; }
    QString confirmLabel() const { return _options.confirmLabel; }
    QString title() const { return _title; }
    void setTitle(const QString &title);
    QString description() const { return _description; }
    void setDescription(const QString &description);
    bool assigneeShown() const { return !_options.choices.isEmpty(); }
    QStringList assigneeEntries() const;
    int assigneeIndex() const;
    void setAssigneeIndex(int index);
    QString deadlineText() const;
    bool deadlineSet() const { return _dueAt.has_value(); }
    bool confirmEnabled() const { return !_title.trimmed().isEmpty(); }
    QDate firstDate() const;
    QDate lastDate() const;
    QDate startDate() const;
    int startHour() const;
    int startMinute() const;
    QVariantMap texts() const;

    const std::optional<qint64> &assignee() const { return _assignee; }
    // What the dialog gave: none until confirmed, and after a cancel.
    const std::optional<TaskDraftResult> &result() const { return _result; }

    // The date picker gave a date; the time picker then gave a time, or was cancelled (23:59).
    Q_INVOKABLE void setDeadline(QDate date, int hour, int minute);
    Q_INVOKABLE void setDeadlineWithoutTime(QDate date);
    Q_INVOKABLE void clearDeadline();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void finished();

private:
    TaskComposeOptions _options;
    QString _title;
    QString _description;
    std::optional<qint64> _assignee;
    std::optional<QDateTime> _dueAt;
    std::optional<TaskDraftResult> _result;
    bool _finished = false;
};
