#include "platform/FreeName.h"

namespace FreeName {

QString next(const QString &name, const QSet<QString> &taken)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
}

} // namespace FreeName
