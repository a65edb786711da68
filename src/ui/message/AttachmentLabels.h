#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The texts of voice and file cards that do not depend on the language.
namespace AttachmentLabels {

// "m:ss" with the minutes unpadded: 7 s is "0:07", 3725 s is "62:05".
QString duration(qint64 milliseconds);

// Position over total, 0..1; 0 without a total.
double progress(qint64 positionMs, qint64 totalMs);

// The stored name when it is not blank, else the given one, else "attachment".
QString displayFileName(const std::optional<QString> &storedName, const QString &fallbackName);

// "PDF", "Image", "DOCX", ...: from the MIME type when there is one, else from the name's extension.
std::optional<QString> typeLabel(const std::optional<QString> &mimeType, const QString &name);

// The type and the size, whichever exist, joined by " · ".
std::optional<QString> details(const std::optional<QString> &type, const std::optional<qint64> &sizeBytes);

} // namespace AttachmentLabels
