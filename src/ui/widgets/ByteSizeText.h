#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Byte counts for people: B, KB, MB or GB by powers of 1024, one decimal below 10 of a unit above
// bytes ("1.5 KB", "10 KB", "5.0 GB"), whole numbers otherwise.
namespace ByteSizeText {

QString format(qint64 bytes);

// The size line of an attachment: none when the size is unknown or below one byte.
std::optional<QString> forAttachment(std::optional<qint64> bytes);

} // namespace ByteSizeText
