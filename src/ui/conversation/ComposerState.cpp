/*
 * Holds what the message field is doing (plain text, reply, edit or task draft) and carries out
 * its sends. Typing enters through edited(), which updates the draft mode and the typing
 * announcement; send() then picks the text, edit or task coroutine, while files, pastes, drops and
 * voice notes meet in _trySendAttachment(). The _sending flag, raised before a service call and
 * lowered after it, keeps these sends from overlapping. Coroutines check a QPointer to the
 * composer after a wait, since the page can close meanwhile. The view follows through changed()
 * and textReplaced().
 */
#include "ui/conversation/ComposerState.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "remote/DesktopClipboardService.h"
#include "remote/TextClipboard.h"
#include "settings/StoragePaths.h"
#include "ui/conversation/ComposerTexts.h"
#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/DialogTextHelpers.h"
#include "ui/conversation/PostingRights.h"
#include "ui/conversation/TaskAssigneeChoices.h"
#include "ui/conversation/TaskDraft.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/widgets/PendingDialogResult.h"
#include "ui/widgets/TaskDeadlinePicker.h"

#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Typing goes on being announced this often while the user keeps editing…
constexpr auto keepAliveInterval = 3s;
// …and stops being announced this long after the last edit.
constexpr auto idleLimit = 5s;

// Detached, so that a send does not wait for the sound to end.
void playSend() { startDetached(SoundService::instance().playSend(), QStringLiteral("composer.sound")); }

} // namespace

ComposerState::ComposerState(QObject *parent)
    : QObject(parent)
    , _textClipboard(std::make_shared<QtTextClipboard>())
{
    // The labels are translated when read, so a language change is passed on as changed() to have
    // them read again.
    _languageConnection = connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &ComposerState::changed);
}

ComposerState::~ComposerState()
{
    // Tells the other side that typing ended while the dialog may still be reachable, then deletes
    // a voice note kept for a retry, which nobody could ask for any more.
    _stopTyping();
    _forgetUnsentVoice();
}

void ComposerState::setDialog(DialogScreenViewModel *dialog)
{
    if (_dialog == dialog) {
        return;
    }
    disconnect(_dialogConnection);
    _dialog = dialog;
    if (_dialog) {
        _dialogConnection = connect(_dialog, &DialogScreenViewModel::changed, this, [this] {
            // Whether a task draft is allowed depends on the conversation, which can change after
            // the text was typed, so the mode is worked out again before the view hears of it.
            _syncTaskDraft();
            Q_EMIT changed();
        });
    }
    Q_EMIT changed();
}

void ComposerState::setClipboards(std::shared_ptr<TextClipboard> text, std::shared_ptr<DesktopClipboardService> image)
{
    // A null text clipboard makes text pastes do nothing; a null image clipboard falls back to the
    // shared desktop service when an image is read.
    _textClipboard = std::move(text);
    _imageClipboard = std::move(image);
}

ChatService *ComposerState::_chat() const { return _dialog ? _dialog->chatService() : nullptr; }

qint64 ComposerState::_conversationId() const { return _dialog ? _dialog->conversationId() : 0; }

QString ComposerState::_selfUin() const { return _dialog ? _dialog->property("selfUin").toString() : QString(); }

std::optional<LocalConversation> ComposerState::_conversation() const
{
    return _dialog ? _dialog->names().conversation : std::nullopt;
}

bool ComposerState::_mayPost() const
{
    // Both conditions have to hold. send() and _trySendAttachment() check this themselves, so a
    // send is refused even if the view still offers the field.
    const auto conversation = _conversation();
    return PostingRights::group(conversation)
           && PostingRights::channelSend(conversation, _dialog ? _dialog->memberRole() : std::nullopt);
}

QString ComposerState::readOnlyText() const
{
    const auto conversation = _conversation();
    // The group restriction is tested first and decides the text when both apply. An empty result
    // means that there is no reason to replace the field with a message.
    if (!PostingRights::group(conversation)) {
        return ConversationTexts::postingRestricted();
    }
    if (!PostingRights::channelShown(conversation, _dialog ? _dialog->memberRole() : std::nullopt)) {
        return ComposerTexts::channelReadOnly();
    }
    return {};
}

QString ComposerState::hint() const
{
    if (_editTarget) {
        return ComposerTexts::editHint();
    }
    return _taskMode ? ComposerTexts::taskHint() : ComposerTexts::messageHint();
}

QString ComposerState::bannerHeading() const
{
    return _editTarget ? ComposerTexts::edit() : _replyTarget ? ComposerTexts::replyingTo() : QString();
}

QString ComposerState::bannerSender() const
{
    // An edit takes precedence over a reply here, as it does in the heading, the snippet and
    // openBannerTarget(), so the banner's parts describe the same message.
    const auto &target = _editTarget ? _editTarget : _replyTarget;
    return target && _dialog ? DialogTextHelpers::displayNameForMessage(_dialog->names(), *target) : QString();
}

QString ComposerState::bannerSnippet() const
{
    const auto &target = _editTarget ? _editTarget : _replyTarget;
    return target ? DialogTextHelpers::messageSnippet(*target) : QString();
}

QString ComposerState::assigneeLabel() const
{
    if (!_dialog) {
        return ConversationTexts::openToClaim();
    }
    return DialogTextHelpers::taskParticipantLabel(
        _dialog->names(), _draftAssignee ? std::optional<QString>(QString::number(*_draftAssignee)) : std::nullopt);
}

QString ComposerState::deadlineLabel() const
{
    return _draftDeadline ? DialogTextHelpers::formatTaskDueDateTime(*_draftDeadline) : ConversationTexts::noDeadline();
}

QVariantMap ComposerState::texts() const
{
    return {{QStringLiteral("taskDraft"), ComposerTexts::taskDraft()},
            {QStringLiteral("taskDraftLine"), ComposerTexts::taskDraftLine()},
            {QStringLiteral("clear"), ComposerTexts::clear()},
            {QStringLiteral("paste"), ComposerTexts::pasteFromClipboard()},
            {QStringLiteral("media"), ComposerTexts::media()},
            {QStringLiteral("sendAsFile"), ComposerTexts::sendAsFile()},
            {QStringLiteral("ok"), ComposerTexts::ok()},
            {QStringLiteral("cancel"), ComposerTexts::cancel()}};
}

void ComposerState::_replaceText(const QString &text)
{
    // _text is set before the signal, so when the field reports the same text back through
    // edited(), that call returns early. The second argument puts the cursor at the end.
    _text = text;
    Q_EMIT textReplaced(text, int(text.size()));
}

void ComposerState::edited(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    _syncTaskDraft();
    _typingAfterEdit();
    Q_EMIT changed();
}

// ---- task draft ----

void ComposerState::_syncTaskDraft()
{
    // Text being edited belongs to an existing message and does not become a task, whatever it
    // looks like.
    if (_editTarget) {
        if (_taskMode) {
            _resetTaskDraft();
        }
        return;
    }
    const bool mode = TaskDraft::allowedIn(_conversation()) && TaskDraft::isTaskText(_text);
    // While the mode stays the same, the chosen assignee and deadline survive further typing. They
    // are set up or cleared only when the text starts or stops being a task.
    if (mode == _taskMode) {
        return;
    }
    _taskMode = mode;
    _draftAssignee = mode ? TaskDraft::defaultAssignee(_conversation(), _selfUin()) : std::nullopt;
    _draftDeadline.reset();
}

void ComposerState::_resetTaskDraft()
{
    _taskMode = false;
    _draftAssignee.reset();
    _draftDeadline.reset();
}

void ComposerState::closeTaskDraft()
{
    // Clearing the text comes with closing the draft: left in place, it would turn the task mode
    // on again at the next sync.
    _replaceText(QString());
    _resetTaskDraft();
    _stopTyping();
    Q_EMIT changed();
}

void ComposerState::setDraftAssignee(std::optional<qint64> uin)
{
    _draftAssignee = uin;
    Q_EMIT changed();
}

void ComposerState::setDraftDeadline(std::optional<QDateTime> deadline)
{
    _draftDeadline = std::move(deadline);
    Q_EMIT changed();
}

void ComposerState::chooseAssignee() { startDetached(_chooseAssignee(), QStringLiteral("composer.assignee")); }

QCoro::Task<> ComposerState::_chooseAssignee()
{
    QPointer self(this);
    const auto conversation = _conversation();
    QList<TaskAssigneeChoice> choices;
    try {
        choices = co_await TaskAssigneeChoices::load(_chat(), _selfUin(), conversation);
    } catch (...) {
        // Without the list of choices no dialog opens, and the draft stays as it was.
        co_return;
    }
    if (!self) {
        co_return;
    }
    const TaskDraft::Title title = TaskDraft::titleFromComposerText(_text);
    // A title that assigns the task to the user overrides the assignee chosen earlier, before the
    // dialog takes its initial values.
    if (title.assignToSelf) {
        setDraftAssignee(TaskDraft::parseUin(_selfUin()));
    }
    auto *dialog = new TaskComposeDialogViewModel(
        TaskComposeOptions{.openToClaimAllowed = conversation && conversation->type() == LocalConversation::typeGroup,
                           .choices = choices,
                           .confirmLabel = ComposerTexts::ok(),
                           .dialogTitle = ComposerTexts::createTask(),
                           .initialTitle = title.title,
                           .initialAssignee = _draftAssignee,
                           .initialDueAt = _draftDeadline},
        this);
    // The wait is set up before the dialog is announced, so it is in place by the time an answer
    // can come.
    auto answer = awaitDialogResult(dialog);
    Q_EMIT taskDialogRequested(dialog);
    const auto result = co_await std::move(answer);
    // A dialog dismissed without a result leaves the draft untouched. A result replaces both
    // fields, so an empty deadline in it removes the old one.
    if (self && result) {
        self->_draftAssignee = result->assigneeUin;
        self->_draftDeadline = result->dueAt;
        Q_EMIT self->changed();
    }
}

QVariantMap ComposerState::deadlinePicker() const
{
    // Built anew from the current time and the draft's deadline on each call, so the offered dates
    // do not go stale while the page stays open.
    const TaskDeadlinePicker picker(Clock::instance().now(), _draftDeadline);
    return {{QStringLiteral("firstDate"), picker.firstDate()}, {QStringLiteral("lastDate"), picker.lastDate()},
            {QStringLiteral("startDate"), picker.startDate()}, {QStringLiteral("hour"), picker.startTime().hour()},
            {QStringLiteral("minute"), picker.startTime().minute()}};
}

void ComposerState::pickDeadline(QDate date, int hour, int minute)
{
    if (date.isValid()) {
        setDraftDeadline(TaskDeadlinePicker::resolve(date, QTime(hour, minute)));
    }
}

void ComposerState::pickDeadlineWithoutTime(QDate date)
{
    if (date.isValid()) {
        // Passing no time leaves the time of day to TaskDeadlinePicker::resolve().
        setDraftDeadline(TaskDeadlinePicker::resolve(date, std::nullopt));
    }
}

// ---- typing ----

// Typing is announced while the user edits: at the first edit, then every few seconds as long as
// edits keep coming; a pause, a blank field, a lost focus or an inactive window end it.
void ComposerState::_typingAfterEdit()
{
    ChatService *chat = _chat();
    if (!chat) {
        return;
    }
    if (!hasText()) {
        _stopTyping();
        return;
    }
    // Only the first edit of a run sends a start; later ones just renew the idle timer below. With
    // edits at 0 s and 2 s, starts go out at about 0, 3 and 6 s, and the stop follows at about 7
    // s.
    if (!_typing) {
        _typing = true;
        chat->sendTypingStart(_conversationId());
        _armKeepAlive();
    }
    QPointer self(this);
    // Storing the new timer replaces the previous one, which restarts the idle period at each
    // edit. The queued call leaves the clock's callback before touching the timers, as
    // _stopTyping() drops the very timer that fired.
    _idleTimer = Clock::instance().schedule(idleLimit, [self] {
        if (self) {
            QMetaObject::invokeMethod(self, &ComposerState::_stopTyping, Qt::QueuedConnection);
        }
    });
}

void ComposerState::_armKeepAlive()
{
    QPointer self(this);
    // Fires once; _keepAlive() arms the next round, so the chain ends by itself when typing has
    // stopped.
    _keepAliveTimer = Clock::instance().schedule(keepAliveInterval, [self] {
        if (self) {
            QMetaObject::invokeMethod(self, &ComposerState::_keepAlive, Qt::QueuedConnection);
        }
    });
}

void ComposerState::_keepAlive()
{
    ChatService *chat = _chat();
    // A queued call can still arrive after _stopTyping() has run, and must not announce typing
    // again.
    if (!_typing || !chat) {
        return;
    }
    chat->sendTypingStart(_conversationId());
    _armKeepAlive();
}

void ComposerState::_stopTyping()
{
    // Both timers go even when nothing was announced. The stop message is sent once per announced
    // run, because _typing is cleared before it.
    _keepAliveTimer.reset();
    _idleTimer.reset();
    if (!_typing) {
        return;
    }
    _typing = false;
    if (ChatService *chat = _chat()) {
        chat->sendTypingStop(_conversationId());
    }
}

void ComposerState::typingPaused() { _stopTyping(); }

// ---- keys ----

bool ComposerState::handleKey(int key, int modifiers, int selectionStart, int selectionEnd)
{
    // Claims the paste shortcut so that the field does not insert the text itself; _paste() has to
    // look for an image first.
    if (key == Qt::Key_V && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        startDetached(_paste(selectionStart, selectionEnd), QStringLiteral("composer.paste"));
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Shift+Enter is left to the field, which can add a line break.
        if (modifiers & Qt::ShiftModifier) {
            return false;
        }
        if (hasText() && !_sending) {
            send();
        }
        // Enter counts as handled even when there is nothing to send or a send is running, so it
        // does not leave a stray line break.
        return true;
    }
    return false;
}

// ---- reply and edit ----

void ComposerState::startReply(const LocalMessage &message)
{
    // A reply and an edit exclude each other. The text in the field stays, unlike in startEdit(),
    // which replaces it.
    _editTarget.reset();
    _replyTarget = message;
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

void ComposerState::startEdit(const LocalMessage &message)
{
    const QString text = message.textContent().value_or(QString()).trimmed();
    // A message without text, such as an image with no caption, offers nothing to edit, so the
    // current state is kept.
    if (text.isEmpty()) {
        return;
    }
    _resetTaskDraft();
    _replyTarget.reset();
    _editTarget = message;
    _replaceText(text);
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

void ComposerState::clearReply()
{
    if (_replyTarget) {
        _replyTarget.reset();
        Q_EMIT changed();
    }
}

void ComposerState::clearEdit()
{
    // The field holds the edited message's text, so it is emptied together with the target;
    // otherwise that text could go out as a new message.
    _editTarget.reset();
    _replaceText(QString());
    _stopTyping();
    Q_EMIT changed();
}

void ComposerState::openBannerTarget()
{
    const auto &target = _editTarget ? _editTarget : _replyTarget;
    if (target && _dialog) {
        _dialog->openReplyTarget(target->messageId());
    }
}

void ComposerState::_reveal()
{
    if (_dialog) {
        _dialog->jumpToLatest();
    }
    // On a desktop the next message is typed at once: the field keeps the keyboard.
    Q_EMIT focusRequested();
    playSend();
}

// ---- sending ----

void ComposerState::send()
{
    QString outgoing = _text.trimmed();
    if (_taskMode) {
        // The title parser separates the task's title from the rest of the composer text, and only
        // the title is sent. The assignee is compared first to avoid a changed() signal that
        // changes nothing.
        const TaskDraft::Title title = TaskDraft::titleFromComposerText(_text);
        if (title.assignToSelf) {
            const auto self = TaskDraft::parseUin(_selfUin());
            if (_draftAssignee != self) {
                setDraftAssignee(self);
            }
        }
        outgoing = title.title;
    }
    // The single gate for all three kinds of send. The title is already extracted here, so a task
    // without a title stops as well.
    if (outgoing.isEmpty() || _sending || !_chat() || !_mayPost()) {
        return;
    }
    if (_taskMode) {
        startDetached(_sendTask(outgoing), QStringLiteral("composer.task"));
    } else if (!_editTarget) {
        startDetached(_sendText(outgoing), QStringLiteral("composer.send"));
    } else if (outgoing == _editTarget->textContent().value_or(QString()).trimmed()) {
        // An edit that differs at most in surrounding spaces closes without a service call.
        clearEdit();
    } else {
        startDetached(_sendEdit(*_editTarget, outgoing), QStringLiteral("composer.edit"));
    }
}

QCoro::Task<> ComposerState::_sendText(QString text)
{
    QPointer self(this);
    ChatService *chat = _chat();
    const qint64 conversationId = _conversationId();
    // Copied before the state is cleared, for the call below and for putting the reply back after
    // a failure.
    const auto replyTarget = _replyTarget;
    _sending = true;
    // The field empties at once, before the service answers, so the user can go on typing the next
    // message during the wait.
    _replaceText(QString());
    _replyTarget.reset();
    _stopTyping();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await chat->sendMessage(conversationId, text, replyTarget ? std::optional(replyTarget->messageId()) : std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    self->_sending = false;
    if (failure) {
        // The typed text is not lost: it comes back unless the user has started another.
        if (self->_text.isEmpty()) {
            self->_replaceText(text);
            // The old reply returns only if the user has not begun another reply or an edit
            // meanwhile.
            if (!self->_editTarget && !self->_replyTarget) {
                self->_replyTarget = replyTarget;
            }
            // The restored text did not come through edited(), so the draft mode has to be worked
            // out here.
            self->_syncTaskDraft();
        }
        Q_EMIT self->notice(DialogErrorText::describe(failure));
    } else {
        self->_reveal();
    }
    Q_EMIT self->changed();
}

QCoro::Task<> ComposerState::_sendEdit(LocalMessage target, QString text)
{
    // The target is held by value in the coroutine, as _editTarget can change during the wait.
    // _editTarget itself stays set, so after a failure the restored text is still an edit of that
    // message.
    QPointer self(this);
    ChatService *chat = _chat();
    _sending = true;
    _replaceText(QString());
    _stopTyping();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await chat->editMessage(_conversationId(), target.messageId(), text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    self->_sending = false;
    if (failure) {
        self->_replaceText(text);
        Q_EMIT self->notice(DialogErrorText::describe(failure));
    } else if (self->_editTarget && self->_editTarget->messageId() == target.messageId()) {
        // Ends the edit only if it is still the one that was sent; an edit of another message
        // begun during the wait is left alone.
        self->_editTarget.reset();
    }
    Q_EMIT self->changed();
}

QCoro::Task<> ComposerState::_sendTask(QString title)
{
    QPointer self(this);
    ChatService *chat = _chat();
    const auto conversation = _conversation();
    // Checked again here because the draft mode reflects the conversation as it was at the last
    // sync.
    if (!TaskDraft::allowedIn(conversation)) {
        co_return;
    }
    // Unlike _sendText(), the text and draft stay in place during the call and are cleared on
    // success, so a failure needs no restoring.
    _sending = true;
    _stopTyping();
    Q_EMIT changed();
    CreateTaskOptions options;
    options.parentConversationId = _conversationId();
    options.title = title;
    // The draft's values are copied into the options before the wait, so later changes to the
    // draft do not reach this task.
    options.assigneeUin = _draftAssignee;
    options.dueAt = _draftDeadline;
    std::exception_ptr failure;
    try {
        co_await chat->createTask(options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    self->_sending = false;
    if (failure) {
        Q_EMIT self->notice(DialogErrorText::describe(failure));
    } else {
        self->_replaceText(QString());
        self->_resetTaskDraft();
        if (self->_dialog) {
            self->_dialog->refreshTaskSummary();
        }
    }
    Q_EMIT self->changed();
}

// ---- attachments ----

QCoro::Task<bool> ComposerState::sendAttachment(QString file, AttachmentKind kind)
{
    QPointer self(this);
    const AttachmentOutcome outcome = co_await _trySendAttachment(std::move(file), kind);
    // Turns a failure into a notice. A send refused by the checks carries no failure text, so it
    // returns without a word to the user.
    if (self && outcome.failure) {
        Q_EMIT self->notice(*outcome.failure);
    }
    co_return outcome.taken;
}

QCoro::Task<ComposerState::AttachmentOutcome> ComposerState::_trySendAttachment(QString file, AttachmentKind kind)
{
    // Attachments cannot join an edit, and a second send has to wait for the first. These checks
    // come before any state changes, so a refusal leaves the text and the reply alone.
    if (_editTarget || _sending || !_chat() || !_mayPost()) {
        co_return AttachmentOutcome{};
    }
    QPointer self(this);
    ChatService *chat = _chat();
    const qint64 conversationId = _conversationId();
    const auto replyTo = _replyTarget ? std::optional(_replyTarget->messageId()) : std::nullopt;
    _sending = true;
    std::optional<QString> caption;
    // Typed text travels with an image as its caption. For the other kinds it stays in the field
    // as an unsent message.
    if (kind == AttachmentKind::image) {
        const QString trimmed = _text.trimmed();
        if (!trimmed.isEmpty()) {
            caption = trimmed;
            _replaceText(QString());
            _syncTaskDraft();
        }
    }
    _replyTarget.reset();
    _stopTyping();
    Q_EMIT changed();
    std::exception_ptr failure;
    // Shared between this coroutine and the callback handed to the service, so the flag stays
    // valid whichever of them ends first.
    const auto staged = std::make_shared<bool>(false);
    try {
        // Started into a local, then awaited: g++ 12 destroys a lambda made inside the co_await
        // expression twice.
        std::function<void()> markStaged = [staged] { *staged = true; };
        auto sending = AttachmentSender::send(*chat, conversationId, file, kind, caption, replyTo, std::move(markStaged));
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The outcome is still reported when the composer is gone, because _sendVoice() needs it
        // to decide what becomes of the recording.
        co_return AttachmentOutcome{.taken = !failure, .staged = *staged};
    }
    self->_sending = false;
    if (!failure) {
        self->_reveal();
    }
    Q_EMIT self->changed();
    if (failure) {
        co_return AttachmentOutcome{.taken = false, .staged = *staged, .failure = DialogErrorText::describe(failure)};
    }
    // A taken attachment leaves the staged flag aside; _sendVoice() treats taken as staged.
    co_return AttachmentOutcome{.taken = true};
}

void ComposerState::_sendInBackground(QString file, AttachmentKind kind)
{
    // The composer, path and kind are parameters rather than captures: parameters are copied into
    // the coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<ComposerState> composer, QString path, AttachmentKind as) -> QCoro::Task<> {
            if (composer) {
                co_await composer->sendAttachment(path, as);
            }
        }(this, std::move(file), kind),
        QStringLiteral("composer.attachment"));
}

void ComposerState::recordVoice()
{
    if (!_sending) {
        startDetached(_recordVoice(), QStringLiteral("composer.voice"));
    }
}

QCoro::Task<> ComposerState::_recordVoice()
{
    QPointer self(this);
    const QString tempRoot = co_await StoragePaths::appTempRootDirectory();
    if (!self) {
        co_return;
    }
    auto *sheet = new VoiceRecorderSheetViewModel(_recorderFactory(), tempRoot, this);
    // The wait is prepared before the sheet is shown and started, so an early end of the recording
    // finds it in place.
    auto answer = awaitDialogResult(sheet);
    Q_EMIT voiceSheetRequested(sheet);
    sheet->start();
    const auto file = co_await std::move(answer);
    // No file means that the sheet closed without a recording to send.
    if (self && file) {
        co_await self->_sendVoice(*file);
    }
}

// The recording goes only once the chat service holds its own staged copy: after a send that went
// through, or one that failed but kept its outbox row. A send refused before that keeps it.
QCoro::Task<> ComposerState::_sendVoice(QString file)
{
    QPointer self(this);
    if (!_chat()) {
        co_return;
    }
    const AttachmentOutcome outcome = co_await _trySendAttachment(file, AttachmentKind::voice);
    const bool staged = outcome.taken || outcome.staged;
    if (staged) {
        QFile::remove(file);
        // A retry sends the file that _unsentVoice names; once it is deleted, the name must go
        // too, or a later retry would look for a missing file.
        if (self && self->_unsentVoice == file) {
            self->_unsentVoice.clear();
        }
    } else if (!self) {
        // With the composer gone nobody can retry, so the refused recording is deleted.
        QFile::remove(file);
    } else {
        // On a repeated refusal the file is already the kept one, and forgetting it here would
        // delete the note that is to be retried.
        if (self->_unsentVoice != file) {
            self->_forgetUnsentVoice();
            self->_unsentVoice = file;
        }
        // A refusal by the composer's own checks has no failure text: the note is kept, but no
        // retry is offered at that moment.
        if (outcome.failure) {
            Q_EMIT self->voiceRetryOffered(*outcome.failure, ComposerTexts::retry());
        }
    }
    // The service holds its copy although the send failed, so the user is told without being
    // offered a retry, which would send the note twice.
    if (self && outcome.failure && staged) {
        Q_EMIT self->notice(*outcome.failure);
    }
}

void ComposerState::retryVoice()
{
    if (!_unsentVoice.isEmpty() && !_sending) {
        startDetached(_sendVoice(_unsentVoice), QStringLiteral("composer.voice"));
    }
}

// Only one refused note waits for "Retry": an older one goes when a newer one takes its place.
void ComposerState::_forgetUnsentVoice()
{
    if (!_unsentVoice.isEmpty()) {
        // The name is cleared in the same step that hands it to the removal, so a second call
        // finds nothing to delete.
        QFile::remove(std::exchange(_unsentVoice, QString()));
    }
}

QCoro::Task<QString> ComposerState::_stageClipboardImage()
{
    QPointer self(this);
    // Held here: the page, and with it its own clipboard service, may close while the host reads.
    const auto held = _imageClipboard;
    DesktopClipboardService &clipboard = held ? *held : DesktopClipboardService::instance();
    const auto png = co_await clipboard.getClipboardImagePng();
    // An empty path stands for "no image"; pasteImage() reports that to the user, while _paste()
    // goes on with text.
    if (!self || !png || png->isEmpty()) {
        co_return QString();
    }
    const QString root = co_await StoragePaths::appDataRootDirectory();
    // A page closed meanwhile would neither send the copy nor remove it.
    if (!self) {
        co_return QString();
    }
    // Milliseconds are scaled to microseconds, so two pastes within one millisecond share a
    // number, and stageClipboardImage() tells them apart by its suffix.
    co_return AttachmentSender::stageClipboardImage(root, *png, Clock::instance().nowMs() * 1000);
}

// The staged copy goes once the chat service has returned: by then it holds its own.
QCoro::Task<> ComposerState::_sendStagedImage(QString file)
{
    // Service failures are turned into a notice inside this call instead of being thrown, so the
    // removal is reached after a failed send too.
    co_await sendAttachment(file, AttachmentKind::image);
    QFile::remove(file);
}

void ComposerState::pasteImage()
{
    QPointer self(this);
    startDetached(
        [](QPointer<ComposerState> composer) -> QCoro::Task<> {
            const QString file = co_await composer->_stageClipboardImage();
            if (!composer) {
                co_return;
            }
            if (file.isEmpty()) {
                Q_EMIT composer->notice(ComposerTexts::imageNotLoaded());
                co_return;
            }
            co_await composer->_sendStagedImage(file);
        }(self),
        QStringLiteral("composer.pasteImage"));
}

QCoro::Task<> ComposerState::_paste(int selectionStart, int selectionEnd)
{
    QPointer self(this);
    // Orders and limits the selection, which may run backwards: in "hello", 4 and 1 give from = 1
    // and to = 4. Pasting "XY" then yields "hXYo" with the cursor at 3. A negative position means
    // no selection, and the text is appended.
    const int from = std::clamp(std::min(selectionStart, selectionEnd), 0, int(_text.size()));
    const int to = std::clamp(std::max(selectionStart, selectionEnd), 0, int(_text.size()));
    const bool validSelection = selectionStart >= 0 && selectionEnd >= 0;
    // An image is looked for only with a plain cursor. Selected text signals a replacement, and
    // during an edit or a running send an image would be refused anyway.
    if (!_editTarget && !_sending && (!validSelection || from == to)) {
        const QString file = co_await _stageClipboardImage();
        if (!self) {
            co_return;
        }
        if (!file.isEmpty()) {
            co_await _sendStagedImage(file);
            co_return;
        }
    }
    const QString pasted = _textClipboard ? _textClipboard->text() : QString();
    if (pasted.isEmpty()) {
        co_return;
    }
    const int start = validSelection ? from : int(_text.size());
    const int end = validSelection ? to : int(_text.size());
    const QString text = _text.left(start) + pasted + _text.mid(end);
    // Written directly instead of through _replaceText(), because the cursor belongs after the
    // pasted part. edited() would ignore the same text, so the draft and typing steps are repeated
    // here.
    _text = text;
    Q_EMIT textReplaced(text, start + int(pasted.size()));
    _syncTaskDraft();
    _typingAfterEdit();
    Q_EMIT changed();
}

void ComposerState::sendPickedFile(const QUrl &file)
{
    const QString path = file.toLocalFile();
    // A URL that is not a local file gives an empty path and is ignored.
    if (!path.isEmpty()) {
        _sendInBackground(path, AttachmentKind::file);
    }
}

void ComposerState::sendPickedMedia(const QUrl &file)
{
    const QString path = file.toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    const auto kind = AttachmentSender::kindForMedia(path);
    // Other types are reported rather than sent as a plain file, in contrast to a drop, where
    // kindForDrop() falls back to one.
    if (!kind) {
        Q_EMIT notice(ConversationTexts::unsupportedVideo());
        return;
    }
    _sendInBackground(path, *kind);
}

void ComposerState::setDropHover(bool hover)
{
    if (_dropHover != hover) {
        _dropHover = hover;
        Q_EMIT changed();
    }
}

void ComposerState::drop(const QList<QUrl> &urls)
{
    const bool selecting = _dialog && _dialog->selectionMode();
    // The hover state is cleared even when the drop is then ignored, or the drop highlight would
    // remain during message selection.
    setDropHover(false);
    if (selecting) {
        return;
    }
    QStringList files;
    for (const QUrl &url : urls) {
        const QString path = (url.isLocalFile() ? url.toLocalFile() : url.toString()).trimmed();
        // Folders and paths that do not exist are left out without a notice; the rest go out in
        // the order dropped.
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            files.append(path);
        }
    }
    startDetached(_sendDropped(files), QStringLiteral("composer.drop"));
}

QCoro::Task<> ComposerState::_sendDropped(QStringList files)
{
    QPointer self(this);
    for (const QString &file : files) {
        if (!self) {
            co_return;
        }
        // Awaited one by one, as a send started while another runs is refused. If "hi" is typed
        // and two images are dropped, the first takes "hi" as its caption and clears the field, so
        // the second goes without one unless more is typed meanwhile.
        co_await self->sendAttachment(file, AttachmentSender::kindForDrop(file));
    }
}
