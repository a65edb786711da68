#pragma once

#include <QString>

// The about screen's texts in the active language; English is the source, Russian in the
// translation files under the same context.
namespace AboutTexts {

QString downloading();
QString checking();
QString feedUnavailable();
QString checkPrompt();
QString upToDate();
QString updateAvailable(const QString &label);
QString versionLine(const QString &label, const QString &channel);
QString installPrompt(const QString &label);

} // namespace AboutTexts
