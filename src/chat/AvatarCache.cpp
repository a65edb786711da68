/*
 * Keeps avatar references, their files and the store in step for users, groups and channels. User
 * records are held in memory in front of the store, while a conversation's avatar lives in its
 * stored row and is read again when needed. Path queries answer at once and start detached
 * priming; priming records the new reference first, downloads after, and then checks that the
 * reference is still the current one before it keeps the file. Changes made by the user go to the
 * server first and reach the store only once the server took them. Since other work runs during
 * each wait, state read before a co_await is checked again or copied.
 */
#include "chat/AvatarCache.h"

#include "chat/MediaAccess.h"
#include "media/LocalAvatarStore.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "protocol/ContactRequests.h"
#include "protocol/GroupRequests.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Makes a missing, an empty and a blank text look the same, so callers test one case only.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Does nothing for a blank path, a folder or a file that is gone, and ignores a failed removal: a
// leftover file must not stop the avatar change around it.
void removeFileQuietly(const std::optional<QString> &path)
{
    const QString trimmed = trimmedOrEmpty(path);
    if (!trimmed.isEmpty() && QFileInfo(trimmed).isFile()) {
        QFile::remove(trimmed);
    }
}

LocalUserAvatar record(std::optional<QString> avatarRef, std::optional<QString> avatarPath)
{
    LocalUserAvatar::Fields fields;
    fields.avatarRef = std::move(avatarRef);
    fields.avatarPath = std::move(avatarPath);
    return LocalUserAvatar(std::move(fields));
}

// Only these have an avatar of their own in the conversation row; a conversation with one person
// shows that person's avatar instead.
bool isGroupOrChannel(const LocalConversation &conversation)
{
    return conversation.type() == LocalConversation::typeGroup || conversation.type() == LocalConversation::typeChannel;
}

} // namespace

AvatarCache::AvatarCache(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

void AvatarCache::primeUserAvatar(QString uin, std::optional<QString> avatarRef)
{
    startDetached(primeUser(std::move(avatarRef), std::move(uin)), QStringLiteral("primeUserAvatar"));
}

void AvatarCache::primeConversationAvatar(qint64 conversationId, std::optional<QString> avatarRef)
{
    startDetached(primeConversation(std::move(avatarRef), conversationId), QStringLiteral("primeConversationAvatar"));
}

void AvatarCache::primeConversationAvatars(QList<std::pair<qint64, std::optional<QString>>> avatars)
{
    startDetached(_primeConversations(std::move(avatars)), QStringLiteral("primeConversationAvatar"));
}

void AvatarCache::_announce()
{
    _context->announceContacts();
    _context->announceConversations();
}

// Runs detached, so callers don't wait for the media cache to drop the old reference and a failure
// there doesn't reach them.
void AvatarCache::_evictLater(const std::optional<QString> &avatarRef)
{
    const QString ref = trimmedOrEmpty(avatarRef);
    if (!ref.isEmpty() && !_context->isDisposed()) {
        startDetached(_context->media().evictCachedMedia(ref), QStringLiteral("evictAvatar"));
    }
}

// With a failure noted at 100000 ms, a query at 159999 is refused and one at 160000 passes, as
// exactly 60000 ms have gone by. A reference without a noted failure passes at once, and so does
// an empty one, since failures are noted only for references that were downloaded.
bool AvatarCache::_mayRetry(const QString &avatarRef) const
{
    const auto failed = _failedAtMs.constFind(avatarRef);
    return failed == _failedAtMs.cend() || Clock::instance().nowMs() - *failed >= failedDownloadPauseMs;
}

// Looks in memory first and falls back to the store, keeping what it finds there for the next
// caller.
QCoro::Task<std::optional<LocalUserAvatar>> AvatarCache::_knownRecord(QString uin)
{
    if (const auto known = _userAvatars.constFind(uin); known != _userAvatars.cend()) {
        co_return *known;
    }
    const std::optional<LocalUserAvatar> stored = co_await _context->store().getUserAvatar(uin);
    _context->ensureActive();
    // Checked a second time because another task may have set a record during the read; that one
    // is newer than the stored one and must not be overwritten.
    if (stored && !_userAvatars.contains(uin)) {
        _userAvatars.insert(uin, *stored);
    }
    co_return _userAvatars.contains(uin) ? std::optional(_userAvatars.value(uin)) : std::nullopt;
}

// Ends in one of three ways: an empty reference deletes the record, a known reference whose file
// still exists changes nothing, and anything else leads to a download. A download that fails is
// swallowed in _downloadUser, so awaiting this doesn't tell whether a file arrived.
QCoro::Task<> AvatarCache::primeUser(std::optional<QString> avatarRef, QString uin)
{
    // Holds the cache, and through it the context, until the coroutine ends; the context reference
    // below relies on that.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (context.isDisposed()) {
        co_return;
    }
    const QString ref = trimmedOrEmpty(avatarRef);
    const std::optional<LocalUserAvatar> known = co_await _knownRecord(uin);
    if (ref.isEmpty()) {
        // Nothing recorded means nothing to clear, which also spares the lists an announcement.
        if (!known) {
            co_return;
        }
        _evictLater(known->avatarRef());
        co_await context.store().deleteUserAvatar(uin);
        context.ensureActive();
        _userAvatars.remove(uin);
        _announce();
        co_return;
    }
    if (known && trimmedOrEmpty(known->avatarRef()) == ref && !trimmedOrEmpty(known->avatarPath()).isEmpty()
        && QFileInfo::exists(*known->avatarPath())) {
        co_return;
    }
    // Skipped when the reference is the same and only its file is missing: the record is right
    // already and just the download is needed.
    if (!known || trimmedOrEmpty(known->avatarRef()) != ref) {
        if (known) {
            _evictLater(known->avatarRef());
        }
        // Set in memory before the store is written, so that a download of the older reference
        // finishing during that write already finds itself outdated.
        _userAvatars.insert(uin, record(ref, std::nullopt));
        co_await context.store().upsertUserAvatar(std::nullopt, ref, uin);
        context.ensureActive();
    }
    // Keyed by user and not by reference, so two references of one user don't download side by
    // side. The lambda owns copies of all it needs, self included.
    std::function<QCoro::Task<>()> start = [self, ref, uin] { return self->_downloadUser(ref, uin); };
    co_await _userAvatarLoads.run(uin, std::move(start));
}

// Fetches the file and attaches it to the user's record, unless the record moved on meanwhile.
// Each failure is only noted with its time, which _mayRetry reads.
QCoro::Task<> AvatarCache::_downloadUser(QString avatarRef, QString uin)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    try {
        const std::shared_ptr<ChatContext> shared = _context;
        // Captures the context and the reference by value, so the transfer depends on nothing in
        // this frame; session and base address come from the runner with each call.
        const MediaRequestRunner::Transfer<QString> download = [shared, avatarRef](AccountSession session,
                                                                                   std::optional<QString> base) {
            return shared->media().downloadToFile(std::move(base), avatarRef, std::move(session),
                                                  QStringLiteral("avatar.jpg"));
        };
        const QString file = co_await _parts.runner->run(download);
        context.ensureActive();
        // Looked up only after the transfer, as the table may have changed during it. A record
        // that was removed counts as outdated too, so a cleared avatar doesn't come back.
        const auto current = _userAvatars.constFind(uin);
        if (current == _userAvatars.cend() || trimmedOrEmpty(current->avatarRef()) != avatarRef) {
            co_return; // a newer reference won
        }
        // The paths are compared because a download may land on the same path as before; removing
        // it then would delete the new file.
        if (!trimmedOrEmpty(current->avatarPath()).isEmpty() && *current->avatarPath() != file) {
            removeFileQuietly(current->avatarPath());
        }
        // The insert may invalidate the iterator above, so nothing reads it from here on.
        _userAvatars.insert(uin, record(avatarRef, file));
        _failedAtMs.remove(avatarRef);
        co_await context.store().upsertUserAvatar(file, avatarRef, uin);
        context.ensureActive();
        // The user's own picture is kept in a second place as well, which avatarPathForUin asks
        // first for this UIN.
        if (uin == context.session().uin) {
            co_await LocalAvatarStore::instance().setSelfAvatarFromFile(file, uin);
            context.ensureActive();
        }
        _announce();
    } catch (...) {
        // Nobody waits for an avatar: the record keeps its reference without a file.
        _failedAtMs.insert(avatarRef, Clock::instance().nowMs());
    }
}

// Brings a stored record into memory after a path query missed it. It shares the per-user runs
// with the downloads, so many rows asking for one user lead to one read.
QCoro::Task<> AvatarCache::_loadStoredAvatar(QString uin)
{
    const auto self = shared_from_this();
    if (_userAvatars.contains(uin)) {
        co_return;
    }
    std::function<QCoro::Task<>()> start = [self, uin] { return self->_readStoredAvatar(uin); };
    co_await _userAvatarLoads.run(uin, std::move(start));
}

QCoro::Task<> AvatarCache::_readStoredAvatar(QString uin)
{
    const auto self = shared_from_this();
    const std::optional<LocalUserAvatar> stored = co_await _context->store().getUserAvatar(uin);
    // Returns quietly, as this runs in the background for a query that was answered long ago.
    if (_context->isDisposed()) {
        co_return;
    }
    // Noted before the result is looked at, so a user without a record is remembered too and the
    // next path query doesn't read again.
    _storedAvatarRead.insert(uin);
    if (!stored) {
        co_return;
    }
    // A record set while the read ran is newer and stays.
    if (!_userAvatars.contains(uin)) {
        _userAvatars.insert(uin, *stored);
    }
    // The query that led here got no path; the announcement makes the lists ask again.
    _announce();
}

// Answers from memory and never waits; work started here shows up in a later query. A hint that is
// given but blank clears the user's avatar, while no hint at all only says that the caller knows
// nothing and leads to a read of the store.
std::optional<QString> AvatarCache::avatarPathForUin(const QString &uin, std::optional<QString> avatarRefHint)
{
    if (uin.isEmpty() || _context->isDisposed()) {
        return std::nullopt;
    }
    if (avatarRefHint) {
        if (_mayRetry(avatarRefHint->trimmed())) {
            primeUserAvatar(uin, avatarRefHint);
        }
    } else if (!_userAvatars.contains(uin) && !_storedAvatarRead.contains(uin)) {
        startDetached(_loadStoredAvatar(uin), QStringLiteral("loadStoredAvatar"));
    }
    const std::optional<LocalUserAvatar> known =
        _userAvatars.contains(uin) ? std::optional(_userAvatars.value(uin)) : std::nullopt;
    // For the own UIN the separate store goes first and the record is the fallback. This branch
    // starts no download for a record without a file, unlike the one for other users.
    if (uin == _context->session().uin) {
        if (const std::optional<QString> own = LocalAvatarStore::instance().selfAvatarPathForUin(uin)) {
            return own;
        }
    } else if (known && trimmedOrEmpty(known->avatarPath()).isEmpty()) {
        // The reference is known but its file never arrived, for example after a failed download:
        // it is tried again once the pause is over.
        const QString ref = trimmedOrEmpty(known->avatarRef());
        if (!ref.isEmpty() && _mayRetry(ref)) {
            primeUserAvatar(uin, ref);
        }
    }
    return known ? known->avatarPath() : std::nullopt;
}

// A task conversation has no avatar, a conversation with one person uses the peer's, and a group
// or channel uses its own row. A file counts only while it exists on disk.
std::optional<QString> AvatarCache::avatarPathForConversation(const std::optional<LocalConversation> &conversation)
{
    if (!conversation || _context->isDisposed()) {
        return std::nullopt;
    }
    if (conversation->type() == LocalConversation::typeTask) {
        return std::nullopt;
    }
    if (!isGroupOrChannel(*conversation)) {
        // A missing peer becomes an empty UIN, which the user query answers with no path.
        return avatarPathForUin(conversation->peerUin().value_or(QString()));
    }
    const QString ref = trimmedOrEmpty(conversation->avatarRef());
    const QString path = trimmedOrEmpty(conversation->avatarPath());
    if (!ref.isEmpty()) {
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            return path;
        }
        // The row names a picture that isn't on disk, so it is fetched again; this call still
        // answers with nothing.
        if (_mayRetry(ref)) {
            primeConversationAvatar(conversation->conversationId(), ref);
        }
        return std::nullopt;
    }
    // Catches leftovers: a blank reference, or a path without a reference. Priming with none
    // empties both, so the next query finds neither and starts nothing.
    if (conversation->avatarRef() || !path.isEmpty()) {
        primeConversationAvatar(conversation->conversationId(), std::nullopt);
    }
    return std::nullopt;
}

QCoro::Task<> AvatarCache::primeConversation(std::optional<QString> avatarRef, qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (context.isDisposed()) {
        co_return;
    }
    const std::optional<LocalConversation> conversation = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    co_await _primeConversationRow(trimmedOrEmpty(avatarRef), conversationId, conversation);
}

// A roster of 200 groups costs one read of the store here instead of 200. The rows may age while
// the downloads run, which is why _downloadConversation reads its row again before it writes.
QCoro::Task<> AvatarCache::_primeConversations(QList<std::pair<qint64, std::optional<QString>>> avatars)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (context.isDisposed() || avatars.isEmpty()) {
        co_return;
    }
    const QList<LocalConversation> stored = co_await context.store().getConversations();
    context.ensureActive();
    QHash<qint64, LocalConversation> byId;
    for (const LocalConversation &conversation : stored) {
        byId.insert(conversation.conversationId(), conversation);
    }
    // The const view keeps the loop from detaching the shared list.
    for (const auto &[conversationId, avatarRef] : std::as_const(avatars)) {
        const auto row = byId.constFind(conversationId);
        if (row == byId.cend()) {
            // Not among the visible ones: read on its own, as one primed alone.
            startDetached(primeConversation(avatarRef, conversationId), QStringLiteral("primeConversationAvatar"));
            continue;
        }
        startDetached(_primeConversationRow(trimmedOrEmpty(avatarRef), conversationId, *row),
                      QStringLiteral("primeConversationAvatar"));
    }
}

// Ignores conversations that aren't stored or aren't a group or channel, so a reference can't end
// up on a conversation with one person.
QCoro::Task<> AvatarCache::_primeConversationRow(QString ref, qint64 conversationId,
                                                 std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!conversation || !isGroupOrChannel(*conversation)) {
        co_return;
    }
    if (ref.isEmpty()) {
        removeFileQuietly(conversation->avatarPath());
        // Writes and announces only when something was set; otherwise each sync would refresh the
        // lists for every group without a picture.
        if (conversation->avatarRef() || conversation->avatarPath()) {
            co_await context.store().updateConversationAvatar(conversationId, std::nullopt, std::nullopt);
            context.ensureActive();
            _evictLater(conversation->avatarRef());
            context.announceConversations();
        }
        co_return;
    }
    if (trimmedOrEmpty(conversation->avatarRef()) == ref && !trimmedOrEmpty(conversation->avatarPath()).isEmpty()
        && QFileInfo::exists(*conversation->avatarPath())) {
        co_return;
    }
    // Runs are keyed by text, so the id is turned into it.
    const QString key = QString::number(conversationId);
    std::function<QCoro::Task<>()> start = [self, ref, conversationId, conversation] {
        return self->_replaceConversationAvatar(ref, conversationId, *conversation);
    };
    co_await _conversationAvatarLoads.run(key, std::move(start));
}

// When only the file was lost, the reference still matches and the row stays as it is until the
// download is done.
QCoro::Task<> AvatarCache::_replaceConversationAvatar(QString avatarRef, qint64 conversationId,
                                                      LocalConversation stored)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (trimmedOrEmpty(stored.avatarRef()) != avatarRef) {
        removeFileQuietly(stored.avatarPath());
        // The new reference is stored without a path: the old file is gone already, and
        // _downloadConversation keeps its file only when the row holds this reference.
        co_await context.store().updateConversationAvatar(conversationId, std::nullopt, avatarRef);
        context.ensureActive();
        _evictLater(stored.avatarRef());
        context.announceConversations();
    }
    co_await _downloadConversation(avatarRef, conversationId);
}

// Works like _downloadUser, but checks against the stored row, as conversations have no record in
// memory.
QCoro::Task<> AvatarCache::_downloadConversation(QString avatarRef, qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    try {
        const std::shared_ptr<ChatContext> shared = _context;
        const MediaRequestRunner::Transfer<QString> download = [shared, avatarRef](AccountSession session,
                                                                                   std::optional<QString> base) {
            return shared->media().downloadToFile(std::move(base), avatarRef, std::move(session),
                                                  QStringLiteral("conversation-avatar.jpg"));
        };
        const QString file = co_await _parts.runner->run(download);
        context.ensureActive();
        // Read after the transfer: if the group was removed or got another picture meanwhile, the
        // file isn't attached.
        const std::optional<LocalConversation> now = co_await context.store().getConversation(conversationId);
        context.ensureActive();
        if (!now || trimmedOrEmpty(now->avatarRef()) != avatarRef) {
            co_return;
        }
        if (!trimmedOrEmpty(now->avatarPath()).isEmpty() && now->avatarPath()->trimmed() != file) {
            removeFileQuietly(now->avatarPath());
        }
        _failedAtMs.remove(avatarRef);
        co_await context.store().updateConversationAvatar(conversationId, file, avatarRef);
        context.ensureActive();
        context.announceConversations();
    } catch (...) {
        // The row keeps its reference without a file, and path queries leave it alone until the
        // pause is over. The caller isn't told.
        _failedAtMs.insert(avatarRef, Clock::instance().nowMs());
    }
}

QString AvatarCache::imageMimeType(const QString &path, const QByteArray &head)
{
    const QMimeDatabase database;
    const QMimeType byData = database.mimeTypeForData(head);
    // The default type stands for unrecognized bytes, so only then does the name decide. Bytes win
    // over the name: plain text in a file called photo.png is reported as text.
    if (byData.isValid() && !byData.isDefault()) {
        return byData.name();
    }
    if (const std::optional<QString> byName = MediaAccess::mimeTypeForPath(path)) {
        return *byName;
    }
    return QStringLiteral("image/jpeg");
}

// Uploads the picture, has the server set it, then updates the row, and removes the old file last.
// A failure in the upload or the request leaves the stored avatar and its file as they were.
QCoro::Task<> AvatarCache::updateConversationAvatarFromFile(qint64 conversationId, QString file, bool channel)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const QByteArray bytes = MediaAccess::readMediaBytes(file);
    const QString mimeType = imageMimeType(file, bytes.left(32));
    // Refused before the upload, so nothing reaches the server for a file that isn't a picture.
    if (!mimeType.toLower().startsWith(QLatin1String("image/"))) {
        throw MediaTransferException(QStringLiteral("unsupported_image_format"));
    }
    // Read before the change, since the row no longer names the old file and reference afterwards.
    const std::optional<LocalConversation> before = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    const UploadedMedia uploaded =
        co_await context.media().uploadBytes(bytes, mimeType, context.session(), QFileInfo(file).fileName());
    context.ensureActive();
    const QString ref = uploaded.mediaId;
    const RequestQueue::Action<void> update = [ref, conversationId, channel](ClientPtr client) {
        return channel ? GroupRequests::channelUpdate(*client, ref, conversationId)
                       : GroupRequests::groupUpdate(*client, ref, conversationId);
    };
    co_await _parts.queue->run(update);
    context.ensureActive();
    co_await context.store().updateConversationAvatar(conversationId, uploaded.localPath, ref);
    context.ensureActive();
    if (before) {
        // The upload may have given the path already in use; the file must stay then.
        if (!trimmedOrEmpty(before->avatarPath()).isEmpty() && before->avatarPath()->trimmed() != uploaded.localPath) {
            removeFileQuietly(before->avatarPath());
        }
        // The same reference means the cached media belongs to the new avatar as well.
        if (trimmedOrEmpty(before->avatarRef()) != ref) {
            _evictLater(before->avatarRef());
        }
    }
    context.announceConversations();
}

// Follows the same order as setting a picture: the server is asked first, with an empty reference,
// and the local file goes only after it agreed.
QCoro::Task<> AvatarCache::clearConversationAvatar(qint64 conversationId, bool channel)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<LocalConversation> before = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    const RequestQueue::Action<void> update = [conversationId, channel](ClientPtr client) {
        return channel ? GroupRequests::channelUpdate(*client, QString(), conversationId)
                       : GroupRequests::groupUpdate(*client, QString(), conversationId);
    };
    co_await _parts.queue->run(update);
    context.ensureActive();
    co_await context.store().updateConversationAvatar(conversationId, std::nullopt, std::nullopt);
    context.ensureActive();
    if (before) {
        removeFileQuietly(before->avatarPath());
        _evictLater(before->avatarRef());
    }
    context.announceConversations();
}

// The profile update primes the new reference on its own. The steps after it put the uploaded file
// in its place, so the picture shows even when that download failed.
QCoro::Task<> AvatarCache::updateSelfAvatarFromFile(QString file)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const UploadedMedia uploaded = co_await context.media().uploadImage(file, context.session());
    context.ensureActive();
    ProfileChanges changes;
    changes.avatarRef = uploaded.mediaId;
    co_await updateProfile(changes);
    const QString uin = context.session().uin;
    co_await LocalAvatarStore::instance().setSelfAvatarFromFile(uploaded.localPath, uin);
    context.ensureActive();
    co_await context.store().upsertUserAvatar(uploaded.localPath, uploaded.mediaId, uin);
    context.ensureActive();
    _userAvatars.insert(uin, record(uploaded.mediaId, uploaded.localPath));
    _announce();
}

QCoro::Task<> AvatarCache::clearSelfAvatar()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const QString uin = context.session().uin;
    // Fetched first because updateProfile primes the empty reference, which removes the record and
    // with it the old reference needed below.
    const std::optional<LocalUserAvatar> known = co_await _knownRecord(uin);
    ProfileChanges changes;
    // An empty value, not a missing one: a missing reference would leave the avatar unchanged.
    changes.avatarRef = QString();
    co_await updateProfile(changes);
    co_await LocalAvatarStore::instance().clearSelfAvatar(false, uin);
    context.ensureActive();
    co_await context.store().deleteUserAvatar(uin);
    context.ensureActive();
    _userAvatars.remove(uin);
    if (known) {
        _evictLater(known->avatarRef());
    }
    _announce();
}

// The server gets the changes first; if it refuses, neither the avatar nor the lists change.
QCoro::Task<> AvatarCache::updateProfile(ProfileChanges changes)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const RequestQueue::Action<void> update = [changes](ClientPtr client) {
        return ContactRequests::updateProfile(*client, changes);
    };
    co_await _parts.queue->run(update);
    context.ensureActive();
    // Waits for the avatar before the profile is announced. A failed download doesn't fail the
    // update, as priming keeps that to itself.
    if (changes.avatarRef) {
        co_await primeUser(changes.avatarRef, context.session().uin);
        context.ensureActive();
    }
    context.announceProfile();
}
