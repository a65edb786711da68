/*
 * Runs the multi-select mode of a conversation page: picking messages, then forwarding, sharing or
 * deleting them together. The selected ids live in the dialog view-model, and its changed signal
 * is passed on as this object's own. The bulk actions first turn the ids into messages through
 * selectedMessages, and their slow work runs in detached coroutines that hold a QPointer, since
 * the page may close meanwhile. Deleting takes two steps: deleteSelected asks through a signal,
 * and deleteWithScope acts on the answer.
 */
#include "ui/conversation/MessageSelection.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "remote/TextClipboard.h"
#include "ui/conversation/AttachmentSender.h"
#include "ui/conversation/ComposerTexts.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/FolderShareSheet.h"
#include "ui/conversation/MessageActionMenu.h"

#include <algorithm>

MessageSelection::MessageSelection(QObject *parent)
    : QObject(parent)
{
    // share keeps its own reference to the sheet across its waits, so the sheet can outlive this
    // object. The callback therefore holds a QPointer and answers with no folder once the object
    // is gone.
    _shareSheet = std::make_shared<FolderShareSheet>(
        [self = QPointer(this)]() -> QCoro::Task<std::optional<QString>> {
            if (!self) {
                co_return std::nullopt;
            }
            co_return co_await self->_folderDialog.ask({});
        },
        std::make_shared<QtTextClipboard>());
}

MessageSelection::~MessageSelection() = default;

QVariantMap MessageSelection::texts() const
{
    return {{QStringLiteral("delete"), ComposerTexts::deleteTitle()},
            {QStringLiteral("share"), ComposerTexts::share()},
            {QStringLiteral("forward"), ComposerTexts::forward()}};
}

void MessageSelection::setDialog(DialogScreenViewModel *dialog)
{
    // The old connection goes first, or a replaced dialog would keep triggering changed here. The
    // signal is also emitted for a null dialog, so that bindings drop the old selection.
    disconnect(_dialogConnection);
    _dialog = dialog;
    if (_dialog) {
        _dialogConnection = connect(_dialog, &DialogScreenViewModel::changed, this, &MessageSelection::changed);
    }
    Q_EMIT changed();
}

QSet<qint64> MessageSelection::_ids() const { return _dialog ? _dialog->selection() : QSet<qint64>(); }

void MessageSelection::_set(QSet<qint64> ids)
{
    if (_dialog) {
        _dialog->setSelection(std::move(ids));
    }
}

int MessageSelection::count() const { return int(_ids().size()); }

QList<LocalMessage> MessageSelection::selectedMessages() const
{
    QList<LocalMessage> selected;
    if (!_dialog) {
        return selected;
    }
    // Only messages in the dialog's window are found. With three ids selected and two of them in
    // the window, count() gives 3 while the bulk actions work on 2.
    const QSet<qint64> ids = _ids();
    for (const LocalMessage &message : _dialog->window().messages()) {
        if (ids.contains(message.messageId())) {
            selected.append(message);
        }
    }
    // Puts the messages in seq order whatever order they were tapped in, so forwards and shared
    // texts follow the conversation. Messages with equal seq keep their window order.
    std::stable_sort(selected.begin(), selected.end(), [](const LocalMessage &a, const LocalMessage &b) { return a.seq() < b.seq(); });
    return selected;
}

bool MessageSelection::forwardEnabled() const
{
    const auto selected = selectedMessages();
    // all_of is true for an empty list, hence the separate test. The context passed to flagsFor is
    // empty, so the answer cannot depend on the user, the conversation or its pin.
    return !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [](const LocalMessage &message) {
        return MessageActionMenu::flagsFor(message, {}).canForward;
    });
}

bool MessageSelection::_add(qint64 messageId)
{
    QSet<qint64> ids = _ids();
    // The size is tested before the insert, so an id already in a full set would be refused with a
    // notice. toggle and start call this only for ids that are not selected yet.
    if (ids.size() >= limit) {
        Q_EMIT notice(ComposerTexts::selectionLimit());
        return false;
    }
    ids.insert(messageId);
    _set(std::move(ids));
    return true;
}

void MessageSelection::toggle(qint64 messageId)
{
    QSet<qint64> ids = _ids();
    // remove() reports whether the id was there, which decides between deselecting and adding.
    // Deselecting skips the limit check, so it works on a full selection.
    if (ids.remove(messageId)) {
        _set(std::move(ids));
        return;
    }
    _add(messageId);
}

void MessageSelection::start(qint64 messageId)
{
    // Unlike toggle, starting on a message that is already selected leaves it selected.
    if (!_ids().contains(messageId)) {
        _add(messageId);
    }
}

void MessageSelection::clear()
{
    if (!_ids().isEmpty()) {
        _set({});
    }
}

void MessageSelection::forwardSelected()
{
    const auto selected = selectedMessages();
    if (!selected.isEmpty()) {
        startDetached(forward(selected), QStringLiteral("conversation.forwardSelection"));
    }
}

QCoro::Task<> MessageSelection::forward(QList<LocalMessage> messages, bool clearAfter)
{
    QPointer self(this);
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    if (!chat || messages.isEmpty()) {
        co_return;
    }
    // Read before the first wait, because the dialog may be gone or show another conversation by
    // the time the user has picked a target.
    const qint64 conversationId = _dialog->conversationId();
    // Asked outside the co_await expression: g++ 12 destroys the temporaries of such an expression
    // twice (here the handler's copy of `self`, which corrupted the heap when the page closed).
    auto asked = SelectableConversationDialogViewModel::ask(
        *chat, _dialog->names().selfUin, this,
        [self](SelectableConversationDialogViewModel *dialog) { Q_EMIT self->forwardDialogRequested(dialog); });
    const auto target = co_await std::move(asked);
    // Closing the picker without a choice leaves the selection as it was and gives no notice.
    if (!target) {
        co_return;
    }
    try {
        // Messages go out one after another to keep their order. If the second of three fails, the
        // first has already been forwarded, the third is not tried, and the selection stays.
        for (const LocalMessage &message : messages) {
            co_await chat->forwardMessage(conversationId, message, *target);
        }
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
        co_return;
    }
    if (self) {
        if (clearAfter) {
            self->clear();
        }
        Q_EMIT self->notice(ComposerTexts::messageForwarded());
    }
}

void MessageSelection::shareSelected()
{
    const auto selected = selectedMessages();
    if (!selected.isEmpty()) {
        startDetached(share(selected), QStringLiteral("conversation.shareSelection"));
    }
}

QCoro::Task<> MessageSelection::share(QList<LocalMessage> messages)
{
    QPointer self(this);
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    const std::shared_ptr<MultiShareSheet> sheet = _shareSheet;
    QStringList texts;
    QStringList files;
    try {
        for (const LocalMessage &message : messages) {
            const QString text = message.textContent().value_or(QString()).trimmed();
            if (!text.isEmpty()) {
                texts.append(text);
            }
            // Without a chat service the media cannot be loaded, but the texts are still shared.
            if (chat && message.mediaRef()) {
                const QString name = co_await AttachmentSender::suggestedName(chat, message);
                const QString ref = *message.mediaRef();
                const QString file = co_await chat->loadMediaFile(ref, name);
                files.append(file);
            }
        }
        const QString joined = texts.join(QStringLiteral("\n\n"));
        // Files take the joined texts along, so "a" and "b" travel as one text with a blank line
        // between them. The text-only share is used just when there are no files.
        if (!files.isEmpty()) {
            co_await sheet->shareFiles(files, joined);
        } else if (!texts.isEmpty()) {
            co_await sheet->shareText(joined);
        }
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
        co_return;
    }
    if (self) {
        self->clear();
    }
}

void MessageSelection::deleteSelected()
{
    const auto selected = selectedMessages();
    if (selected.isEmpty() || !_dialog) {
        return;
    }
    // One message that may not be deleted for everyone withdraws the offer for the whole
    // selection.
    const bool forEveryone = std::all_of(selected.begin(), selected.end(), [this](const LocalMessage &message) {
        return MessageActionMenu::canDeleteForEveryone(message, _dialog->names().selfUin, _dialog->names().conversation,
                                                       _dialog->memberRole());
    });
    Q_EMIT deleteRequested(ComposerTexts::deleteTitle(), ComposerTexts::deleteQuestion(), ComposerTexts::cancel(),
                           ComposerTexts::deleteForMe(), ComposerTexts::deleteForEveryone(), forEveryone);
}

void MessageSelection::deleteWithScope(int scope)
{
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    // The selection is read again when the answer arrives, so what gets deleted is what is
    // selected now, not what it was when the question was asked.
    const auto selected = selectedMessages();
    if (!chat || selected.isEmpty() || (scope != 0 && scope != 1)) {
        return;
    }
    QList<qint64> ids;
    for (const LocalMessage &message : selected) {
        ids.append(message.messageId());
    }
    QPointer self(this);
    // The lambda captures nothing and takes its values as parameters: a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the end of
    // this statement.
    startDetached(
        [](QPointer<MessageSelection> selection, ChatService *service, qint64 conversationId, QList<qint64> ids,
           int scope) -> QCoro::Task<> {
            try {
                co_await service->deleteMessages(conversationId, std::move(ids), scope);
            } catch (...) {
                if (selection) {
                    Q_EMIT selection->notice(DialogErrorText::describe(std::current_exception()));
                }
                co_return;
            }
            // Reached only after a successful delete. The sound runs detached so that clearing the
            // selection does not wait for it.
            startDetached(SoundService::instance().playTrash(), QStringLiteral("conversation.sound"));
            if (selection) {
                selection->clear();
            }
        }(self, chat, _dialog->conversationId(), ids, scope),
        QStringLiteral("conversation.deleteSelection"));
}
