/*
 * Works out file names, media references and preview sizes by computation alone, without reading,
 * creating or copying a file. One pair of names is reserved, the encrypted blob's and the
 * previews', and a kept copy is tested against both before its path is returned. Splitting a name
 * at its last full stop is shared by kept copies and previews.
 */
#include "chat/MediaCacheNames.h"

#include "media/MediaCache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace MediaCacheNames {

namespace {

QString cleanedName(const QString &name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString cleaned = name;
    for (QChar &character : cleaned) {
        // Each bad character is replaced one for one, so "a/b:c.jpg" becomes "a_b_c.jpg".
        if (character.unicode() < 0x20 || forbidden.contains(character)) {
            character = QLatin1Char('_');
        }
    }
    return cleaned;
}

// The extension with its full stop, or empty; a name whose only full stop leads it has none.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QString();
}

// Must split exactly where extensionOf does, so that the two parts joined give the name again:
// ".png" stays whole here and has no extension there.
QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

const QString stagedPrefix = QStringLiteral("outbox:");

bool isReservedName(const QString &fileName)
{
    // Case is ignored because some file systems would open the blob under another casing.
    return fileName.compare(encryptedBlobName(), Qt::CaseInsensitive) == 0 || MediaCache::isPreviewName(fileName);
}

} // namespace

QString stagedMediaRef(const QString &clientMessageId)
{
    return stagedPrefix + clientMessageId;
}

bool isStagedMediaRef(const QString &mediaRef)
{
    return mediaRef.startsWith(stagedPrefix);
}

QString encryptedBlobName()
{
    return QStringLiteral("encrypted-blob.talvo");
}

bool samePath(const QString &a, const QString &b)
{
    // The comparison is textual: relative paths are resolved first, but symbolic links are not
    // followed and neither file has to exist.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()).toLower()
        == QDir::cleanPath(QFileInfo(b).absoluteFilePath()).toLower();
}

QString keptCopyTarget(const QString &folder, const QString &source, const QString &name,
                       const QString &defaultExtension)
{
    const QFileInfo sourceInfo(source);
    if (samePath(sourceInfo.absolutePath(), folder) && !isReservedName(sourceInfo.fileName())) {
        return sourceInfo.absoluteFilePath();
    }
    const QString given = name.trimmed();
    const QString cleaned = cleanedName(given.isEmpty() ? sourceInfo.completeBaseName() : given);
    QString extension = extensionOf(cleaned);
    if (extension.isEmpty()) {
        extension = extensionOf(sourceInfo.fileName());
    }
    if (extension.isEmpty()) {
        extension = defaultExtension;
    }
    QString base = withoutExtension(cleaned);
    // Tested on the joined name, since the extension may have come from the source:
    // "encrypted-blob" with a ".talvo" source becomes "encrypted-blob_.talvo".
    if (isReservedName(base + extension)) {
        base += QLatin1Char('_');
    }
    return QDir(folder).filePath(base + extension);
}

QString previewFileFor(const QString &file)
{
    const QFileInfo info(file);
    return QDir(info.absolutePath()).filePath(withoutExtension(info.fileName()) + QStringLiteral("_preview.png"));
}

QSize previewSize(QSize full)
{
    const qint64 w = full.width();
    const qint64 h = full.height();
    // Both sides start as the capped longer side, then the shorter is scaled: 4000x3000 gives
    // 512x384, while 100x50 is not enlarged.
    qint64 b = std::min<qint64>(std::max(w, h), maxPreviewSide);
    qint64 a = b;
    if (w < h) {
        a = std::llround(double(w) * double(b) / double(h));
    } else if (h < w) {
        b = std::llround(double(h) * double(b) / double(w));
    }
    // A very thin image can round to 0, as 3000x1 does, so the lower bound keeps one pixel; an
    // empty size gives 1x1.
    return QSize(int(std::clamp<qint64>(a, 1, maxPreviewSide)), int(std::clamp<qint64>(b, 1, maxPreviewSide)));
}

} // namespace MediaCacheNames
