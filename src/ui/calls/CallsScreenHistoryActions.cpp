// The calls screen's actions on its history: redial, the actions menu, call privacy, the private
// note, deletion and the live rooms.
#include "ui/calls/CallsScreenViewModel.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "ui/calls/CallHistoryActionText.h"
#include "ui/home/CallErrorText.h"
#include "ui/shell/AppNavigator.h"
#include "ui/widgets/PendingDialogResult.h"

namespace {

// Shared by the deletion of a note and of a history entry.
const QString trashSoundTask = QStringLiteral("calls.trashSound");

} // namespace

// Finds a history entry by call id. It returns a copy, because the actions go on using the entry
// across waits during which a reload may replace _input.history. An id that has left the list
// gives nullopt, and the callers then start nothing.
std::optional<LocalCallHistoryEntry> CallsScreenViewModel::_entry(const QString &callId) const
{
    for (const LocalCallHistoryEntry &entry : _input.history) {
        if (entry.callId() == callId) {
            return entry;
        }
    }
    return std::nullopt;
}

// The same lookup for live rooms, also by copy: a room can vanish from the list while its row is
// being pressed.
std::optional<ActiveGroupVoiceRoom> CallsScreenViewModel::_room(const QString &roomId) const
{
    for (const ActiveGroupVoiceRoom &room : _input.rooms) {
        if (room.roomId == roomId) {
            return room;
        }
    }
    return std::nullopt;
}

// Asks a yes or no question through a dialog that the view shows on confirmRequested. The result
// is true when the user agreed, this screen still exists and the same chat handle is still bound.
// A dialog closed without an answer counts as no.
QCoro::Task<bool> CallsScreenViewModel::_confirm(CallConfirmDialogViewModel::Texts texts)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    auto *dialog = new CallConfirmDialogViewModel(std::move(texts), this);
    // Set up before the signal goes out, so that the wait is there even if a slot answers at once.
    auto answer = awaitDialogResult(dialog);
    Q_EMIT confirmRequested(dialog);
    const std::optional<bool> result = co_await std::move(answer);
    if (self) {
        // The dialog is a child of this screen. If the screen is gone, the dialog went with it and
        // the pointer must not be touched.
        dialog->deleteLater();
    }
    // self is tested first because _chat is its member. The handle needs its own test: two cleared
    // pointers compare equal too.
    co_return self && _chat == handle && handle && result.value_or(false);
}

void CallsScreenViewModel::redial(const QString &callId)
{
    const auto entry = _entry(callId);
    if (!_chat || _busy || !entry) {
        return;
    }
    // A finished call may still be held as the session for its summary; it doesn't stand in the
    // way of a redial.
    if (_session && !isFinishedCallState(_session->state)) {
        Q_EMIT notice(CallErrorText::alreadyInCall());
        return;
    }
    startDetached(_redial(*entry), QStringLiteral("calls.redial"));
}

QCoro::Task<> CallsScreenViewModel::_redial(LocalCallHistoryEntry entry)
{
    QPointer self(this);
    // A named value: g++ 12 destroys a braced temporary inside co_await twice.
    CallConfirmDialogViewModel::Texts question{CallHistoryActionText::redialTitle(),
                                               CallHistoryActionText::redialQuestion(entry.peerTitle()),
                                               CallHistoryActionText::cancel(),
                                               CallHistoryActionText::redialConfirm(entry.mediaType())};
    const bool yes = co_await _confirm(std::move(question));
    // _busy is read again because another action may have begun while the question was open. A yes
    // also means that the chat handle is alive, which _startFromHistory() needs.
    if (yes && self && !_busy) {
        co_await _startFromHistory(entry.conversationId(), entry.mediaType());
    }
}

// Starts a call or a remote desktop session and holds the screen busy meanwhile. It needs a live
// _chat and doesn't test _busy, since runHistoryAction() sets that flag before coming here.
// Callers have to make that test themselves.
QCoro::Task<> CallsScreenViewModel::_startFromHistory(qint64 conversationId, int mediaType)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    // This reference keeps the service alive through the wait, even if the handle goes.
    const auto chat = handle->chat();
    _busy = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        // Remote desktop has its own way to start. Of the rest, video is passed on as video and
        // any other number becomes a voice call.
        if (mediaType == int(CallMediaType::remoteDesktop)) {
            co_await chat->startRemoteDesktop(conversationId);
        } else {
            co_await chat->startCall(conversationId, mediaType == int(CallMediaType::video) ? CallMediaType::video
                                                                                          : CallMediaType::voice);
        }
    } catch (...) {
        // Held back so that success and failure both clear the busy flag before a notice appears.
        failure = std::current_exception();
    }
    // After a change of chat, _bind() has already cleared _busy, and the flag may by now belong to
    // an action of the new chat. It is therefore left alone.
    if (!self || _chat != handle) {
        co_return;
    }
    _busy = false;
    Q_EMIT changed();
    if (failure) {
        Q_EMIT notice(CallErrorText::describe(failure));
    }
}

void CallsScreenViewModel::showHistoryActions(const QString &callId)
{
    const auto entry = _entry(callId);
    if (!_chat || !entry) {
        return;
    }
    const ContactCallPrivacy privacy = _chat->chat()->contactCallPrivacyForUin(entry->peerUin());
    Q_EMIT actionsRequested(callId, entry->peerTitle(), CallHistoryActionText::menuRows(privacy));
}

// Carries out the chosen row of the actions menu. The numbers are a contract with the order of
// CallHistoryActionText::menuRows(): 1 is the note, 2 and 3 start a call, 4 opens the chat, 5 and
// 6 change call privacy and 7 deletes the entry. Any other number does nothing. A change to the
// menu's order has to be made here too.
void CallsScreenViewModel::runHistoryAction(const QString &callId, int row)
{
    const auto entry = _entry(callId);
    if (!_chat || !entry) {
        return;
    }
    // Read again at the moment of choice, since the setting may have changed while the menu was
    // open.
    const ContactCallPrivacy privacy = _chat->chat()->contactCallPrivacyForUin(entry->peerUin());
    switch (row) {
    case 1:
        startDetached(_editNote(*entry), QStringLiteral("calls.note"));
        break;
    case 2:
    case 3:
        if (!_busy) {
            // Busy before the start runs, so that a second choice finds the screen busy.
            _busy = true;
            Q_EMIT changed();
            startDetached(_startFromHistory(entry->conversationId(), row == 2 ? 1 : 2), QStringLiteral("calls.start"));
        }
        break;
    case 4:
        startDetached(_openChat(*entry), QStringLiteral("calls.openChat"));
        break;
    case 5:
        // Rows 5 and 6 are switches over one setting. From blocked, row 5 leads to allow and row 6
        // to invisible; from invisible, row 5 leads to blocked and row 6 to allow.
        startDetached(_setPrivacy(entry->peerUin(), privacy == ContactCallPrivacy::blocked ? ContactCallPrivacy::allow
                                                                                          : ContactCallPrivacy::blocked),
                      QStringLiteral("calls.privacy"));
        break;
    case 6:
        startDetached(_setPrivacy(entry->peerUin(), privacy == ContactCallPrivacy::invisible
                                                        ? ContactCallPrivacy::allow
                                                        : ContactCallPrivacy::invisible),
                      QStringLiteral("calls.privacy"));
        break;
    case 7:
        deleteHistoryEntry(callId);
        break;
    default:
        break;
    }
}

QCoro::Task<> CallsScreenViewModel::_openChat(LocalCallHistoryEntry entry)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    bool isNumber = false;
    const qint64 uin = entry.peerUin().toLongLong(&isNumber);
    try {
        if (!isNumber) {
            // Thrown inside the try block so that a bad number reaches the user as a notice, the
            // same way as a failed startPm().
            throw std::invalid_argument("The peer's UIN is not a number.");
        }
        const StartPmResult opened = co_await handle->chat()->startPm(uin, StartPmOptions{entry.peerTitle()});
        // The chat may have been switched during the wait; a conversation of the former one must
        // not open then.
        if (self && _chat == handle) {
            AppNavigator::instance().open(QStringLiteral("DialogScreen"),
                                          {{QStringLiteral("chat"), QVariant::fromValue(handle.data())},
                                           {QStringLiteral("conversationId"), opened.conversationId},
                                           {QStringLiteral("selfUin"), handle->uin()}});
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(CallErrorText::describe(std::current_exception()));
        }
    }
}

QCoro::Task<> CallsScreenViewModel::_setPrivacy(QString uin, ContactCallPrivacy privacy)
{
    QPointer self(this);
    const auto chat = _chat->chat();
    co_await chat->setContactCallPrivacy(uin, privacy);
    if (self) {
        Q_EMIT notice(CallHistoryActionText::privacyNotice(privacy));
        // No list has to be fetched: the mark is looked up through _input.privacyOf each time the
        // rows are built.
        _rebuildHistory();
    }
}

// Shows the note dialog for the entry's peer and stores or deletes the note according to the
// answer. The screen may go during any of the waits, so self is tested again after each one before
// a member is used.
QCoro::Task<> CallsScreenViewModel::_editNote(LocalCallHistoryEntry entry)
{
    QPointer self(this);
    const auto chat = _chat->chat();
    const QString uin = entry.peerUin();
    const auto existing = chat->privateContactNoteForUin(uin);
    // nullopt tells the dialog that there is no note yet, which differs from a note with some
    // text.
    auto *dialog = new PrivateContactNoteDialogViewModel(existing ? std::optional(existing->text()) : std::nullopt,
                                                         entry.peerTitle(), this);
    auto answer = awaitDialogResult(dialog);
    Q_EMIT noteDialogRequested(dialog);
    const auto result = co_await std::move(answer);
    if (!self) {
        co_return;
    }
    dialog->deleteLater();
    // Closed without a choice: the note stays as it was.
    if (!result) {
        co_return;
    }
    if (result->action == PrivateContactNoteDialogAction::remove) {
        co_await chat->deletePrivateContactNote(uin);
        // Detached, so the notice doesn't wait for the sound to finish.
        startDetached(SoundService::instance().playTrash(), trashSoundTask);
        if (self) {
            Q_EMIT notice(CallHistoryActionText::noteDeleted());
        }
    } else if (const QString text = result->text.value_or(QString()).trimmed(); !text.isEmpty()) {
        co_await chat->setPrivateContactNote(uin, text);
        if (self) {
            Q_EMIT notice(CallHistoryActionText::noteSaved());
        }
    }
    if (self) {
        // Refreshes the row's note flag, which is looked up while the rows are built.
        _rebuildHistory();
    }
}

// Deletes an entry after a question and reports back through deleteAnswered, with true once the
// entry is deleted and false when the user declined, the entry was not found or the deletion
// failed. The signal is left out if the screen goes before the end.
void CallsScreenViewModel::deleteHistoryEntry(const QString &callId)
{
    const auto entry = _entry(callId);
    if (!_chat || !entry) {
        // Answered at once, so that a row waiting for the outcome isn't left hanging.
        Q_EMIT deleteAnswered(callId, false);
        return;
    }
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<CallsScreenViewModel> self, LocalCallHistoryEntry entry) -> QCoro::Task<> {
            // Copied first, because the entry is moved into _delete() below.
            const QString callId = entry.callId();
            bool deleted = false;
            try {
                deleted = co_await self->_delete(std::move(entry));
            } catch (...) {
                if (self) {
                    Q_EMIT self->deleteAnswered(callId, false);
                }
                // Passed on after the answer, so that the detached task still ends with the
                // failure.
                throw;
            }
            if (self) {
                Q_EMIT self->deleteAnswered(callId, deleted);
            }
        }(this, *entry),
        QStringLiteral("calls.delete"));
}

QCoro::Task<bool> CallsScreenViewModel::_delete(LocalCallHistoryEntry entry)
{
    QPointer self(this);
    const auto chat = _chat->chat();
    CallConfirmDialogViewModel::Texts question{CallHistoryActionText::deleteTitle(),
                                               CallHistoryActionText::deleteQuestion(entry.peerTitle()),
                                               CallHistoryActionText::cancel(), CallHistoryActionText::deleteTitle(), true};
    const bool yes = co_await _confirm(std::move(question));
    if (!yes) {
        co_return false;
    }
    // Works on the local service reference, so a confirmed deletion runs to its end even if the
    // screen closes meanwhile.
    co_await chat->deleteCallHistoryEntry(entry.callId());
    startDetached(SoundService::instance().playTrash(), trashSoundTask);
    if (self) {
        Q_EMIT notice(CallHistoryActionText::entryDeleted());
    }
    co_return true;
}

void CallsScreenViewModel::openRoom(const QString &roomId)
{
    // Looked up by id at the time of the press: a room that has ended opens nothing.
    const auto room = _room(roomId);
    if (_chat && room) {
        AppNavigator::instance().open(QStringLiteral("GroupCallRoomScreen"),
                                      {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())},
                                       {QStringLiteral("conversationId"), room->conversationId},
                                       {QStringLiteral("selfUin"), _chat->uin()}});
    }
}

void CallsScreenViewModel::joinRoom(const QString &roomId)
{
    const auto room = _room(roomId);
    if (_chat && room) {
        startDetached(_joinRoom(*room), QStringLiteral("calls.joinRoom"));
    }
}

QCoro::Task<> CallsScreenViewModel::_joinRoom(ActiveGroupVoiceRoom room)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    try {
        co_await handle->chat()->joinGroupVoiceRoom(room.roomId);
        if (self && _chat == handle) {
            // openRoom() searches the list again. If the room has left it during the join, no
            // screen opens.
            openRoom(room.roomId);
        }
    } catch (...) {
        if (self) {
            Q_EMIT notice(CallErrorText::describe(std::current_exception()));
        }
    }
}
