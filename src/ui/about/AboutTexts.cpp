/*
 * Looks each phrase up at the moment of the call, so a changed language shows as soon as a text is
 * asked for again; labels and channels are joined on untranslated.
 */
#include "ui/about/AboutTexts.h"

#include <QCoreApplication>

namespace AboutTexts {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("AboutTexts", text); }

} // namespace

QString downloading() { return tr("Downloading update..."); }
QString checking() { return tr("Checking for updates..."); }
QString feedUnavailable() { return tr("Update feed unavailable right now."); }
QString checkPrompt() { return tr("Check whether a newer build is available for this device."); }
QString upToDate() { return tr("You're on the latest version."); }
QString updateAvailable(const QString &label) { return tr("Update available: ") + label; }
QString versionLine(const QString &label, const QString &channel) { return tr("Version") + QStringLiteral(": ") + label + QStringLiteral(" - ") + channel; }
QString installPrompt(const QString &label)
{
    // The spaces belong to the translation keys: "Version " here is a different entry from the
    // "Version" in versionLine().
    return tr("Version ") + label + tr(" is downloaded and verified. The app will close to install it.");
}

} // namespace AboutTexts
