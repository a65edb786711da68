#include "ui/settings/SettingsTexts.h"

#include <QCoreApplication>

namespace SettingsTexts {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("SettingsTexts", text); }

} // namespace

// The same in both languages.
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }
QString uinCopied() { return tr("UIN copied."); }
QString profileUpdated() { return tr("Profile updated."); }
QString noCamera() { return tr("No camera found."); }
QString versionFooter() { return QStringLiteral("talvo v" TALVO_VERSION "+") + QString::number(TALVO_BUILD_NUMBER); }

} // namespace SettingsTexts
