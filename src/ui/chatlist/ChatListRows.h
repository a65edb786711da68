#pragma once

#include "db/LocalConversation.h"
#include "ui/widgets/AppAvatarKind.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

// What the chat list decides about a conversation, as plain functions of the stored row and what
// the list knows beside it, so that the rules are tested without a screen.
namespace ChatListRows {

// What a row's texts depend on besides the conversation itself.
struct Context
{
    QString ownUin;
    // The shown name of each contact, by UIN.
    QHash<QString, QString> contactNames;
    QSet<qint64> pinned;
};

bool isSavedMessages(const LocalConversation &conversation, const QString &ownUin);

// Where a conversation sorts, worked out once per conversation rather than once per comparison.
struct SortKey
{
    bool saved = false;
    bool pinned = false;
    qint64 lastMessageAtMs = 0;
    qint64 conversationId = 0;

    // Saved messages first, then pinned, then the latest message first, then the smaller id.
    bool operator<(const SortKey &other) const;
};
SortKey sortKey(const LocalConversation &conversation, const Context &context);
// The conversations in list order.
QList<LocalConversation> sorted(QList<LocalConversation> conversations, const Context &context);
QString conversationTitle(const LocalConversation &conversation, const Context &context);
// The last message's preview, the media markers in words.
QString conversationSubtitle(const std::optional<QString> &lastMessageText);
// "<who> typing...", where the user typing on another device is named by the row's title.
QString typingSubtitle(const QString &typingUin, const QString &ownUin, const QString &title);
// "HH:mm" for today or later, the weekday for one to six days back, "d.MM" before that.
QString formatTime(const std::optional<QDateTime> &at, const QDate &today, const QLocale &locale);
AppAvatarKind::Value conversationAvatarKind(const LocalConversation &conversation, const QString &ownUin);
// The Material Icons glyph shown before the title.
QString conversationTypeIcon(const LocalConversation &conversation, const QString &ownUin);
// Private conversations with someone other than the user carry the online and note marks.
bool hasPeerMarks(const LocalConversation &conversation, const QString &ownUin);

} // namespace ChatListRows
