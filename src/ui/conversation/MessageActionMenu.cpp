/*
 * Carries out what a user can do with one history message. open() and choose() turn an id into a
 * copy of the message and end in run(), which sends a reaction to _react() and an action to the
 * composer, the selection or a private method. The coroutines can outlive the menu and the page,
 * so they take the message by value and check a QPointer after a wait before they touch either.
 * Results leave as signals: notices, dialogs to show, a file to save or a deletion to confirm.
 */
#include "ui/conversation/MessageActionMenu.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "remote/TextClipboard.h"
#include "ui/conversation/AttachmentSender.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/ComposerTexts.h"
#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/DialogTextHelpers.h"
#include "ui/conversation/TaskAssigneeChoices.h"
#include "ui/conversation/TaskDraft.h"
#include "ui/shell/AppNavigator.h"
#include "ui/widgets/PendingDialogResult.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/message/MessageActionOverlay.h"

#include <QFileInfo>
#include <QQuickItem>

#include <algorithm>

namespace {

bool hasText(const LocalMessage &message) { return !message.textContent().value_or(QString()).trimmed().isEmpty(); }

bool hasMedia(const LocalMessage &message) { return !message.mediaRef().value_or(QString()).isEmpty(); }

// Either mark is enough, so a forward with neither text nor media can still be forwarded again.
bool isForward(const LocalMessage &message)
{
    return message.forwardFromMessageId().has_value() || !message.forwardAuthorUin().value_or(QString()).trimmed().isEmpty();
}

// An unknown conversation is of no type, so each test for a group, channel or task is false for
// it.
bool isOfType(const std::optional<LocalConversation> &conversation, int type)
{
    return conversation && conversation->type() == type;
}

constexpr int videoContent = 2;
constexpr int voiceContent = 4;
constexpr int taskInProgress = 2;
const QString trashSoundTask = QStringLiteral("conversation.sound");

} // namespace

MessageActionMenu::MessageActionMenu(QObject *parent)
    : QObject(parent)
    , _clipboard(std::make_shared<QtTextClipboard>())
{
}

// Depends only on its arguments. With no conversation known, taking a task is off, while a note on
// another person's message and creating a task stay on.
MessageActionFlags MessageActionMenu::flagsFor(const LocalMessage &message, const MessageActionContext &context)
{
    const bool own = message.senderUin() == context.selfUin;
    const bool text = hasText(message);
    const bool media = hasMedia(message);
    const auto &conversation = context.conversation;
    const bool channel = isOfType(conversation, LocalConversation::typeChannel);
    // Editing has the most conditions: an own message with text, in a conversation that isn't
    // end-to-end encrypted and for which the service allows edits. Another member's plain text in
    // a group therefore gets copy, forward, note, take task and task, but no edit, save or
    // transcribe.
    return MessageActionFlags{
        .canCopy = text,
        .canEdit = own && text && !(conversation && conversation->e2eEnabled())
                   && (!conversation || ChatService::isMessageEditingAvailable(*conversation)),
        .canForward = text || media || isForward(message),
        .canNote = !own && !channel,
        .canSave = media,
        .canTakeTask = isOfType(conversation, LocalConversation::typeGroup) && text,
        .canTask = !channel && !isOfType(conversation, LocalConversation::typeTask),
        .canTranscribe = media && (message.contentType() == videoContent || message.contentType() == voiceContent),
        .isPinned = context.pinned,
    };
}

bool MessageActionMenu::canDeleteForEveryone(const LocalMessage &message, const QString &selfUin,
                                             const std::optional<LocalConversation> &conversation, std::optional<int> role)
{
    // One's own message qualifies in any conversation, whatever the role.
    if (message.senderUin() == selfUin) {
        return true;
    }
    const bool shared = isOfType(conversation, LocalConversation::typeGroup) || isOfType(conversation, LocalConversation::typeChannel);
    // An unknown role counts as 0, a plain member. An admin (1) may delete another's message in a
    // group or channel, but the same role gives nothing in other conversation types.
    return shared && role.value_or(0) > 0;
}

MessageActionContext MessageActionMenu::_context(const LocalMessage &message) const
{
    // Needs _dialog, which open() and choose() check before they get here. Without a chat service
    // the message counts as not pinned.
    ChatService *chat = _dialog->chatService();
    return MessageActionContext{
        .selfUin = _dialog->names().selfUin,
        .conversation = _dialog->names().conversation,
        .pinned = chat && chat->isMessagePinned(_dialog->conversationId(), message.messageId()),
    };
}

void MessageActionMenu::open(QQuickItem *host, qint64 messageId)
{
    if (!_dialog) {
        return;
    }
    // An id that the page's window can't resolve is ignored.
    const auto message = _dialog->window().resolve(messageId);
    if (message) {
        startDetached(_show(host, *message), QStringLiteral("conversation.actions"));
    }
}

QCoro::Task<> MessageActionMenu::_show(QPointer<QQuickItem> host, LocalMessage message)
{
    QPointer self(this);
    std::optional<MessageBubbleData> bubble;
    // The overlay gets a copy of the bubble as the list draws it now, so it doesn't depend on a
    // row that may change or go while the overlay is open.
    for (const HistoryRow &row : _dialog->history()->rows()) {
        if (row.messageId == message.messageId()) {
            bubble = row.bubble;
        }
    }
    // With no host item, or no row drawn for the message, there is nothing to show the overlay
    // over.
    if (!host || !bubble) {
        co_return;
    }
    const auto result = co_await showMessageActionOverlay(host, _offered(message), *bubble,
                                                          {.style = _style, .texts = _texts,
                                                           .mediaSource = _dialog->mediaSource()});
    // The menu may be gone by the time the overlay closes, and an empty result means nothing was
    // chosen.
    if (self && result) {
        co_await self->run(message, *result);
    }
}

QList<ActionItem> MessageActionMenu::_offered(const LocalMessage &message) const
{
    // Every locale other than "ru" gets the English labels.
    const auto language = AppLocalizations::instance().localeName() == QLatin1String("ru") ? MessageTextLanguage::russian
                                                                                          : MessageTextLanguage::english;
    return buildMessageActions(flagsFor(message, _context(message)), language);
}

void MessageActionMenu::choose(qint64 messageId, int action)
{
    const auto message = _dialog ? _dialog->window().resolve(messageId) : std::nullopt;
    if (!message) {
        return;
    }
    // The offer is worked out again for the message as it is now, so a value that isn't on it,
    // such as an edit of another person's message, is dropped. This also limits the cast below to
    // values of real actions.
    const auto offered = _offered(*message);
    if (std::none_of(offered.cbegin(), offered.cend(), [action](const ActionItem &item) { return item.actionValue() == action; })) {
        return;
    }
    startDetached(run(*message, MessageActionResult::ofAction(MessageAction::Value(action))),
                  QStringLiteral("conversation.actions"));
}

QCoro::Task<> MessageActionMenu::run(LocalMessage message, MessageActionResult result)
{
    // Checked again because the page may have closed while the overlay was open.
    if (!_dialog) {
        co_return;
    }
    // A reaction wins over an action, so a result carrying both only reacts.
    if (result.reaction()) {
        co_await _react(message, *result.reaction());
        co_return;
    }
    // A result with neither a reaction nor an action falls back to starting a selection at this
    // message.
    switch (result.action().value_or(MessageAction::Select)) {
    case MessageAction::Reply:
        if (_composer) {
            _composer->startReply(message);
        }
        break;
    case MessageAction::Edit:
        if (_composer) {
            _composer->startEdit(message);
        }
        break;
    case MessageAction::Copy:
        _copy(message);
        break;
    case MessageAction::Save:
        co_await _save(message);
        break;
    case MessageAction::TakeTask:
        co_await _takeTask(message);
        break;
    case MessageAction::Transcribe:
        co_await _transcribe(message);
        break;
    case MessageAction::Pin:
        co_await _togglePin(message);
        break;
    case MessageAction::Delete:
        _askDelete(message);
        break;
    case MessageAction::Note:
        co_await _editNote(message);
        break;
    case MessageAction::Task:
        co_await _createTask(message);
        break;
    case MessageAction::Select:
        if (_selection) {
            _selection->start(message.messageId());
        }
        break;
    case MessageAction::Forward:
        if (_selection) {
            // A single forward takes the same path as a selected group, as a list of one.
            QList<LocalMessage> one{message};
            co_await _selection->forward(std::move(one), false);
        }
        break;
    }
}

void MessageActionMenu::_copy(const LocalMessage &message)
{
    // The surrounding white space is not copied, and a message of white space alone leaves the
    // clipboard as it was and shows no notice.
    const QString text = message.textContent().value_or(QString()).trimmed();
    if (text.isEmpty()) {
        return;
    }
    _clipboard->setText(text);
    Q_EMIT notice(ComposerTexts::copied());
}

QCoro::Task<> MessageActionMenu::_save(LocalMessage message)
{
    QPointer self(this);
    ChatService *chat = _dialog->chatService();
    // Loaded through the page's source, the file card learns that it is on this device now.
    QPointer<MessageMediaSource> source(_dialog->mediaSource());
    // The hasMedia() test is what allows the media reference to be dereferenced further down.
    if (!chat || !source || !hasMedia(message)) {
        co_return;
    }
    try {
        QString name = co_await AttachmentSender::suggestedName(chat, message);
        // The source belongs to the page, which may have closed while the name was being worked
        // out.
        if (!source) {
            co_return;
        }
        const QString path = co_await source->loadMediaFile(*message.mediaRef(), name);
        // A name stored before the type was known (a voice note's) takes the loaded file's extension.
        if (const QString suffix = QFileInfo(path).suffix(); QFileInfo(name).suffix().isEmpty() && !suffix.isEmpty()) {
            // A name "note" with a loaded file "x.ogg" becomes "note.ogg". A name with its own
            // extension is left alone, and so is any name when the loaded file has none.
            name += QLatin1Char('.') + suffix;
        }
        if (self) {
            Q_EMIT self->saveRequested(path, name);
        }
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
    }
}

// Creates a task from the message, assigned to the user, and sets it in progress at once.
// Everything needed from the page is read before the first wait.
QCoro::Task<> MessageActionMenu::_takeTask(LocalMessage message)
{
    QPointer self(this);
    QPointer dialog(_dialog.data());
    ChatService *chat = _dialog->chatService();
    if (!chat) {
        co_return;
    }
    CreateTaskOptions options;
    options.assigneeUin = TaskDraft::parseUin(_dialog->names().selfUin);
    options.parentConversationId = _dialog->conversationId();
    options.title = TaskDraft::titleFromMessageText(message.textContent());
    options.description = message.textContent().value_or(QString()).trimmed();
    options.sourceMessageId = message.messageId();
    try {
        const auto task = co_await chat->createTask(options);
        // The service may return no task. The status step is then skipped, but the summary is
        // still refreshed.
        if (task) {
            co_await chat->updateTaskStatus(task->conversationId(), taskInProgress);
        }
        if (dialog) {
            dialog->refreshTaskSummary();
        }
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
    }
}

// Finds the name shown in the note dialog. Outside a group the header title comes first, then the
// participant name, then the contact name; the first that isn't empty wins, and the uin label is
// the last resort.
QString MessageActionMenu::_noteName(const QString &uin) const
{
    const DialogNames &names = _dialog->names();
    if (uin == names.selfUin) {
        return ConversationTexts::me();
    }
    QStringList candidates;
    if (!names.isGroup()) {
        candidates.append(DialogTextHelpers::headerTitle(names).trimmed());
    }
    candidates << names.participantNames.value(uin) << names.contactNames.value(uin);
    for (const QString &name : candidates) {
        if (!name.isEmpty()) {
            return name;
        }
    }
    return ConversationTexts::uinLabel(uin);
}

QCoro::Task<> MessageActionMenu::_editNote(LocalMessage message)
{
    QPointer self(this);
    ChatService *chat = _dialog->chatService();
    const QString uin = message.senderUin();
    // There are no notes about oneself, the same rule by which flagsFor() leaves out the note
    // action.
    if (!chat || uin == _dialog->names().selfUin) {
        co_return;
    }
    const auto existing = chat->privateContactNoteForUin(uin);
    // The dialog's view model is a child of the menu, so it can't outlive it. An existing note's
    // text is passed in to start from.
    auto *dialog = new PrivateContactNoteDialogViewModel(existing ? std::optional(existing->text()) : std::nullopt,
                                                         _noteName(uin), this);
    // The wait is set up before the dialog is announced, so an answer given while the signal is
    // being handled isn't missed.
    auto answer = awaitDialogResult(dialog);
    Q_EMIT noteDialogRequested(dialog);
    const auto result = co_await std::move(answer);
    // No result means the dialog was closed without an answer, and the note stays as it is.
    if (!self || !result) {
        co_return;
    }
    if (result->action == PrivateContactNoteDialogAction::remove) {
        co_await chat->deletePrivateContactNote(uin);
        // The sound runs detached so that the notice doesn't wait for it to end.
        startDetached(SoundService::instance().playTrash(), trashSoundTask);
        if (self) {
            Q_EMIT self->notice(ComposerTexts::noteDeleted());
        }
    } else if (result->text && !result->text->isEmpty()) {
        // Reached only with text. An empty answer that isn't a removal changes nothing.
        co_await chat->setPrivateContactNote(uin, *result->text);
        if (self) {
            Q_EMIT self->notice(ComposerTexts::noteSaved());
        }
    }
}

QCoro::Task<> MessageActionMenu::_createTask(LocalMessage message)
{
    QPointer self(this);
    QPointer dialog(_dialog.data());
    ChatService *chat = _dialog->chatService();
    const auto conversation = _dialog->names().conversation;
    if (!chat || !TaskDraft::allowedIn(conversation)) {
        co_return;
    }
    // Fills in the dialog's title and later stands in for the new task's title if that comes back
    // empty.
    const QString draftTitle = TaskDraft::titleFromMessageText(message.textContent());
    try {
        const auto choices = co_await TaskAssigneeChoices::load(chat, _dialog->names().selfUin, conversation);
        // The dialog made next is a child of the menu and its answer is used with the page, so
        // both must still exist after the load.
        if (!self || !dialog) {
            co_return;
        }
        // Leaving the task open for anyone to claim is allowed only in a group. The message's
        // sender is proposed as the assignee, whereas _takeTask() assigns the user.
        auto *compose = new TaskComposeDialogViewModel(
            TaskComposeOptions{.openToClaimAllowed = conversation->type() == LocalConversation::typeGroup,
                               .choices = choices,
                               .confirmLabel = ComposerTexts::create(),
                               .dialogTitle = ComposerTexts::createTask(),
                               .initialTitle = draftTitle,
                               .initialDescription = message.textContent().value_or(QString()).trimmed(),
                               .initialAssignee = TaskDraft::parseUin(message.senderUin())},
            this);
        auto answer = awaitDialogResult(compose);
        Q_EMIT taskDialogRequested(compose);
        const auto result = co_await std::move(answer);
        if (!self || !dialog || !result) {
            co_return;
        }
        CreateTaskOptions options;
        options.assigneeUin = result->assigneeUin;
        options.parentConversationId = dialog->conversationId();
        options.title = result->title;
        options.description = result->description;
        options.dueAt = result->dueAt;
        // Ties the task to the message it came from.
        options.sourceMessageId = message.messageId();
        const auto task = co_await chat->createTask(options);
        // Only the page is checked, because the steps that follow don't use the menu and can
        // finish without it.
        if (!dialog) {
            co_return;
        }
        dialog->refreshTaskSummary();
        if (task) {
            const QString title = task->title().value_or(QString());
            // Leads the user straight to the new task's own conversation, with the current page's
            // chat object passed along.
            AppNavigator::instance().open(QStringLiteral("DialogScreen"),
                                          {{QStringLiteral("chat"), dialog->property("chat")},
                                           {QStringLiteral("conversationId"), task->conversationId()},
                                           {QStringLiteral("title"), title.isEmpty() ? draftTitle : title},
                                           {QStringLiteral("selfUin"), dialog->names().selfUin}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
    }
}

QCoro::Task<> MessageActionMenu::_transcribe(LocalMessage message)
{
    QPointer self(this);
    ChatService *chat = _dialog->chatService();
    if (!chat) {
        co_return;
    }
    // Shown before the wait, so the user sees that the request was taken while the transcription
    // runs.
    Q_EMIT notice(ComposerTexts::transcriptionStarted());
    std::optional<QString> failure;
    try {
        co_await chat->transcribeMessageMedia(message);
    } catch (...) {
        // The error text is carried out of the handler so that one check of the menu below covers
        // both success and failure.
        failure = describeException(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        Q_EMIT self->notice(ComposerTexts::transcriptionReady());
        co_return;
    }
    Q_EMIT self->notice(DialogErrorText::transcriptFailureText(*failure));
}

QCoro::Task<> MessageActionMenu::_togglePin(LocalMessage message)
{
    QPointer self(this);
    ChatService *chat = _dialog->chatService();
    if (!chat) {
        co_return;
    }
    const qint64 conversationId = _dialog->conversationId();
    // Read from the service at the moment of the action and kept, because after the wait the state
    // has flipped and the notice must name what was done: a message that was pinned gives the
    // "unpinned" text.
    const bool pinned = chat->isMessagePinned(conversationId, message.messageId());
    if (pinned) {
        co_await chat->unpinMessage(conversationId, message.messageId());
    } else {
        co_await chat->pinMessage(conversationId, message.messageId());
    }
    if (self) {
        Q_EMIT self->notice(pinned ? ConversationTexts::messageUnpinned() : ConversationTexts::messagePinned());
    }
}

QCoro::Task<> MessageActionMenu::_react(LocalMessage message, QString emoji)
{
    QPointer self(this);
    ChatService *chat = _dialog->chatService();
    if (!chat) {
        co_return;
    }
    // Success shows no notice; only a failure is reported.
    try {
        co_await chat->toggleReaction(_dialog->conversationId(), emoji, message.messageId());
    } catch (...) {
        if (self) {
            Q_EMIT self->notice(DialogErrorText::describe(std::current_exception()));
        }
    }
}

// The direct way to react, without the overlay. It toggles through the same coroutine as a
// reaction picked there.
void MessageActionMenu::react(qint64 messageId, const QString &emoji)
{
    const auto message = _dialog ? _dialog->window().resolve(messageId) : std::nullopt;
    if (message) {
        startDetached(_react(*message, emoji), QStringLiteral("conversation.reaction"));
    }
}

void MessageActionMenu::_askDelete(const LocalMessage &message)
{
    if (!_dialog->chatService()) {
        return;
    }
    // Nothing is deleted here. The signal carries the texts of the question and whether deleting
    // for everyone may be offered, and deleteMessage() does the work once called with a scope.
    const bool forEveryone = canDeleteForEveryone(message, _dialog->names().selfUin, _dialog->names().conversation,
                                                  _dialog->memberRole());
    Q_EMIT deleteRequested(message.messageId(), ComposerTexts::deleteTitle(), ComposerTexts::deleteQuestion(),
                           ComposerTexts::cancel(), ComposerTexts::deleteForMe(), ComposerTexts::deleteForEveryone(),
                           forEveryone);
}

void MessageActionMenu::deleteMessage(qint64 messageId, int scope)
{
    ChatService *chat = _dialog ? _dialog->chatService() : nullptr;
    // Only scopes 0 and 1 are accepted, and the value goes to the service unchanged.
    if (!chat || (scope != 0 && scope != 1)) {
        return;
    }
    QPointer self(this);
    // The lambda captures nothing on purpose. It is a temporary that is gone after this statement,
    // and captures would go with it, while parameters are copied into the coroutine and last as
    // long as it runs.
    startDetached(
        [](QPointer<MessageActionMenu> menu, ChatService *service, qint64 conversationId, qint64 id, int scope) -> QCoro::Task<> {
            try {
                QList<qint64> ids{id};
                co_await service->deleteMessages(conversationId, std::move(ids), scope);
                // Played only after the deletion succeeded, and without the menu, so it is heard
                // even if the page has closed meanwhile.
                startDetached(SoundService::instance().playTrash(), trashSoundTask);
            } catch (...) {
                if (menu) {
                    Q_EMIT menu->notice(DialogErrorText::describe(std::current_exception()));
                }
            }
        }(self, chat, _dialog->conversationId(), messageId, scope),
        QStringLiteral("conversation.delete"));
}
