#pragma once

#include <QString>

// The user profile's texts in the active language (AppLocalizations installs the translation).
// English is the source; the Russian forms live in the translation files under "ProfileTexts".
namespace ProfileTexts {

QString call();
QString video();
QString notifications();
QString search();
QString tasks();
QString encryption();
QString more();
QString openChat();
QString uin();
QString lastSeen();
QString messages();
QString media();
QString files();
QString voice();
QString commonGroups();
QString noCommonGroups();
QString online();
QString lastSeenRecently();
QString lastSeenAt(const QString &time);
QString rename();
QString clearMessages();
QString clearQuestion();
QString blockCalls();
QString allowCalls();
QString invisibleCalls();
QString disableInvisibility();
QString callsBlocked();
QString callsHidden();
QString callPrivacyReset();
QString contactName();
QString nameVisibleOnlyToYou();
QString originalName(const QString &name);
QString leaveEmptyHint();
QString save();
QString cancel();
QString contactNameSaved();
QString contactNameReset();
QString safetyNumber();
QString compareHint();
QString keysChanged();
QString ok();
// The same in both languages.
QString uinLabel(const QString &uin);

} // namespace ProfileTexts
