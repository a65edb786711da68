/*
 * Turns the stored tasks of a chat service into the rows of four tabs and sends the user's actions
 * back to that service. start, or a changed chat after it, leads to _attach, which begins a sync,
 * subscribes to the service's feeds and reads through _load; _redraw then filters _tasks into the
 * lists and emits changed. Row actions look their task up in _tasks and check the TaskFilters
 * rules again. Status changes run detached and do not edit the rows themselves. _generation marks
 * reads of a former attachment, and QPointer guards detect a destroyed screen after a wait.
 */
#include "ui/tasks/TasksScreenViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "ui/chatlist/ListErrorText.h"
#include "ui/conversation/TaskAssigneeChoices.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"
#include "ui/tasks/TasksTexts.h"
#include "ui/widgets/PendingDialogResult.h"

#include <algorithm>

namespace {

constexpr int statusInProgress = 2;

QVariantMap placeholder(bool searching, const QString &title, const QString &message)
{
    return {{QStringLiteral("searching"), searching}, {QStringLiteral("title"), title}, {QStringLiteral("message"), message}};
}

} // namespace

// The lambda reads _generation when a reload runs, not when it is requested, so a read carries the
// number of the attachment it begins under.
TasksScreenViewModel::TasksScreenViewModel(QObject *parent)
    : QObject(parent), _reload([this]() -> QCoro::Task<> { return _load(_generation); })
{
    // Texts and dates are formatted into the rows, so a new language needs the rows built again,
    // but no new read of the tasks.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &TasksScreenViewModel::_redraw);
}

TasksScreenViewModel::~TasksScreenViewModel() = default;

ChatService *TasksScreenViewModel::_service() const { return _chat ? _chat->chat().get() : nullptr; }

// A UIN set on the screen wins. Without it and without a chat the result is empty, which
// TaskFilters matches to nobody.
QString TasksScreenViewModel::_own() const { return !_ownUin.isEmpty() || !_chat ? _ownUin : _chat->uin(); }

std::optional<qint64> TasksScreenViewModel::_parent() const { return _parentId != 0 ? std::optional<qint64>(_parentId) : std::nullopt; }

void TasksScreenViewModel::setChat(ChatSessionHandle *chat)
{
    if (chat == _chat) {
        return;
    }
    _chat = chat;
    Q_EMIT inputsChanged();
    // Before start() the handle is only stored, so the parent conversation can still be set before
    // the first read asks for it.
    if (_started) {
        _attach();
    }
}

QString TasksScreenViewModel::title() const
{
    if (_parentId == 0) {
        return TasksTexts::tasks();
    }
    return TasksTexts::tasksOf(_parentTitle.isEmpty() ? TasksTexts::chats() : _parentTitle);
}

void TasksScreenViewModel::setQuery(const QString &query)
{
    if (query != _query) {
        _query = query;
        _redraw();
    }
}

QStringList TasksScreenViewModel::tabLabels() const
{
    // These names, the placeholders, TaskFilters::all and _lists share one index order; moving a
    // tab in only one of them would give it another tab's count or text.
    const QStringList names{TasksTexts::mine(), TasksTexts::fromMe(), TasksTexts::overdueTab(), TasksTexts::closed()};
    QStringList labels;
    for (int i = 0; i < names.size(); ++i) {
        labels.append(QStringLiteral("%1 (%2)").arg(names.at(i)).arg(_lists.at(i).rowCount()));
    }
    return labels;
}

QVariantList TasksScreenViewModel::placeholders() const
{
    if (!_query.trimmed().isEmpty()) {
        const QVariantMap found = placeholder(true, TasksTexts::nothingFound(), TasksTexts::tryAnotherQuery());
        return {found, found, found, found};
    }
    return {placeholder(false, TasksTexts::noTasksYet(), TasksTexts::nothingAssigned()),
            placeholder(false, TasksTexts::noTasksYet(), TasksTexts::nothingSet()),
            placeholder(false, TasksTexts::noTasksYet(), TasksTexts::noOverdue()),
            placeholder(false, TasksTexts::noTasksYet(), TasksTexts::noClosed())};
}

QVariantMap TasksScreenViewModel::texts() const
{
    return {{QStringLiteral("search"), TasksTexts::search()},         {QStringLiteral("clear"), TasksTexts::clear()},
            {QStringLiteral("cancel"), TasksTexts::cancel()},         {QStringLiteral("takeInWork"), TasksTexts::takeInWork()},
            {QStringLiteral("createTask"), TasksTexts::createTask()}, {QStringLiteral("ok"), TasksTexts::ok()}};
}

TaskListModel *TasksScreenViewModel::list(int tab)
{
    return tab >= 0 && tab < int(_lists.size()) ? &_lists.at(size_t(tab)) : nullptr;
}

void TasksScreenViewModel::start()
{
    if (!_started) {
        _started = true;
        _attach();
    }
}

void TasksScreenViewModel::_attach()
{
    // Old subscriptions go first, and the raised number makes a read still waiting drop its
    // result: begun under 1, it finds 2 and leaves the new list alone. Clearing the tasks keeps
    // the former service's rows from showing.
    _subscriptions.clear();
    ++_generation;
    _tasks.clear();
    _loading = true;
    ChatService *chat = _service();
    // Without a service _loading stays true, so the screen keeps reporting progress until a later
    // setChat attaches again.
    if (!chat) {
        _redraw();
        return;
    }
    // The service and the parent are passed as arguments because the coroutine copies those into
    // its frame, while captures would die with the temporary lambda. The sync touches nothing of
    // the screen, so it may outlast it.
    startDetached(
        [](std::shared_ptr<ChatService> held, std::optional<qint64> parent) -> QCoro::Task<> {
            try {
                const SyncTasksOptions options{.parentConversationId = parent};
                co_await held->syncTasks(options);
            } catch (...) {
                // The list keeps what is stored.
            }
        }(_chat->chat(), _parent()),
        QStringLiteral("tasks.sync"));
    // Conversation notices need a fresh read; contact notices only need a redraw, which asks the
    // service for the avatar paths again.
    _subscriptions.push_back(chat->onConversationsChanged().listen([this] { _reload.notice(); }));
    _subscriptions.push_back(chat->onContactsChanged().listen([this] { _redraw(); }));
    _redraw();
    _reload.now();
}

QCoro::Task<> TasksScreenViewModel::_load(int generation)
{
    QPointer self(this);
    ChatService *chat = _service();
    if (!chat) {
        co_return;
    }
    QList<LocalConversation> tasks = co_await chat->getTaskConversations(_parent());
    // self is tested first, because _generation may be read only while the screen still exists.
    if (!self || generation != _generation) {
        co_return;
    }
    _tasks = std::move(tasks);
    _loading = false;
    _redraw();
}

void TasksScreenViewModel::_redraw()
{
    ChatService *chat = _service();
    const QString own = _own();
    // One moment serves all tabs, so a task whose deadline passes during the loop cannot be
    // overdue in one tab and not in another.
    const qint64 now = Clock::instance().nowMs();
    const QLocale locale = AppLocalizations::instance().locale();
    const std::optional<QString> parentTitle = _parentTitle.isEmpty() ? std::nullopt : std::optional<QString>(_parentTitle);
    for (size_t i = 0; i < _lists.size(); ++i) {
        QList<TaskRow> rows;
        for (const LocalConversation &task : _tasks) {
            if (!TaskFilters::accepts(TaskFilters::all.at(qsizetype(i)), task, own, now)
                || !TaskFilters::matchesSearch(task, _query, parentTitle)) {
                continue;
            }
            // The avatar is the assignee's, or the owner's while nobody is assigned; with neither,
            // or without a service, its path stays empty.
            const QString face = task.taskAssigneeUin() && !task.taskAssigneeUin()->isEmpty() ? *task.taskAssigneeUin()
                                                                                               : task.taskOwnerUin().value_or(QString());
            const QString title = task.title().value_or(QString());
            rows.append(TaskRow{.conversationId = task.conversationId(),
                                .title = TaskFilters::rowTitle(task),
                                .subtitle = TaskFilters::subtitle(task, own, _parentTitle, now, locale),
                                .avatarName = title.isEmpty() ? TasksTexts::task() : title,
                                .avatarPath = chat && !face.isEmpty() ? chat->avatarPathForUin(face).value_or(QString()) : QString(),
                                .claimable = TaskFilters::openToClaim(task),
                                .hasStatusMenu = !TaskFilters::statusChoices(task, own).isEmpty(),
                                .mayOpen = TaskFilters::mayOpen(task, own)});
        }
        _lists.at(i).apply(std::move(rows));
    }
    Q_EMIT changed();
}

// The pointer leads into _tasks and holds only until that list is next replaced, so it must be
// used at once and not kept across a co_await. Null means the task is not in the last read.
const LocalConversation *TasksScreenViewModel::_find(qint64 conversationId) const
{
    const auto found = std::find_if(_tasks.cbegin(), _tasks.cend(),
                                    [conversationId](const LocalConversation &t) { return t.conversationId() == conversationId; });
    return found == _tasks.cend() ? nullptr : &*found;
}

QVariantList TasksScreenViewModel::statusMenu(qint64 conversationId) const
{
    QVariantList entries;
    if (const LocalConversation *task = _find(conversationId)) {
        for (const int status : TaskFilters::statusChoices(*task, _own())) {
            entries.append(QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("text"), TaskFilters::statusLabel(status)}});
        }
    }
    return entries;
}

void TasksScreenViewModel::claim(qint64 conversationId)
{
    const LocalConversation *task = _find(conversationId);
    // The row clicked may be older than the task now held, so the rule is checked again. Claiming
    // sends status 2 together with the user as assignee.
    if (task && _service() && TaskFilters::openToClaim(*task)) {
        startDetached(_updateStatus(conversationId, statusInProgress, _own().toLongLong()), QStringLiteral("tasks.claim"));
    }
}

void TasksScreenViewModel::setStatus(qint64 conversationId, int status)
{
    const LocalConversation *task = _find(conversationId);
    // Refuses a status the menu would not offer, such as 4 from an assignee who is not the owner.
    // The update names no assignee.
    if (task && _service() && TaskFilters::statusChoices(*task, _own()).contains(status)) {
        startDetached(_updateStatus(conversationId, status, std::nullopt), QStringLiteral("tasks.status"));
    }
}

QCoro::Task<> TasksScreenViewModel::_updateStatus(qint64 conversationId, int status, std::optional<qint64> assignee)
{
    QPointer self(this);
    // Callers have checked _service(), so _chat is set here. The shared_ptr keeps the service
    // alive during the call, even if the screen changes its chat.
    const std::shared_ptr<ChatService> chat = _chat->chat();
    try {
        // The list follows through the conversations feed.
        const UpdateTaskStatusOptions options{.assigneeUin = assignee};
        co_await chat->updateTaskStatus(conversationId, status, options);
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}

void TasksScreenViewModel::open(qint64 conversationId)
{
    if (const LocalConversation *task = _find(conversationId); task && TaskFilters::mayOpen(*task, _own())) {
        _openTask(*task);
    }
}

void TasksScreenViewModel::_openTask(const LocalConversation &task)
{
    if (!_chat) {
        return;
    }
    AppNavigator::instance().open(QStringLiteral("DialogScreen"),
                                  {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                   {QStringLiteral("conversationId"), task.conversationId()},
                                   {QStringLiteral("title"), TaskFilters::rowTitle(task)},
                                   {QStringLiteral("selfUin"), _own()}});
}

void TasksScreenViewModel::createTask()
{
    if (_parentId != 0 && _service()) {
        startDetached(_create(), QStringLiteral("tasks.create"));
    }
}

QCoro::Task<> TasksScreenViewModel::_create()
{
    QPointer self(this);
    const std::shared_ptr<ChatService> chat = _chat->chat();
    // Copied before the first wait, since the screen may go or its properties may change while the
    // choices load or the dialog is open.
    const qint64 parentId = _parentId;
    const QString own = _own();
    std::optional<LocalConversation> parent;
    QList<TaskAssigneeChoice> choices;
    try {
        parent = co_await chat->getConversation(parentId);
        choices = co_await TaskAssigneeChoices::load(chat.get(), own, parent);
    } catch (...) {
        // Without the choices there is no dialog and nothing to tell.
        co_return;
    }
    if (!self) {
        co_return;
    }
    auto *dialog = new TaskComposeDialogViewModel(
        TaskComposeOptions{.openToClaimAllowed = parent && parent->type() == LocalConversation::typeGroup,
                           .choices = choices,
                           .confirmLabel = TasksTexts::create(),
                           .dialogTitle = TasksTexts::createTask()},
        this);
    // Prepared before the signal goes out, because a directly connected slot runs inside the emit
    // and could already answer the dialog.
    auto answer = awaitDialogResult(dialog);
    Q_EMIT taskDialogRequested(dialog);
    // The dialog's model stays with the screen: the dialog may still be closing.
    const std::optional<TaskDraftResult> result = co_await std::move(answer);
    if (!self || !result) {
        co_return;
    }
    try {
        CreateTaskOptions options{.parentConversationId = parentId,
                                  .title = result->title,
                                  .assigneeUin = result->assigneeUin,
                                  .description = result->description,
                                  .dueAt = result->dueAt};
        const std::optional<LocalConversation> created = co_await chat->createTask(std::move(options));
        // The screen may have gone while the service worked. The task then exists all the same,
        // and only opening it is left out.
        if (self && created) {
            _openTask(*created);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(ListErrorText::describe(std::current_exception()));
        }
    }
}
