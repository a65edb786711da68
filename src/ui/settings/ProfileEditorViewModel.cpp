/*
 * Sends the name and username typed in the profile editor to the account's chat service. save()
 * ignores a press while a save runs, then starts saveAsync(), which checks the name, holds _saving
 * up during the request and ends in either a notice or saved().
 */
#include "ui/settings/ProfileEditorViewModel.h"

#include "chat/ChatService.h"
#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "ui/settings/SettingsTexts.h"

ProfileEditorViewModel::ProfileEditorViewModel(QObject *parent) : QObject(parent) {}

void ProfileEditorViewModel::setChat(ChatSessionHandle *chat)
{
    _chat = chat;
    Q_EMIT changed();
}

QString ProfileEditorViewModel::avatarName(const QString &typedName) const
{
    const QString name = typedName.trimmed();
    return name.isEmpty() ? SettingsTexts::uinLabel(_chat ? _chat->uin() : QString()) : name;
}

void ProfileEditorViewModel::save(const QString &displayName, const QString &username)
{
    if (_saving) {
        return;
    }
    startDetached(saveAsync(displayName, username), QStringLiteral("profileEditor.save"));
}

QCoro::Task<> ProfileEditorViewModel::saveAsync(QString displayName, QString username)
{
    const QString name = displayName.trimmed();
    if (name.isEmpty()) {
        // Left blank by mistake, more likely than not: said, and nothing is sent.
        Q_EMIT notice(SettingsTexts::displayNameRequired());
        co_return;
    }
    QPointer self(this);
    // Taken before changed() goes out, so a handler that sets another chat does not redirect this
    // save.
    const QPointer<ChatSessionHandle> handle = _chat;
    _saving = true;
    Q_EMIT changed();
    ProfileChanges changes;
    changes.displayName = name;
    changes.username = username.trimmed();
    // Carried out of the catch block so that a missing account and a failed request end the same
    // way, after the check of self.
    std::exception_ptr failure;
    try {
        if (!handle || !handle->chat()) {
            throw StateError(QStringLiteral("No signed-in account."));
        }
        const std::shared_ptr<ChatService> chat = handle->chat();
        co_await chat->updateProfile(changes);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may be destroyed while the request is out, so no member is touched before this.
    if (!self) {
        co_return;
    }
    _saving = false;
    Q_EMIT changed();
    if (failure) {
        Q_EMIT notice(describeException(failure));
    } else {
        Q_EMIT saved();
    }
}
