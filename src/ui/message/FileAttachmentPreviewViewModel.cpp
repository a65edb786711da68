/*
 * Turns an attachment's stored entry into the name, details line and downloaded flag of a file
 * card. A new source or attachment goes through readEntry(), which drops the old values and starts
 * the coroutine _readEntry(); a finished media load starts that coroutine directly. Both routes
 * raise _generation first, and the coroutine keeps its result only while that number still
 * matches, so the latest read wins. The getters compute from _entry, _onDevice and _fileName at
 * each call.
 */
#include "ui/message/FileAttachmentPreviewViewModel.h"

#include "platform/AsyncTask.h"
#include "ui/message/AttachmentLabels.h"

void FileAttachmentPreviewViewModel::setSource(MessageMediaSource *source)
{
    if (source == _source) {
        return;
    }
    if (_source) {
        disconnect(_source, nullptr, this, nullptr);
    }
    _source = source;
    if (source) {
        connect(source, &MessageMediaSource::mediaLoaded, this, &FileAttachmentPreviewViewModel::_loaded);
    }
    Q_EMIT inputsChanged();
    readEntry();
}

void FileAttachmentPreviewViewModel::_loaded(const QString &mediaRef)
{
    // The source reports loads of other attachments too, and those leave this card alone.
    if (mediaRef != _attachmentRef || !_source) {
        return;
    }
    // Read again without forgetting what is shown, so the card does not flicker back meanwhile.
    ++_generation;
    startDetached(_readEntry(_source, _attachmentRef, _generation), QStringLiteral("message.fileCard"));
}

void FileAttachmentPreviewViewModel::setAttachmentRef(const QString &attachmentRef)
{
    if (attachmentRef == _attachmentRef) {
        return;
    }
    _attachmentRef = attachmentRef;
    Q_EMIT inputsChanged();
    readEntry();
}

void FileAttachmentPreviewViewModel::setFileName(const QString &fileName)
{
    if (fileName == _fileName) {
        return;
    }
    _fileName = fileName;
    Q_EMIT inputsChanged();
    Q_EMIT shownChanged();
}

void FileAttachmentPreviewViewModel::readEntry()
{
    // Raised even when there is nothing to read, so that clearing the source or the ref also
    // discards a read still under way.
    ++_generation;
    if (_entry || _onDevice) {
        _entry.reset();
        _onDevice = false;
        Q_EMIT shownChanged();
    }
    if (_source && !_attachmentRef.isEmpty()) {
        startDetached(_readEntry(_source, _attachmentRef, _generation), QStringLiteral("message.fileCard"));
    }
}

QCoro::Task<> FileAttachmentPreviewViewModel::_readEntry(QPointer<MessageMediaSource> source, QString ref,
                                                         quint64 generation)
{
    QPointer self(this);
    std::optional<LocalMediaEntry> entry;
    bool onDevice = false;
    try {
        entry = co_await source->mediaEntry(ref);
    } catch (...) {
        // An unreadable entry leaves the card with its fallback name and "Tap to download".
        co_return;
    }
    const bool hasLocalPath = entry && entry->localPath() && !entry->localPath()->isEmpty();
    try {
        // A sent file's own path already says so; a received one is looked for in the cache.
        if (source && !hasLocalPath) {
            onDevice = co_await source->isOnDevice(ref);
        }
    } catch (...) {
        // Not known to be here: the entry alone tells.
    }
    // The card may be gone after a wait, so `self` has to be tested before the member _generation
    // is touched.
    if (!self || generation != _generation) {
        co_return;
    }
    _entry = std::move(entry);
    _onDevice = onDevice;
    Q_EMIT shownChanged();
}

QString FileAttachmentPreviewViewModel::displayName() const
{
    return AttachmentLabels::displayFileName(_entry ? _entry->fileName() : std::nullopt, _fileName);
}

QString FileAttachmentPreviewViewModel::details() const
{
    const QString shown = displayName();
    const std::optional<QString> storedName = _entry ? _entry->fileName() : std::nullopt;
    // The type comes from the stored MIME type and name; without a stored name, the name on the
    // card stands in for it.
    const auto type = AttachmentLabels::typeLabel(_entry ? _entry->mimeType() : std::nullopt,
                                                  storedName.value_or(shown));
    return AttachmentLabels::details(type, _entry ? _entry->fileSize() : std::nullopt).value_or(QString());
}

bool FileAttachmentPreviewViewModel::isDownloaded() const
{
    return _onDevice || (_entry && _entry->localPath() && !_entry->localPath()->isEmpty());
}
