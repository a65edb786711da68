#pragma once

#include <QString>

// The texts the settings tab's view-models make, in the active language (AppLocalizations installs
// the translation). English is the source; the Russian forms live in the translation files. The
// pages' own labels are translated in QML under the same context.
namespace SettingsTexts {

QString uinLabel(const QString &uin);
QString uinCopied();
QString versionFooter();
QString profileUpdated();
QString noCamera();
QString usageReset();
QString cacheCleared();
QString modelInstalled();
QString modelDownloadFailed();
QString modelExtractFailed();
QString modelInvalid();
QString modelInstallFailed();

} // namespace SettingsTexts
