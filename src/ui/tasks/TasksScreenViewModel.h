#pragma once

#include "db/LocalConversation.h"
#include "platform/Subscription.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/tasks/TaskFilter.h"
#include "ui/tasks/TaskListModel.h"
#include "ui/widgets/CoalescedReload.h"
#include "ui/widgets/TaskComposeDialogViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <vector>

class ChatService;

// The tasks of every conversation (the home screen's tab) or of one parent conversation, in four
// tabs with a shared search; from a row the user opens the task, takes it or changes its status, and
// in a parent's list creates a task there.
//
// Stored tasks are reread through CoalescedReload after conversation notices, so the list shown is
// always that of the latest read started. Interface thread only; steps that wait drop their result
// when the screen has gone or its chat service changed.
class TasksScreenViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The account's chat service; none shows the progress indicator. A change starts over.
    Q_PROPERTY(ChatSessionHandle *chat READ chat WRITE setChat NOTIFY inputsChanged)
    // The user's UIN; the chat service's when empty.
    Q_PROPERTY(QString ownUin MEMBER _ownUin NOTIFY inputsChanged)
    // The parent conversation in a parent's list; 0 for every conversation's tasks. Set before start().
    Q_PROPERTY(qint64 parentConversationId MEMBER _parentId NOTIFY inputsChanged)
    Q_PROPERTY(QString parentTitle MEMBER _parentTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Only in a parent's list.
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY inputsChanged)
    // The search field's raw text; every tab and its count follow it.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // "Mine (2)", "From me (0)", ... in the tabs' order.
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY changed)
    // Per tab, the placeholder of an empty list: { "searching", "title", "message" }.
    Q_PROPERTY(QVariantList placeholders READ placeholders NOTIFY changed)
    // Words of the page: search, clear, cancel, takeInWork, createTask.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    explicit TasksScreenViewModel(QObject *parent = nullptr);
    ~TasksScreenViewModel() override;

    ChatSessionHandle *chat() const { return _chat; }
    void setChat(ChatSessionHandle *chat);
    QString title() const;
    bool loading() const { return _loading; }
    bool canCreate() const { return _parentId != 0; }
    QString query() const { return _query; }
    void setQuery(const QString &query);
    QStringList tabLabels() const;
    QVariantList placeholders() const;
    QVariantMap texts() const;
    // The tasks last read, in the chat service's order.
    const QList<LocalConversation> &tasks() const { return _tasks; }

    // The rows of a tab (0 mine, 1 from me, 2 overdue, 3 closed).
    Q_INVOKABLE TaskListModel *list(int tab);
    Q_INVOKABLE void start();
    // The row's status menu: [{ "status": 1, "text": "Open" }, ...]; empty when it has none.
    Q_INVOKABLE QVariantList statusMenu(qint64 conversationId) const;
    Q_INVOKABLE void claim(qint64 conversationId);
    Q_INVOKABLE void setStatus(qint64 conversationId, int status);
    Q_INVOKABLE void open(qint64 conversationId);
    Q_INVOKABLE void createTask();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void notice(const QString &text);
    void taskDialogRequested(TaskComposeDialogViewModel *dialog);

private:
    ChatService *_service() const;
    QString _own() const;
    std::optional<qint64> _parent() const;
    const LocalConversation *_find(qint64 conversationId) const;
    void _attach();
    QCoro::Task<> _load(int generation);
    void _redraw();
    void _openTask(const LocalConversation &task);
    QCoro::Task<> _updateStatus(qint64 conversationId, int status, std::optional<qint64> assignee);
    QCoro::Task<> _create();

    QPointer<ChatSessionHandle> _chat;
    QString _ownUin;
    qint64 _parentId = 0;
    QString _parentTitle;
    bool _started = false;
    bool _loading = true;
    int _generation = 0;
    QString _query;
    QList<LocalConversation> _tasks;
    std::array<TaskListModel, 4> _lists;
    CoalescedReload _reload;
    std::vector<Subscription> _subscriptions;
};
