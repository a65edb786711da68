/*
 * Divides the count by 1024 until it fits a unit; GB is the last, so larger counts just keep
 * growing there.
 */
#include "ui/widgets/ByteSizeText.h"

#include <array>

QString ByteSizeText::format(qint64 bytes)
{
    static const std::array<QString, 4> units{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                              QStringLiteral("GB")};
    double value = double(bytes);
    size_t unit = 0;
    while (value >= 1024.0 && unit < units.size() - 1) {
        value /= 1024.0;
        ++unit;
    }
    // Decided before rounding: 10239 bytes (9.999 KB) read "10.0 KB", 10240 read "10 KB".
    const int decimals = (value < 10.0 && unit > 0) ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + units[unit];
}

std::optional<QString> ByteSizeText::forAttachment(std::optional<qint64> bytes)
{
    if (!bytes || *bytes < 1) {
        return std::nullopt;
    }
    return format(*bytes);
}
