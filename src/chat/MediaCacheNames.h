#pragma once

#include <QSize>
#include <QString>

// The naming rules of the chat service's part of the media cache: where a kept copy of a file goes
// in a media reference's folder, where an image's preview lies, how large a preview is, and the
// fixed name under which the encrypted blob of a reference is cached (so that no kept plain copy or
// preview is ever taken for the blob, nor the blob for one of them).
namespace MediaCacheNames {

inline constexpr qint64 maxPreviewSide = 512;

// The encrypted blob of an end-to-end encrypted reference, as downloaded.
QString encryptedBlobName();

// The reference of an attachment staged for sending under the client message id, and whether a
// reference is one: such a file stays in the outbox until its upload is done.
QString stagedMediaRef(const QString &clientMessageId);
bool isStagedMediaRef(const QString &mediaRef);

// The file a copy of `source` is kept as in `folder`: the source itself when it already lies in
// the folder and is neither a preview nor the blob; else the given name (the source's base name
// when blank) with characters no platform allows replaced by "_", keeping its extension, else the
// source's, else `defaultExtension` (with its full stop). A name a peer chose that would be taken
// for a preview or the blob gets "_" before its extension.
QString keptCopyTarget(const QString &folder, const QString &source, const QString &name,
                       const QString &defaultExtension);

// "<name without extension>_preview.png" beside the file.
QString previewFileFor(const QString &file);

// The size of the preview of an image of `full` size: its longer side at most maxPreviewSide, the
// shorter scaled in proportion, each side at least 1.
QSize previewSize(QSize full);

// Whether the two paths name the same file (normalised, case ignored).
bool samePath(const QString &a, const QString &b);

} // namespace MediaCacheNames
