/*
 * Finds, downloads, decrypts and records the media files that messages refer to by mediaRef. A
 * load goes through the request runner, which hands it a session and a base URL; it then reads the
 * store's entry and takes either the plain path (local file, else download) or the encrypted one
 * (kept plain copy, else blob and key). What was fetched is written back to the entry, and image
 * hydration adds the dimensions and a preview. Image file loads, playable video loads and image
 * hydrations are each tracked by mediaRef. Coroutines check ensureActive() again after a
 * suspension before they go on with the store.
 */
#include "chat/MediaAccess.h"

#include "chat/MediaCacheNames.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eService.h"
#include "media/MediaCache.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "media/ScaledImageDecode.h"
#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/LocalFileOpener.h"
#include "platform/PrivateFile.h"
#include "platform/RegularFile.h"
#include "platform/StateError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

// Refused before a byte is read: a file over the limit is never held in memory.
std::unique_ptr<QFile> openWithinUploadLimit(const QString &path)
{
    // The size is taken from the opened handle, so it describes the same file that is read
    // afterwards. A file of exactly maxUploadBytes passes.
    std::unique_ptr<QFile> file = RegularFile::open(path);
    if (file->size() > MediaService::maxUploadBytes) {
        throw MediaTransferException(QStringLiteral("attachment_too_large"));
    }
    return file;
}

QString lastSegmentOr(const QString &path, const QString &fallback)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? fallback : name;
}

bool startsWithType(const std::optional<QString> &mimeType, QLatin1String prefix)
{
    return mimeType && mimeType->toLower().startsWith(prefix);
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    // Text of nothing but whitespace counts as absent, and what is returned is trimmed.
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    return std::nullopt;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty array stands for a failed encoding; _imageStep then records the image without a
    // preview.
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

// A failing metadata step must not fail what started it.
QCoro::Task<> logged(QCoro::Task<> step, QString what, QString mediaRef)
{
    try {
        // The exception of a task surfaces where it is awaited, so the await has to lie inside the
        // try.
        co_await std::move(step);
    } catch (...) {
        qCWarning(logMedia).noquote() << what + mediaRef + QStringLiteral(": ")
                + describeException(std::current_exception());
    }
}

} // namespace

MediaAccess::MediaAccess(std::shared_ptr<ChatContext> context, std::shared_ptr<MediaRequestRunner> runner)
    : _context(std::move(context)), _runner(std::move(runner))
{}

QString MediaAccess::genericMimeType()
{
    return QStringLiteral("application/octet-stream");}

std::optional<QString> MediaAccess::mimeTypeForPath(const QString &path)
{
    if (const std::optional<QString> type = MediaService::mimeTypeForPath(path)) {
        return type->toLower();
    }
    return std::nullopt;
}

QByteArray MediaAccess::readMediaBytes(const QString &path)
{
    // The file may grow between the size check and the read. Reading up to one byte over the limit
    // shows that without holding more than that: a result of maxUploadBytes + 1 bytes is refused.
    const std::unique_ptr<QFile> file = openWithinUploadLimit(path);
    const QByteArray bytes = file->read(MediaService::maxUploadBytes + 1);
    if (bytes.size() > MediaService::maxUploadBytes) {
        throw MediaTransferException(QStringLiteral("attachment_too_large"));
    }
    return bytes;
}

QByteArray MediaAccess::readMediaFrame(const QString &path)
{
    // Reads the plain bytes straight to their place inside a blob frame, at plainOffset, so that
    // no second buffer of the file's size is needed. The frame is made for the size seen at
    // opening; bytes appended to the file later are not read.
    const std::unique_ptr<QFile> file = openWithinUploadLimit(path);
    const qint64 size = file->size();
    QByteArray frame = E2eMediaBlob::frame(size);
    char *const plain = frame.data() + E2eMediaBlob::plainOffset;
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = file->read(plain + filled, size - filled);
        if (got < 0) {
            throw FileSystemException(QStringLiteral("Cannot read the attachment: ") + file->errorString(), path);
        }
        // The file ended early, so the frame shrinks to what came: with 100 bytes expected and 60
        // read, it keeps the overhead plus 60.
        if (got == 0) {
            frame.truncate(E2eMediaBlob::overhead + filled);
            break;
        }
        filled += got;
    }
    return frame;
}

QCoro::Task<std::optional<LocalMediaEntry>> MediaAccess::getMediaEntry(QString mediaRef)
{
    // Holding a shared pointer to itself keeps the object alive while the coroutine is suspended,
    // even if its owner lets go meanwhile.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    if (!entry) {
        co_return std::nullopt;
    }
    // Both dimensions present means that hydration already ran for this image, and the entry goes
    // out without touching the file.
    if (entry->imageWidth().value_or(0) > 0 && entry->imageHeight().value_or(0) > 0) {
        co_return entry;
    }
    const QString path = entry->localPath().value_or(QString()).trimmed();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        co_return entry;
    }
    // The recorded type wins; the path's extension only decides when none is recorded.
    const std::optional<QString> mimeType = nonEmpty(entry->mimeType()) ? entry->mimeType() : mimeTypeForPath(path);
    if (startsWithType(mimeType, QLatin1String("image/"))) {
        co_await hydrateStoredImageMedia(path, entry->fileName(), mediaRef, mimeType);
    } else if (startsWithType(mimeType, QLatin1String("video/"))) {
        co_await hydrateStoredVideoMedia(path, mediaRef, mimeType);
    } else {
        co_return entry;
    }
    context.ensureActive();
    // Hydration writes to the store, not to the copy held here, so the entry is read once more. If
    // the row went meanwhile, the earlier copy is returned.
    const std::optional<LocalMediaEntry> again = co_await context.store().getMediaEntry(mediaRef);
    co_return again ? again : entry;
}

QCoro::Task<bool> MediaAccess::isOnDevice(QString mediaRef)
{
    const auto self = shared_from_this();
    const std::optional<LocalMediaEntry> entry = co_await _context->store().getMediaEntry(mediaRef);
    _context->ensureActive();
    // A recorded path alone is not enough, since the file may have been deleted after the entry
    // was written.
    if (entry && entry->localPath() && QFileInfo(*entry->localPath()).isFile()) {
        co_return true;
    }
    const MediaCache cache(_context->roots());
    std::optional<QString> cached;
    // An encrypted entry is looked up by the blob's fixed name, the same name _decryptedBytes
    // downloads to, so that another file in its folder does not count as the blob.
    if (entry && entry->isE2eEncrypted()) {
        const QString blob = MediaCacheNames::encryptedBlobName();
        cached = co_await cache.findCachedFileNamed(mediaRef, blob);
    } else {
        cached = co_await cache.findCachedFile(mediaRef);
    }
    co_return cached.has_value();
}

QCoro::Task<QString> MediaAccess::loadMediaFile(QString mediaRef, QString fileNameHint)
{
    const auto self = shared_from_this();
    // The transfer captures self and copies of the arguments, so it stays valid for as long as the
    // runner holds it.
    const MediaRequestRunner::Transfer<QString> transfer = [self, mediaRef,
                                                            fileNameHint](AccountSession session,
                                                                          std::optional<QString> mediaBaseUrl) {
        return self->_loadMediaFile(mediaRef, fileNameHint, std::move(session), std::move(mediaBaseUrl));
    };
    co_return co_await _runner->run(transfer);
}

QCoro::Task<QString> MediaAccess::_loadMediaFile(QString mediaRef, QString fileNameHint, AccountSession session,
                                                 std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    if (entry && entry->isE2eEncrypted()) {
        // The `decrypted` flag is dropped here: a freshly decrypted copy is returned without being
        // recorded in the entry, so a later call decrypts again unless a kept copy exists by then.
        const PlainCopy copy = co_await _plainCopyOf(*entry, fileNameHint, session, mediaBaseUrl);
        co_return copy.path;
    }
    co_return co_await _plainFile(entry, mediaRef, fileNameHint, session, mediaBaseUrl);
}

QCoro::Task<QString> MediaAccess::_plainFile(std::optional<LocalMediaEntry> entry, QString mediaRef,
                                             QString fileNameHint, AccountSession session,
                                             std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // A staged file of a pending message, or one kept earlier, is served as it lies.
    if (entry && entry->localPath() && QFileInfo(*entry->localPath()).isFile()) {
        co_return *entry->localPath();
    }
    const QString file = co_await context.media().downloadToFile(mediaBaseUrl, mediaRef, session, fileNameHint);
    context.ensureActive();
    // Recorded before returning, so that the next request is answered by the local path check
    // above as long as the file stays.
    co_await _rememberLocalMediaFile(fileNameHint, file, mediaRef);
    co_return file;
}

QCoro::Task<MediaAccess::PlainCopy> MediaAccess::_plainCopyOf(LocalMediaEntry entry, QString fileNameHint,
                                                               AccountSession session,
                                                               std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // The name stored with the entry goes before the caller's hint, which serves only when the
    // stored one is missing or blank.
    const QString name = nonEmpty(entry.fileName()).value_or(fileNameHint);
    if (const std::optional<QString> kept = co_await _keptPlainCopy(entry)) {
        co_return PlainCopy{*kept, name, false};
    }
    const QByteArray plain = co_await _decryptedBytes(entry, session, mediaBaseUrl);
    context.ensureActive();
    const QString path = co_await context.media().writeTempAttachment(plain, entry.mediaRef(), name);
    context.ensureActive();
    // True marks a temporary file written just now, false a copy already kept in the cache folder.
    // _loadImageFile records only the former.
    co_return PlainCopy{path, name, true};
}

QCoro::Task<std::optional<QString>> MediaAccess::_keptPlainCopy(LocalMediaEntry entry)
{
    const auto self = shared_from_this();
    const std::optional<QString> path = entry.localPath();
    if (!path || !QFileInfo(*path).isFile()) {
        co_return std::nullopt;
    }
    const QFileInfo info(*path);
    // The local path of an encrypted entry may point at something other than the full plain
    // content. The blob is still ciphertext and a preview is only a reduced image, so neither may
    // be handed out as the plain copy.
    if (info.fileName() == MediaCacheNames::encryptedBlobName() || MediaCache::isPreviewName(info.fileName())) {
        co_return std::nullopt;
    }
    const QString folder = co_await MediaCache(_context->roots()).cacheEntryDir(entry.mediaRef());
    // Only a file lying directly in the entry's own cache folder counts as kept; for one elsewhere
    // the caller decrypts the blob.
    if (!MediaCacheNames::samePath(info.absolutePath(), folder)) {
        co_return std::nullopt;
    }
    co_return info.absoluteFilePath();
}

QCoro::Task<QByteArray> MediaAccess::_decryptedBytes(LocalMediaEntry entry, AccountSession session,
                                                     std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // The blob goes to disk first and is then read through readMediaBytes, so the upload limit
    // applies to the encrypted size, overhead included.
    const QString blob = co_await context.media().downloadNamedToFile(mediaBaseUrl, entry.mediaRef(), session,
                                                                      MediaCacheNames::encryptedBlobName());
    context.ensureActive();
    // The key is dereferenced without a test: callers must have seen isE2eEncrypted() on this
    // entry first.
    const SecretBytes key(QByteArrayView(*entry.e2eMediaKey()));
    co_return context.e2e().decryptMediaBlob(readMediaBytes(blob), key);
}

QCoro::Task<> MediaAccess::_rememberLocalMediaFile(QString name, QString file, QString mediaRef)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    LocalMediaEntry::Fields fields;
    fields.mediaRef = mediaRef;
    fields.mimeType = mimeTypeForPath(file);
    // The name on disk is recorded; `name` is the fallback for a path without a last segment.
    fields.fileName = lastSegmentOr(file, name);
    fields.fileSize = QFileInfo(file).size();
    fields.localPath = file;
    co_await context.store().upsertMediaEntry(LocalMediaEntry(std::move(fields)));
    context.ensureActive();
    // Started only after the row is stored, so that hydration finds it and its fuller row is
    // written later than this one. Both kinds are started for every file: image hydration returns
    // at once when the type is not an image. The caller does not wait for either.
    startDetached(hydrateStoredImageMedia(file, std::nullopt, mediaRef, std::nullopt),
                  QStringLiteral("hydrateImage"));
    startDetached(hydrateStoredVideoMedia(file, mediaRef, std::nullopt), QStringLiteral("hydrateVideo"));
}

QCoro::Task<QString> MediaAccess::loadImageFile(QString mediaRef)
{
    const auto self = shared_from_this();
    if (const auto found = _imageFileLoads.find(mediaRef); found != _imageFileLoads.end()) {
        // A copy, because the map may change during the awaits below and leave the iterator
        // dangling.
        const ImageLoad load = found->second;
        // Still running: the caller joins that load, so that simultaneous requests for one image
        // cause one transfer. A finished load is also reused, but only after a look whether its
        // file is still there.
        if (!load.run.isDone()) {
            co_return co_await load.run.result();
        }
        const QString finished = co_await load.run.result();
        if (QFileInfo::exists(finished)) {
            co_return finished;
        }
        // The file went since (the cache was cleared): load afresh.
        const auto stale = _imageFileLoads.find(mediaRef);
        // Another caller may have replaced the entry while this one waited. The id comparison
        // makes sure that only the load found stale is dropped, never a newer one under the same
        // mediaRef.
        if (stale != _imageFileLoads.end() && stale->second.id == load.id) {
            _imageFileLoads.erase(stale);
        }
    }
    const quint64 id = ++_lastImageLoadId;
    const SharedRun<QString> run(_sharedImageLoad(self, mediaRef, id));
    // The load may finish before the constructor returns. Had it failed by then, its own cleanup
    // would have run before there was an entry to erase, and inserting it now would keep a failed
    // run for later callers.
    if (!run.isDone()) {
        _imageFileLoads.insert_or_assign(mediaRef, ImageLoad{id, run});
    }
    const QString path = co_await run.result();
    // Reached only on success, since a failure throws from the await above. This adds a run that
    // had finished too early to be inserted, and try_emplace leaves an entry that is already there
    // as it is.
    _imageFileLoads.try_emplace(mediaRef, ImageLoad{id, run});
    co_return path;
}

QCoro::Task<QString> MediaAccess::_sharedImageLoad(std::weak_ptr<MediaAccess> weak, QString mediaRef, quint64 id)
{
    // A finished run stays in the object's own map, so its parameters hold the object weakly; a
    // strong pointer there could keep the object alive through itself. The lock taken here lasts
    // only for the load.
    const auto self = weak.lock();
    if (!self) {
        throw StateError(QStringLiteral("ChatService has been disposed."));
    }
    try {
        const MediaRequestRunner::Transfer<QString> transfer = [self, mediaRef](AccountSession session,
                                                                                std::optional<QString> base) {
            return self->_loadImageFile(mediaRef, std::move(session), std::move(base));
        };
        co_return co_await self->_runner->run(transfer);
    } catch (...) {
        // A failed run is taken out so that the next request tries again instead of receiving the
        // old failure. The id check spares a newer load, and those already waiting still get the
        // exception.
        const auto failed = self->_imageFileLoads.find(mediaRef);
        if (failed != self->_imageFileLoads.end() && failed->second.id == id) {
            self->_imageFileLoads.erase(failed);
        }
        throw;
    }
}

QCoro::Task<QString> MediaAccess::_loadImageFile(QString mediaRef, AccountSession session,
                                                 std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    if (entry && entry->isE2eEncrypted()) {
        const PlainCopy copy = co_await _plainCopyOf(*entry, QStringLiteral("image"), session, mediaBaseUrl);
        // A kept copy is already the entry's local path, so only a newly decrypted file needs
        // recording.
        if (copy.decrypted) {
            co_await _rememberLocalMediaFile(copy.name, copy.path, mediaRef);
        }
        co_return copy.path;
    }
    if (entry && entry->localPath() && QFileInfo(*entry->localPath()).isFile()) {
        // The image shows without waiting for its metadata; dimensions and preview are added in
        // the background.
        startDetached(hydrateStoredImageMedia(*entry->localPath(), entry->fileName(), mediaRef, entry->mimeType()),
                      QStringLiteral("hydrateImage"));
        co_return *entry->localPath();
    }
    co_return co_await _plainFile(entry, mediaRef, QStringLiteral("image"), session, mediaBaseUrl);
}

QCoro::Task<QByteArray> MediaAccess::loadImageBytes(QString mediaRef)
{
    const auto self = shared_from_this();
    const MediaRequestRunner::Transfer<QByteArray> transfer = [self, mediaRef](AccountSession session,
                                                                               std::optional<QString> base) {
        return self->_loadImageBytes(mediaRef, std::move(session), std::move(base));
    };
    co_return co_await _runner->run(transfer);
}

QCoro::Task<QByteArray> MediaAccess::_loadImageBytes(QString mediaRef, AccountSession session,
                                                     std::optional<QString> mediaBaseUrl)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    if (entry && entry->isE2eEncrypted()) {
        // Unlike _loadImageFile, this path writes no plain copy to disk: without a kept one, the
        // blob is decrypted into memory and only the bytes are returned.
        if (const std::optional<QString> kept = co_await _keptPlainCopy(*entry)) {
            co_return readMediaBytes(*kept);
        }
        co_return co_await _decryptedBytes(*entry, session, mediaBaseUrl);
    }
    const QString file = co_await _plainFile(entry, mediaRef, QStringLiteral("image"), session, mediaBaseUrl);
    co_return readMediaBytes(file);
}

QCoro::Task<QString> MediaAccess::loadPlayableVideoFile(QString mediaRef, QString fileNameHint)
{
    const auto self = shared_from_this();
    // Loads are keyed by mediaRef alone; the file name hint takes no part in telling them apart.
    std::function<QCoro::Task<QString>()> start = [self, mediaRef, fileNameHint] {
        return self->_loadPlayableVideoFile(mediaRef, fileNameHint);
    };
    co_return co_await _playableVideoLoads.run(mediaRef, std::move(start));
}

QCoro::Task<QString> MediaAccess::_loadPlayableVideoFile(QString mediaRef, QString fileNameHint)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    const QString name = entry ? nonEmpty(entry->fileName()).value_or(fileNameHint) : fileNameHint;
    const QString file = co_await loadMediaFile(mediaRef, name);
    context.ensureActive();
    if (MediaCacheNames::isStagedMediaRef(mediaRef)) {
        // A pending send's own file plays where it lies: its upload still needs it there.
        co_return file;
    }
    const std::optional<QString> loadedType =
        entry && nonEmpty(entry->mimeType()) ? entry->mimeType()->toLower() : mimeTypeForPath(file);
    // Content that is not a video is returned as loaded, without a copy in the cache folder or a
    // new entry.
    if (!startsWithType(loadedType, QLatin1String("video/"))) {
        co_return file;
    }
    const QString target = co_await persistCachedMediaFile(mediaRef, file, name, QStringLiteral(".mp4"));
    context.ensureActive();
    // The source is removed only after the copy succeeded, since a failed copy throws before this
    // line. When both paths are the same there was no copy, and removing would delete the video
    // itself.
    if (!MediaCacheNames::samePath(target, file)) {
        // The decrypted temporary copy: its content now lies in the cache folder.
        QFile::remove(file);
    }
    LocalMediaEntry::Fields fields;
    fields.mediaRef = mediaRef;
    fields.fileName = name;
    fields.fileSize = QFileInfo(target).size();
    // The target may have another extension than the loaded file, so its own type is preferred;
    // the loaded type remains when the extension is unknown.
    fields.mimeType = mimeTypeForPath(target) ? mimeTypeForPath(target) : loadedType;
    fields.localPath = target;
    co_await context.store().upsertMediaEntry(LocalMediaEntry(std::move(fields)));
    context.ensureActive();
    co_await hydrateStoredVideoMedia(target, mediaRef, std::nullopt);
    co_return target;
}

QCoro::Task<> MediaAccess::openAttachment(QString mediaRef, QString fileNameHint)
{
    // No shared pointer is needed here: nothing of the object is used after this await, and
    // loadMediaFile holds its own.
    const QString file = co_await loadMediaFile(mediaRef, fileNameHint);
    co_await LocalFileOpener::openLocalFile(file);
}

QCoro::Task<> MediaAccess::openPlayableVideoAttachment(QString mediaRef, QString fileNameHint)
{
    const QString file = co_await loadPlayableVideoFile(mediaRef, fileNameHint);
    co_await LocalFileOpener::openLocalFile(file);
}

QCoro::Task<QString> MediaAccess::persistCachedMediaFile(QString mediaRef, QString file, QString name,
                                                         QString defaultExtension)
{
    const auto self = shared_from_this();
    const QString folder = co_await MediaCache(_context->roots()).cacheEntryDir(mediaRef);
    const QString target = MediaCacheNames::keptCopyTarget(folder, file, name, defaultExtension);
    // QFile::copy does not overwrite, so an older target has to go first. A file that already lies
    // at the target must be left out of this, or it would be deleted before it could be copied.
    if (!MediaCacheNames::samePath(target, file)) {
        QFile::remove(target);
        if (!QFile::copy(file, target)) {
            throw FileSystemException(QStringLiteral("Cannot copy media file"), file);
        }
    }
    QDir dir(folder);
    if (!dir.exists()) {
        throw FileSystemException(QStringLiteral("Cannot list media folder"), folder);
    }
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // Leaves one full copy in the folder, beside previews and the encrypted blob. The sweep comes
    // after the copy, so a failed copy does not cost the other files. It also removes `file`
    // itself when that lies in this folder under another name, so callers must go on with the
    // returned path.
    for (const QFileInfo &other : files) {
        if (other.isSymLink() || !other.isFile() || MediaCacheNames::samePath(other.absoluteFilePath(), target)
            || MediaCache::isPreviewName(other.fileName()) || other.fileName() == MediaCacheNames::encryptedBlobName()) {
            continue;
        }
        QFile::remove(other.absoluteFilePath());
    }
    co_return target;
}

QCoro::Task<> MediaAccess::rememberUploadedMedia(UploadedFileCopy upload)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Three cases follow: the original file is still there and gets a copy in the cache; it is
    // gone and the upload was encrypted, so only the blob is kept; or it is gone and the upload
    // was plain, and the upload copy itself becomes the local path.
    std::optional<QString> kept = upload.uploadCopy;
    if (QFileInfo(upload.file).isFile()) {
        const QString name =
            nonEmpty(upload.fileName).value_or(lastSegmentOr(upload.file, QFileInfo(upload.file).baseName()));
        kept = co_await persistCachedMediaFile(upload.mediaRef, upload.file, name);
        context.ensureActive();
    } else if (upload.key) {
        // Only the blob is left: it is kept as the blob, never taken for a plain copy.
        const QString folder = co_await MediaCache(context.roots()).cacheEntryDir(upload.mediaRef);
        const QString blob = QDir(folder).filePath(MediaCacheNames::encryptedBlobName());
        if (!MediaCacheNames::samePath(blob, upload.uploadCopy)) {
            // QFile::rename refuses an existing target, hence the removal before it.
            QFile::remove(blob);
            QFile::rename(upload.uploadCopy, blob);
        }
        // With no local path recorded, a later load finds no plain copy and decrypts the blob with
        // the key stored below.
        kept = std::nullopt;
    }
    LocalMediaEntry::Fields fields;
    fields.mediaRef = upload.mediaRef;
    fields.fileName = upload.fileName;
    fields.fileSize = upload.size;
    fields.mimeType = upload.mimeType;
    fields.localPath = kept;
    if (upload.key) {
        fields.e2eMediaKey = upload.key->toByteArray();
    }
    co_await context.store().upsertMediaEntry(LocalMediaEntry(std::move(fields)));
    context.ensureActive();
    // There is no plain file to take metadata from.
    if (!kept) {
        co_return;
    }
    if (startsWithType(upload.mimeType, QLatin1String("image/"))) {
        co_await hydrateStoredImageMedia(*kept, upload.fileName, upload.mediaRef, upload.mimeType);
    } else if (startsWithType(upload.mimeType, QLatin1String("video/"))) {
        co_await hydrateStoredVideoMedia(*kept, upload.mediaRef, upload.mimeType);
    }
}

QCoro::Task<> MediaAccess::hydrateStoredImageMedia(QString file, std::optional<QString> fileName, QString mediaRef,
                                                   std::optional<QString> mimeType)
{
    const auto self = shared_from_this();
    // The type the caller gives goes before the one the path suggests. With neither, the text is
    // empty and fails the image test, so an unknown file is left alone.
    const QString type = (nonEmpty(mimeType) ? *mimeType : mimeTypeForPath(file).value_or(QString())).toLower();
    if (!type.startsWith(QLatin1String("image/"))) {
        co_return;
    }
    // A local, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
    std::function<QCoro::Task<>()> start = [self, file, fileName, mediaRef, type] {
        return logged(self->_imageStep(file, fileName, mediaRef, type),
                      QStringLiteral("Failed to hydrate image metadata for "), mediaRef);
    };
    co_await _imageHydrations.run(mediaRef, std::move(start));
}

QCoro::Task<> MediaAccess::_imageStep(QString file, std::optional<QString> fileName, QString mediaRef,
                                      QString mimeType)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QFileInfo info(file);
    // A missing or empty file ends the step quietly; one that has content but no readable size
    // throws, which the `logged` wrapper turns into a warning.
    if (!info.isFile() || info.size() == 0) {
        co_return;
    }
    const QSize full = ScaledImageDecode::uprightFileSize(file);
    if (!full.isValid() || full.isEmpty()) {
        throw FormatException(QStringLiteral("The image cannot be decoded."));
    }
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    std::optional<QString> preview;
    // An existing preview is reused, which spares decoding the image again.
    if (entry && entry->previewPath() && QFileInfo(*entry->previewPath()).isFile()) {
        preview = entry->previewPath();
    } else {
        const QString previewFile = MediaCacheNames::previewFileFor(file);
        const QSize size = MediaCacheNames::previewSize(full);
        const QImage decoded = ScaledImageDecode::coveringFile(file, size);
        // The target size was already worked out from the full dimensions, so the aspect ratio is
        // ignored and the result has exactly that size.
        const QByteArray png =
            decoded.isNull() ? QByteArray()
                             : pngBytes(decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Without a preview the row below is still written, so the dimensions are known even when
        // decoding or encoding failed.
        if (!png.isEmpty()) {
            PrivateFile::ensureDirectory(QFileInfo(previewFile).absolutePath());
            PrivateFile::write(previewFile, png);
            preview = previewFile;
        }
    }
    LocalMediaEntry::Fields fields;
    fields.mediaRef = mediaRef;
    // The caller's name comes first, then the stored one, then the name on disk. A call without a
    // name, as from _rememberLocalMediaFile, therefore keeps the name already stored.
    fields.fileName = nonEmpty(fileName) ? nonEmpty(fileName)
                                         : (entry && nonEmpty(entry->fileName()) ? nonEmpty(entry->fileName())
                                                                                 : std::optional(info.fileName()));
    fields.fileSize = info.size();
    fields.mimeType = mimeType;
    fields.localPath = file;
    // Once both are stored above zero, getMediaEntry no longer hydrates this entry.
    fields.imageWidth = full.width();
    fields.imageHeight = full.height();
    fields.previewPath = preview;
    co_await context.store().upsertMediaEntry(LocalMediaEntry(std::move(fields)));
}

// Finishes at once and leaves the store as it was, so a caller that reads the entry again
// afterwards gets no video dimensions from it.
QCoro::Task<> MediaAccess::hydrateStoredVideoMedia(QString, QString, std::optional<QString>)
{
    // The only source of video metadata is the phone media bridge, which is inert here.
    co_return;
}
