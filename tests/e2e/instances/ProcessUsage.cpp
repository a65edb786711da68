#include "ProcessUsage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace {

std::optional<QByteArray> procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

namespace ProcessUsage {

std::optional<qint64> residentKib(qint64 pid)
{
    const std::optional<QByteArray> status = procFile(pid, "status");
    if (!status) {
        return std::nullopt;
    }
    for (const QByteArray &line : status->split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return std::nullopt;
}

std::optional<double> cpuSeconds(qint64 pid)
{
    const std::optional<QByteArray> stat = procFile(pid, "stat");
    if (!stat) {
        return std::nullopt;
    }
    // The command name may hold blanks: fields count from the parenthesis that closes it.
    const QList<QByteArray> fields = stat->mid(stat->lastIndexOf(')') + 2).split(' ');
    // utime and stime are the stat file's fields 14 and 15, here 11 and 12 (from 0).
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace ProcessUsage
