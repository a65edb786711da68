/*
 * Converts between times since the epoch and the UTC text of the run files. now() reads the system
 * clock and goes through format(), and parseMs() reads such text back to milliseconds.
 */
#include "automation/AutomationTimestamp.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace AutomationTimestamp {

QString format(qint64 microsecondsSinceEpoch)
{
    qint64 milliseconds = microsecondsSinceEpoch / 1000;
    qint64 micros = microsecondsSinceEpoch % 1000;
    // C++ division truncates towards zero, so a time before 1970 can leave a negative remainder.
    // -1 gives 0 and -1, which becomes millisecond -1 and 999 micros.
    if (micros < 0) {
        micros += 1000;
        --milliseconds;
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0) {
        // Padded to three digits: 45 after ".123" has to read ".123045".
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return text + u'Z';
}

QString now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return format(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
}

std::optional<qint64> parseMs(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time.toMSecsSinceEpoch();
}

} // namespace AutomationTimestamp
