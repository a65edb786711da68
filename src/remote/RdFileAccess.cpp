/*
 * Translates file access modes to their wire words and back; unknown, empty or differently cased
 * text reads as the least access.
 */
#include "remote/RdFileAccess.h"

QString RdFileAccessModes::wireText(RdFileAccessMode mode)
{
    switch (mode) {
    case RdFileAccessMode::full:
        return QStringLiteral("full");
    case RdFileAccessMode::readOnly:
        return QStringLiteral("read_only");
    // Shares the final return, which also gives a value outside the enum a defined result.
    case RdFileAccessMode::none:
        break;
    }
    return QStringLiteral("none");
}

RdFileAccessMode RdFileAccessModes::fromWire(const QString &text)
{
    if (text == QLatin1String("full")) {
        return RdFileAccessMode::full;
    }
    if (text == QLatin1String("read_only")) {
        return RdFileAccessMode::readOnly;
    }
    return RdFileAccessMode::none;
}
