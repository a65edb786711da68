/*
 * Turns a media entry's raw values into short card texts. The functions share no state. A missing
 * value leads to a fallback or to no text, so callers need not check their input first;
 * typeLabel's result is meant to be passed on to details.
 */
#include "ui/message/AttachmentLabels.h"

#include "ui/widgets/ByteSizeText.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>

QString AttachmentLabels::duration(qint64 milliseconds)
{
    // Whole seconds, rounded down: 7999 ms counts as 7. A negative time becomes 0.
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double AttachmentLabels::progress(qint64 positionMs, qint64 totalMs)
{
    if (totalMs <= 0) {
        return 0;
    }
    // Without the casts the integer division would give 0 until the end. A position past the total
    // stays at 1.
    return std::clamp(double(positionMs) / double(totalMs), 0.0, 1.0);
}

QString AttachmentLabels::displayFileName(const std::optional<QString> &storedName, const QString &fallbackName)
{
    if (storedName && !storedName->trimmed().isEmpty()) {
        return storedName->trimmed();
    }
    if (!fallbackName.trimmed().isEmpty()) {
        return fallbackName;
    }
    return QStringLiteral("attachment");
}

std::optional<QString> AttachmentLabels::typeLabel(const std::optional<QString> &mimeType, const QString &name)
{
    if (mimeType && !mimeType->isEmpty()) {
        // Looked up before the families, so "audio/mpeg" gives "MP3" and not "Audio".
        static const std::array<std::pair<const char *, const char *>, 8> exact{{{"application/pdf", "PDF"},
                                                                                 {"application/json", "JSON"},
                                                                                 {"application/zip", "ZIP"},
                                                                                 {"text/plain", "TXT"},
                                                                                 {"audio/mpeg", "MP3"},
                                                                                 {"audio/mp4", "M4A"},
                                                                                 {"audio/ogg", "OGG"},
                                                                                 {"audio/webm", "WEBM"}}};
        static const std::array<std::pair<const char *, const char *>, 4> families{
            {{"image/", "Image"}, {"audio/", "Audio"}, {"video/", "Video"}, {"text/", "Text"}}};
        const QString mime = mimeType->toLower();
        for (const auto &[type, label] : exact) {
            // Compares the whole string: "text/plain; charset=utf-8" misses "TXT" here and becomes
            // "Text" through its prefix.
            if (mime == QLatin1String(type)) {
                return QString::fromLatin1(label);
            }
        }
        for (const auto &[prefix, label] : families) {
            if (mime.startsWith(QLatin1String(prefix))) {
                return QString::fromLatin1(label);
            }
        }
        // A MIME type that is present but unknown gives no label; the name's extension is not
        // tried.
        return std::nullopt;
    }
    // Only what follows the last dot counts: "a.tar.gz" gives "GZ".
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty()) {
        return std::nullopt;
    }
    return suffix.toUpper();
}

std::optional<QString> AttachmentLabels::details(const std::optional<QString> &type,
                                                 const std::optional<qint64> &sizeBytes)
{
    const std::optional<QString> size = ByteSizeText::forAttachment(sizeBytes);
    if (type && size) {
        return *type + QStringLiteral(" · ") + *size;
    }
    // With neither value present this returns the empty size.
    return type ? type : size;
}
