/*
 * Turns the numbers of a transfer snapshot into display text. statistics() takes rate and time
 * left at a given moment and passes them through the byte and time formatters, while
 * breakablePath() works on its own.
 */
#include "ui/remotefiles/RdTransferText.h"

#include "ui/remotefiles/RemoteFilesTexts.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace RdTransferText {

namespace {

const QString unknown = QStringLiteral("—");

} // namespace

QString formatBytes(double bytes)
{
    if (bytes < 1) {
        return QStringLiteral("0 B");
    }
    static const std::array<QString, 5> units{QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                              QStringLiteral("GB"), QStringLiteral("TB")};
    std::size_t unit = 0;
    double value = bytes;
    // Stops at the last unit, so 5120 TB stays "5120 TB" rather than running past the array.
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    const int decimals = value < 100 && unit > 0 ? 1 : 0;
    return QString::number(value, 'f', decimals) + u' ' + units.at(unit);
}

QString formatEta(std::chrono::milliseconds left)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    const qint64 minutes = seconds / 60;
    if (minutes == 0) {
        return QString::number(seconds) + u's';
    }
    return QStringLiteral("%1m %2s").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString statistics(const RdFileTransferSnapshot &transfer, qint64 nowMs)
{
    const auto rate = transfer.bytesPerSecond(nowMs);
    const auto eta = transfer.eta(nowMs);
    // The rate is rounded first: 0.6 would fall under the one-byte limit and read "0 B/s", but
    // becomes "1 B/s".
    const QString done = formatBytes(double(transfer.offset)) + RemoteFilesTexts::statsOf()
        + formatBytes(double(transfer.size)) + QStringLiteral(" • ")
        + (rate ? formatBytes(std::round(*rate)) + QStringLiteral("/s") : unknown);
    // The size check keeps a transfer of size 0 from counting as complete at offset 0.
    if (transfer.isFinished() || (transfer.size > 0 && transfer.offset >= transfer.size)) {
        return done;
    }
    return done + RemoteFilesTexts::statsEta() + (eta ? formatEta(*eta) : unknown);
}

QString breakablePath(const QString &path)
{
    QString shown;
    // Room for one separator in eight characters; a path with more just grows the string.
    shown.reserve(path.size() + path.size() / 8);
    for (const QChar c : path) {
        shown += c;
        if (c == u'/' || c == u'\\') {
            shown += QChar(0x200B);
        }
    }
    return shown;
}

} // namespace RdTransferText
