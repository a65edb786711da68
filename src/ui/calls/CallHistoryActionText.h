#pragma once

#include "settings/ContactCallPrivacy.h"

#include <QString>
#include <QStringList>

// The texts of what the user does with the calls history: the redial and delete questions, the
// actions menu, the room buttons and the notices, in the active language.
namespace CallHistoryActionText {

QString redialTitle();
QString redialQuestion(const QString &peerTitle);
// The yes button of the redial question for the entry's media type.
QString redialConfirm(int mediaType);
QString cancel();
QString deleteTitle();
QString deleteQuestion(const QString &peerTitle);
// The seven rows of the actions menu for a peer with this call privacy, in menu order.
QStringList menuRows(ContactCallPrivacy privacy);
QString privacyNotice(ContactCallPrivacy privacy);
QString noteSaved();
QString noteDeleted();
QString entryDeleted();
QString roomButton(bool joined);

} // namespace CallHistoryActionText
