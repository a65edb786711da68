#pragma once

#include "chat/ChatContext.h"
#include "chat/MediaRequestRunner.h"
#include "crypto/SecretBytes.h"
#include "db/LocalMediaEntry.h"
#include "platform/KeyedSharedRuns.h"
#include "platform/SharedRun.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// A file this device uploaded, to keep in the cache under its new reference.
struct UploadedFileCopy
{
    // The name to keep it under; none keeps the stored name.
    std::optional<QString> fileName;
    qint64 size = 0;
    // The copy the upload left in the cache (the blob, for an encrypted upload).
    QString uploadCopy;
    QString mediaRef;
    QString mimeType;
    // The plain file that was sent.
    QString file;
    // Present for an encrypted upload.
    std::optional<SecretBytes> key;
};

// The media of the chat service as the screens see it: entries, image files and bytes, playable
// videos and any media file by reference, each with its plain content, from the media cache or
// the media endpoint (transfers through the media request runner). Also keeps copies of files in a
// reference's cache folder and gives new local images their size and preview.
//
// An end-to-end encrypted reference may have two files in its folder: the downloaded blob, cached
// under a fixed name of its own and found by that name only, and a plain copy this device keeps (its
// own sent file, a playback copy), recognised by the entry's local path and never decrypted.
// Previews are never taken for either.
//
// Concurrent image loads of one reference share one load, and a finished one is reused while its
// file exists; concurrent playable video loads and metadata steps of one reference share one run.
class MediaAccess : public std::enable_shared_from_this<MediaAccess>
{
public:
    MediaAccess(std::shared_ptr<ChatContext> context, std::shared_ptr<MediaRequestRunner> runner);

    // The stored entry with its image size and preview filled in from the local file when missing.
    QCoro::Task<std::optional<LocalMediaEntry>> getMediaEntry(QString mediaRef);
    // The entry's local file exists, or the cache holds the download (the blob, when encrypted).
    QCoro::Task<bool> isOnDevice(QString mediaRef);
    QCoro::Task<QString> loadMediaFile(QString mediaRef, QString fileNameHint);
    QCoro::Task<QString> loadImageFile(QString mediaRef);
    QCoro::Task<QByteArray> loadImageBytes(QString mediaRef);
    QCoro::Task<QString> loadPlayableVideoFile(QString mediaRef, QString fileNameHint);
    QCoro::Task<> openAttachment(QString mediaRef, QString fileNameHint);
    QCoro::Task<> openPlayableVideoAttachment(QString mediaRef, QString fileNameHint);

    // Copies the file into the reference's folder (see MediaCacheNames::keptCopyTarget) and deletes
    // the folder's other files but previews and the encrypted blob; returns the copy.
    QCoro::Task<QString> persistCachedMediaFile(QString mediaRef, QString file, QString name,
                                                QString defaultExtension = QStringLiteral(".bin"));
    // Keeps the plain file that was sent in the new reference's folder (the upload's own copy when
    // the file is gone) and records its entry, with size and preview for an image.
    QCoro::Task<> rememberUploadedMedia(UploadedFileCopy upload);
    // Size and preview of a local image; a failure is only logged.
    QCoro::Task<> hydrateStoredImageMedia(QString file, std::optional<QString> fileName, QString mediaRef,
                                          std::optional<QString> mimeType);
    // Video metadata would come from the phone media bridge, which answers nothing on the desktop.
    QCoro::Task<> hydrateStoredVideoMedia(QString file, QString mediaRef, std::optional<QString> mimeType);

    // The bytes of a file that is to be held whole in memory (encrypted, uploaded from memory);
    // refuses above MediaService::maxUploadBytes with "attachment_too_large" before reading.
    static QByteArray readMediaBytes(const QString &path);
    // The same file read straight into an E2eMediaBlob frame, to be sealed where it lies; a file
    // that shrinks while read gives a frame of what it held, one that grows is read to its opening size.
    static QByteArray readMediaFrame(const QString &path);
    // The MIME type of the path's extension, in lower case, or none.
    static std::optional<QString> mimeTypeForPath(const QString &path);
    // The type of bytes whose kind nobody knows.
    static QString genericMimeType();

private:
    QCoro::Task<QString> _loadMediaFile(QString mediaRef, QString fileNameHint, AccountSession session,
                                        std::optional<QString> mediaBaseUrl);
    QCoro::Task<QString> _loadImageFile(QString mediaRef, AccountSession session, std::optional<QString> mediaBaseUrl);
    QCoro::Task<QByteArray> _loadImageBytes(QString mediaRef, AccountSession session,
                                            std::optional<QString> mediaBaseUrl);
    QCoro::Task<QString> _loadPlayableVideoFile(QString mediaRef, QString fileNameHint);
    static QCoro::Task<QString> _sharedImageLoad(std::weak_ptr<MediaAccess> weak, QString mediaRef, quint64 id);
    // A file with the plain content of an encrypted reference: the copy this device keeps, else the
    // blob decrypted into a temporary file.
    struct PlainCopy
    {
        QString path;
        QString name;
        bool decrypted = false;
    };
    QCoro::Task<PlainCopy> _plainCopyOf(LocalMediaEntry entry, QString fileNameHint, AccountSession session,
                                        std::optional<QString> mediaBaseUrl);
    // The plain copy this device keeps for an encrypted reference, when the entry names one.
    QCoro::Task<std::optional<QString>> _keptPlainCopy(LocalMediaEntry entry);
    QCoro::Task<QByteArray> _decryptedBytes(LocalMediaEntry entry, AccountSession session,
                                            std::optional<QString> mediaBaseUrl);
    // A plain file of the reference: the entry's existing local file, else cached or downloaded.
    QCoro::Task<QString> _plainFile(std::optional<LocalMediaEntry> entry, QString mediaRef, QString fileNameHint,
                                    AccountSession session, std::optional<QString> mediaBaseUrl);
    QCoro::Task<> _rememberLocalMediaFile(QString name, QString file, QString mediaRef);
    QCoro::Task<> _imageStep(QString file, std::optional<QString> fileName, QString mediaRef, QString mimeType);

    struct ImageLoad
    {
        quint64 id = 0;
        SharedRun<QString> run;
    };

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<MediaRequestRunner> _runner;
    std::map<QString, ImageLoad> _imageFileLoads;
    quint64 _lastImageLoadId = 0;
    KeyedSharedRuns<QString> _playableVideoLoads;
    KeyedSharedRuns<void> _imageHydrations;
};
