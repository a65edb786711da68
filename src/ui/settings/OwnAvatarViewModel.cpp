/*
 * Combines two sources for the user's avatar, the local store and the chat service behind the
 * handle, and announces changes through one signal. A gallery pick passes through ImagePicker to
 * cropRequested, and the cropped file comes back through uploadCropped(). Upload and removal both
 * run through _change(), which returns an error text instead of throwing; the caller then sends
 * one notice for either outcome.
 */
#include "ui/settings/OwnAvatarViewModel.h"

#include "chat/ChatService.h"
#include "media/LocalAvatarStore.h"
#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "ui/settings/SettingsTexts.h"
#include "ui/widgets/ImagePicker.h"

#include <QFile>

OwnAvatarViewModel::OwnAvatarViewModel(QObject *parent) : QObject(parent), _hasCamera(&ImagePicker::hasCamera)
{
    // Connected before the store starts to initialize, so that a change announced meanwhile is
    // seen.
    connect(&LocalAvatarStore::instance().notifier(), &ChangeNotifier::changed, this, &OwnAvatarViewModel::changed);
    startDetached(LocalAvatarStore::instance().initialize(), QStringLiteral("ownAvatar.store"));
}

void OwnAvatarViewModel::setChat(ChatSessionHandle *chat)
{
    _chat = chat;
    // The old handle's contacts must no longer refresh this page, also when the new handle is null
    // or has no service.
    _contactsSubscription.cancel();
    if (chat && chat->chat()) {
        // An avatar the service fetched in the background is announced with the contacts.
        QPointer self(this);
        _contactsSubscription = chat->chat()->onContactsChanged().listen([self] {
            if (self) {
                Q_EMIT self->changed();
            }
        });
    }
    Q_EMIT changed();
}

QString OwnAvatarViewModel::avatarPath() const
{
    if (!_chat) {
        return {};
    }
    const QString uin = _chat->uin();
    // The store's own record wins; the service is asked for a file only when there is none.
    if (auto local = LocalAvatarStore::instance().selfAvatarPathForUin(uin)) {
        return *local;
    }
    return _chat->chat() ? _chat->chat()->avatarPathForUin(uin).value_or(QString()) : QString();
}

bool OwnAvatarViewModel::hasOwnAvatar() const
{
    return _chat && LocalAvatarStore::instance().hasSelfAvatarForUin(_chat->uin());
}

void OwnAvatarViewModel::takePhoto()
{
    if (_hasCamera()) {
        Q_EMIT cameraRequested();
    } else {
        Q_EMIT notice(SettingsTexts::noCamera());
    }
}

void OwnAvatarViewModel::pickedFromGallery(const QUrl &file)
{
    if (file.isLocalFile()) {
        startDetached(pickedFromGalleryAsync(file.toLocalFile()), QStringLiteral("ownAvatar.pick"));
    }
}

QCoro::Task<> OwnAvatarViewModel::pickedFromGalleryAsync(QString file)
{
    return ImagePicker::prepareForCrop(
        std::move(file), this, [this](const QString &copy) { Q_EMIT cropRequested(copy); },
        [this](const QString &text) { Q_EMIT notice(text); });
}

void OwnAvatarViewModel::uploadCropped(const QString &path)
{
    startDetached(uploadCroppedAsync(path), QStringLiteral("ownAvatar.upload"));
}

QCoro::Task<> OwnAvatarViewModel::uploadCroppedAsync(QString path)
{
    QPointer self(this);
    // A temporary inside a co_await expression can be destroyed twice by this compiler: a local.
    const Change upload = [path](ChatService &chat) { return chat.updateSelfAvatarFromFile(path); };
    const QString failure = co_await _change(_chat, upload);
    // _change() reports failures as text, so this line is reached either way. It stands outside
    // the self check because the file has to go even when the view did.
    QFile::remove(path);
    if (self) {
        Q_EMIT notice(failure.isEmpty() ? SettingsTexts::profileUpdated() : failure);
    }
}

// Static, with the handle and the change taken by value, so nothing here depends on the view
// staying alive.
QCoro::Task<QString> OwnAvatarViewModel::_change(QPointer<ChatSessionHandle> handle, Change change)
{
    try {
        if (!handle || !handle->chat()) {
            throw StateError(QStringLiteral("No signed-in account."));
        }
        // Shared ownership holds the service until the change ends, even if the handle lets go of
        // it.
        const std::shared_ptr<ChatService> chat = handle->chat();
        co_await change(*chat);
    } catch (...) {
        co_return describeException(std::current_exception());
    }
    co_return QString();
}

void OwnAvatarViewModel::remove()
{
    startDetached(removeAsync(), QStringLiteral("ownAvatar.remove"));
}

QCoro::Task<> OwnAvatarViewModel::removeAsync()
{
    QPointer self(this);
    const Change clear = [](ChatService &chat) { return chat.clearSelfAvatar(); };
    const QString failure = co_await _change(_chat, clear);
    if (self) {
        Q_EMIT notice(failure.isEmpty() ? SettingsTexts::profileUpdated() : failure);
    }
}
