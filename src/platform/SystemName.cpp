#include "platform/SystemName.h"

#include <QSysInfo>

QString SystemName::current()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}
