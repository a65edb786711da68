/*
 * Runs the forward picker from reading the conversations to handing back the chosen id. The static
 * ask builds the rows, creates the dialog under its owner, shows it and waits for the answer. The
 * user's choice only marks a row; confirming copies it into the result, while cancelling leaves
 * the result empty. Both end in the finished signal, which _finished limits to one emission per
 * dialog.
 */
#include "ui/conversation/SelectableConversationDialogViewModel.h"

#include "chat/ChatService.h"
#include "ui/conversation/ComposerTexts.h"
#include "ui/widgets/PendingDialogResult.h"

#include <QPointer>
#include <QVariantMap>

SelectableConversationDialogViewModel::SelectableConversationDialogViewModel(QList<SelectableConversation> rows, QObject *parent)
    : QObject(parent)
    , _rows(std::move(rows))
{
}

QString SelectableConversationDialogViewModel::dialogTitle() const { return ComposerTexts::forward(); }
QString SelectableConversationDialogViewModel::confirmLabel() const { return ComposerTexts::forward(); }
QString SelectableConversationDialogViewModel::emptyText() const { return ComposerTexts::noForwardTargets(); }
QString SelectableConversationDialogViewModel::searchHint() const { return ComposerTexts::search(); }
QString SelectableConversationDialogViewModel::nothingFoundText() const { return ComposerTexts::nothingFound(); }
QString SelectableConversationDialogViewModel::cancelText() const { return ComposerTexts::cancel(); }

void SelectableConversationDialogViewModel::setQuery(const QString &query)
{
    // Writing back the same text emits nothing, so bindings do not rebuild the rows without need.
    if (_query != query) {
        _query = query;
        Q_EMIT changed();
    }
}

QVariantList SelectableConversationDialogViewModel::rows() const
{
    QVariantList shown;
    for (const SelectableConversation &row : ForwardTargets::filter(_rows, _query)) {
        // An empty _chosen equals no id, so before the first choice each row carries chosen as
        // false.
        shown.append(QVariantMap{{QStringLiteral("conversationId"), row.conversationId},
                                 {QStringLiteral("title"), row.title},
                                 {QStringLiteral("subtitle"), row.subtitle},
                                 {QStringLiteral("chosen"), _chosen == row.conversationId}});
    }
    return shown;
}

void SelectableConversationDialogViewModel::choose(qint64 conversationId)
{
    // The id is stored as given, without a look in _rows, so it should come from a row that rows()
    // returned.
    _chosen = conversationId;
    Q_EMIT changed();
}

void SelectableConversationDialogViewModel::confirm()
{
    if (_chosen && !_finished) {
        _finished = true;
        // The result has to be in place before the signal, since a listener may read it while
        // finished is being emitted.
        _result = _chosen;
        Q_EMIT finished();
    }
}

void SelectableConversationDialogViewModel::cancel()
{
    // After a confirm this does nothing, so a late cancel, for example from the dialog closing,
    // cannot undo the answer.
    if (!_finished) {
        _finished = true;
        Q_EMIT finished();
    }
}

QCoro::Task<std::optional<qint64>> SelectableConversationDialogViewModel::ask(
    ChatService &chat, QString selfUin, QObject *owner, std::function<void(SelectableConversationDialogViewModel *)> show)
{
    // The owner can be destroyed while the conversations are being read, and it must not become a
    // parent after that.
    QPointer<QObject> alive(owner);
    const auto conversations = co_await chat.getConversations();
    if (!alive) {
        co_return std::nullopt;
    }
    // As a child of the owner, the dialog cannot outlive it.
    auto *dialog = new SelectableConversationDialogViewModel(
        ForwardTargets::build(conversations, selfUin, [&chat](qint64 id) { return chat.isConversationPinned(id); }), owner);
    // The wait is created before the dialog is shown, so an answer given during show does not come
    // ahead of it.
    auto answer = awaitDialogResult(dialog);
    show(dialog);
    co_return co_await std::move(answer);
}
