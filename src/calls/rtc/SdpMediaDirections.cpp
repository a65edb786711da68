#include "calls/rtc/SdpMediaDirections.h"

#include <functional>

namespace {

// Which media section each line belongs to (-1 before the first m= line), and each section's mid.
struct Sections
{
    QStringList mids;
    QList<int> ofLine;
};

Sections sectionsOf(const QStringList &lines)
{
    Sections sections;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            sections.mids.append(QString());
        } else if (!sections.mids.isEmpty() && line.startsWith(QLatin1String("a=mid:"))) {
            sections.mids.last() = line.mid(6);
        }
        sections.ofLine.append(int(sections.mids.size()) - 1);
    }
    return sections;
}

// Calls `visit` with each line (its text without the line break) and the mid of the media section
// it belongs to (none before the first m= line); `visit` may change the line.
QString forEachLine(const QString &sdp, const std::function<void(QString &line, const QString *mid)> &visit)
{
    QStringList lines = sdp.split(QLatin1Char('\n'));
    // A section's mid may come after its direction: every section's mid is found first.
    const Sections sections = sectionsOf(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &raw = lines[i];
        const bool carriageReturn = raw.endsWith(QLatin1Char('\r'));
        QString line = carriageReturn ? raw.chopped(1) : raw;
        const int section = sections.ofLine[i];
        visit(line, section >= 0 ? &sections.mids[section] : nullptr);
        raw = carriageReturn ? line + QLatin1Char('\r') : line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList SdpMediaDirections::mids(const QString &sdp)
{
    return sectionsOf(sdp.split(QLatin1Char('\n'))).mids;
}

QStringList SdpMediaDirections::midsWith(const QString &sdp, const QString &direction)
{
    QStringList found;
    const QString attribute = QStringLiteral("a=") + direction;
    forEachLine(sdp, [&](QString &line, const QString *mid) {
        if (mid && line.trimmed() == attribute) {
            found.append(*mid);
        }
    });
    return found;
}

QString SdpMediaDirections::rewrite(const QString &sdp, const QStringList &mids, const QString &from,
                                    const QString &to)
{
    if (mids.isEmpty()) {
        return sdp;
    }
    const QString attribute = QStringLiteral("a=") + from;
    return forEachLine(sdp, [&](QString &line, const QString *mid) {
        if (mid && mids.contains(*mid) && line.trimmed() == attribute) {
            line = QStringLiteral("a=") + to;
        }
    });
}
