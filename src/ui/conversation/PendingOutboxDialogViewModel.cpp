/*
 * Holds a copy of one outbox row while its dialog is up and carries out the user's answer. Opening
 * fills _row, from which the visibility and the text follow; dismissing or answering empties it
 * again. Retry and discard then pass the row's client message id to the chat service in a detached
 * task, whose failure comes back as a notice.
 */
#include "ui/conversation/PendingOutboxDialogViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "ui/conversation/ComposerTexts.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/DialogScreenViewModel.h"

PendingOutboxDialogViewModel::PendingOutboxDialogViewModel(QObject *parent)
    : QObject(parent)
{
}

QString PendingOutboxDialogViewModel::text() const
{
    // A row waiting for the reconnect says so, even when its last attempt left an error behind.
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    const QString error = _row ? _row->errorText().value_or(QString()) : QString();
    // A non-empty error implies that _row is set, so the dereference at the end is reached only
    // with a row.
    const bool failed = !error.isEmpty() && chat && chat->hasOutboxMessageFailed(_row->clientMessageId());
    return failed ? error : ComposerTexts::messageQueued();
}

QString PendingOutboxDialogViewModel::retryText() const { return ComposerTexts::retry(); }

QString PendingOutboxDialogViewModel::deleteText() const { return ComposerTexts::deleteTitle(); }

bool PendingOutboxDialogViewModel::open(qint64 messageId)
{
    if (!_dialog || !_dialog->chatService()) {
        return false;
    }
    // A lookup that finds nothing also replaces the row shown before, which closes the dialog.
    _row = _dialog->window().outboxRowFor(messageId);
    Q_EMIT changed();
    return _row.has_value();
}

bool PendingOutboxDialogViewModel::openRow(const QString &rowKey)
{
    static const QString prefix = QStringLiteral("msg-");
    bool valid = false;
    // Without the prefix, valid stays false and the key is refused. The prefix includes one dash,
    // so "msg--42" leaves "-42", the negative form that outbox ids have.
    const qint64 messageId = rowKey.startsWith(prefix) ? rowKey.mid(prefix.size()).toLongLong(&valid) : 0;
    return valid && open(messageId);
}

void PendingOutboxDialogViewModel::dismiss()
{
    _row.reset();
    Q_EMIT changed();
}

void PendingOutboxDialogViewModel::retry() { _run(Choice::retry); }

void PendingOutboxDialogViewModel::discard() { _run(Choice::discard); }

void PendingOutboxDialogViewModel::_run(Choice choice)
{
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    // Taking the row out before the work starts closes the dialog and leaves a second click
    // nothing to act on.
    const auto row = std::exchange(_row, std::nullopt);
    Q_EMIT changed();
    if (!chat || !row) {
        return;
    }
    QPointer self(this);
    // The lambda captures nothing and gets its values as parameters, because a coroutine keeps its
    // parameters but not the captures of a temporary lambda.
    startDetached(
        [](QPointer<PendingOutboxDialogViewModel> dialog, ChatService *service, QString clientId, Choice choice) -> QCoro::Task<> {
            try {
                if (choice == Choice::retry) {
                    co_await service->retryOutboxMessage(clientId);
                } else {
                    co_await service->cancelOutboxMessage(clientId);
                }
            } catch (...) {
                // The dialog may be destroyed while the service works; the guarded pointer is then
                // null and the error is dropped.
                if (dialog) {
                    Q_EMIT dialog->notice(DialogErrorText::describe(std::current_exception()));
                }
            }
        }(self, chat, row->clientMessageId(), choice),
        QStringLiteral("conversation.outbox"));
}
