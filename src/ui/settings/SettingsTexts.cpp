/*
 * Makes the texts of the settings view-models, looking nearly all of them up on each call, so a
 * change of language shows the next time a text is asked for. The policy functions word one
 * ContactCallPrivacy value in three ways: as a state, as a choice and as a confirmation.
 */
#include "ui/settings/SettingsTexts.h"

#include <QCoreApplication>

namespace SettingsTexts {

namespace {

// The context must match the one in the translation files; a text without a translation comes back
// as the English source.
QString tr(const char *text) { return QCoreApplication::translate("SettingsTexts", text); }

} // namespace

// The same in both languages.
QString uinLabel(const QString &uin) { return QStringLiteral("UIN ") + uin; }
QString uinCopied() { return tr("UIN copied."); }
QString profileUpdated() { return tr("Profile updated."); }
QString displayNameRequired() { return tr("Enter a display name."); }
QString noCamera() { return tr("No camera found."); }
QString usageReset() { return tr("Network usage statistics reset."); }
QString cacheCleared() { return tr("Media cache cleared."); }
QString modelInstalled() { return tr("Speech model installed"); }
QString modelDownloadFailed() { return tr("Could not download the speech model."); }
QString modelExtractFailed() { return tr("Could not unpack the speech model. Check free storage and try again."); }
QString modelInvalid() { return tr("Downloaded speech model is invalid."); }
QString modelInstallFailed() { return tr("Could not install the speech model."); }
QString online() { return tr("online"); }
// The time is joined on after the translated words, so a translation cannot move it: "12:30" gives
// "last seen at 12:30" in English.
QString lastSeenAt(const QString &when) { return tr("last seen at ") + when; }
QString lastSeenRecently() { return tr("last seen recently"); }
QString noOtherDevices() { return tr("No other devices linked."); }
QString noRestrictedContacts() { return tr("No blocked or hidden contacts."); }
QString noContactsYet() { return tr("No contacts available yet."); }
QString languageName(const QString &localeName)
{
    // Any name but exactly "ru" counts as English, so "ru_RU" would give "English" too.
    return localeName == QStringLiteral("ru") ? tr("Russian") : QStringLiteral("English");
}

QString policyRowLabel(ContactCallPrivacy policy)
{
    switch (policy) {
    case ContactCallPrivacy::blocked:
        return tr("Blocked");
    case ContactCallPrivacy::invisible:
        return tr("Hidden");
    // Leaves the switch instead of returning, so the return below also serves a value outside the
    // enum. With no default case, the compiler can warn when an enumerator is added and not
    // handled.
    case ContactCallPrivacy::allow:
        break;
    }
    return tr("Allow Calls");
}

QString policyPickerLabel(ContactCallPrivacy policy)
{
    switch (policy) {
    case ContactCallPrivacy::blocked:
        return tr("Block Calls");
    case ContactCallPrivacy::invisible:
        return tr("Invisible Calls");
    case ContactCallPrivacy::allow:
        break;
    }
    return tr("Allow Calls");
}

QString policySetNotice(ContactCallPrivacy policy)
{
    switch (policy) {
    case ContactCallPrivacy::blocked:
        return tr("Calls from this contact are blocked.");
    case ContactCallPrivacy::invisible:
        return tr("Calls from this contact are hidden.");
    case ContactCallPrivacy::allow:
        break;
    }
    return tr("Call privacy reset for this contact.");
}

// The literals around TALVO_VERSION join at compile time, so it must be a string literal, while
// the build number is a number: "1.2" and 7 would give "talvo v1.2+7".
QString versionFooter() { return QStringLiteral("talvo v" TALVO_VERSION "+") + QString::number(TALVO_BUILD_NUMBER); }

} // namespace SettingsTexts
