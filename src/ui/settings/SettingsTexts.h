#pragma once

#include "settings/ContactCallPrivacy.h"

#include <QString>

// The texts the settings tab's view-models make, in the active language (AppLocalizations installs
// the translation). English is the source; the Russian forms live in the translation files. The
// pages' own labels are translated in QML under the same context.
namespace SettingsTexts {

QString uinLabel(const QString &uin);
QString uinCopied();
QString versionFooter();
QString profileUpdated();
QString displayNameRequired();
QString noCamera();
QString usageReset();
QString cacheCleared();
QString modelInstalled();
QString modelDownloadFailed();
QString modelExtractFailed();
QString modelInvalid();
QString modelInstallFailed();

QString online();
QString lastSeenAt(const QString &when);
QString lastSeenRecently();
QString noOtherDevices();
QString noRestrictedContacts();
QString noContactsYet();
// The name of the language the texts are shown in, as that language writes it.
QString languageName(const QString &localeName);
// The label of a blocklist row, of the picker's row, and the notice once it is set.
QString policyRowLabel(ContactCallPrivacy policy);
QString policyPickerLabel(ContactCallPrivacy policy);
QString policySetNotice(ContactCallPrivacy policy);

} // namespace SettingsTexts
