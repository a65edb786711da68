/*
 * Turns stored values into the short texts a conversation page shows: names, message snippets,
 * titles and times. The name functions work on one DialogNames snapshot and try its sources in a
 * fixed order, taking the next when one has no usable text. An empty name counts as missing, so a
 * lookup that finds nothing and a stored empty name fall through alike. Nothing here keeps state.
 */
#include "ui/conversation/DialogTextHelpers.h"

#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/HistoryEntryBuilder.h"

#include <QLocale>

namespace DialogTextHelpers {

namespace {

// Returns the text trimmed, so a name of blanks only comes out empty and the isEmpty() tests of
// the callers skip it.
QString nonBlank(const QString &text) { return text.trimmed(); }

} // namespace

QString displayNameForMessage(const DialogNames &names, const LocalMessage &message)
{
    const QString &sender = message.senderUin();
    if (sender == names.selfUin) {
        return ConversationTexts::me();
    }
    if (names.isGroup()) {
        if (const QString name = names.participantNames.value(sender); !name.isEmpty()) {
            return name;
        }
        if (const QString name = names.contactNames.value(sender); !name.isEmpty()) {
            return name;
        }
        // In a group the opener's title would name the group and not the sender, so an unknown
        // member is shown by UIN.
        return ConversationTexts::uinLabel(sender);
    }
    if (const QString name = names.contactNames.value(sender); !name.isEmpty()) {
        return name;
    }
    return names.openerTitle;
}

QString messageSnippet(const LocalMessage &message)
{
    QString text = message.textContent().value_or(QString());
    // One line, whatever breaks the text holds ("\r\n" becomes one blank).
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // The "\r\n" pairs must be gone by now: replaced one by one here, "a\r\nb" would get two
    // blanks instead of one.
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) {
        text.replace(lineBreak, QLatin1Char(' '));
    }
    // Text made only of blanks or line breaks ends up empty here and gets the word for its content
    // type instead.
    text = text.trimmed();
    if (!text.isEmpty()) {
        return text;
    }
    switch (message.contentType()) {
    case 1:
        return ConversationTexts::photo();
    case 3:
        return ConversationTexts::file();
    case 4:
        return ConversationTexts::voiceMessage();
    default:
        return QStringLiteral("...");
    }
}

QString taskParticipantLabel(const DialogNames &names, const std::optional<QString> &uin)
{
    if (!uin) {
        return ConversationTexts::openToClaim();
    }
    if (*uin == names.selfUin) {
        return ConversationTexts::me();
    }
    if (const QString member = names.participantNames.value(*uin); !member.isEmpty()) {
        return member;
    }
    // Outside a group (a task in a private conversation, a member list not read yet) the person
    // may still be a contact, or the peer whose conversation this is.
    if (const QString contact = nonBlank(names.contactNames.value(*uin)); !contact.isEmpty()) {
        return contact;
    }
    // A match means the conversation is set, because peerUin() gives nothing without one; the
    // dereference below relies on that.
    if (names.peerUin() == *uin) {
        if (const QString title = nonBlank(names.conversation->title().value_or(QString())); !title.isEmpty()) {
            return title;
        }
    }
    return ConversationTexts::uinLabel(*uin);
}

QString participantDisplayName(const DialogNames &names, const QString &uin)
{
    return uin.isEmpty() ? ConversationTexts::participants() : taskParticipantLabel(names, uin);
}

QString headerTitle(const DialogNames &names)
{
    if (!names.conversation) {
        return names.openerTitle;
    }
    const QString title = names.conversation->title().value_or(QString());
    // Groups and channels are settled by their own title before any peer is looked at.
    if (names.isGroup() || names.isChannel()) {
        return title.isEmpty() ? names.openerTitle : title;
    }
    if (names.isSavedMessages()) {
        return ConversationTexts::savedMessages();
    }
    // The user's own name for a contact wins over the title stored with the conversation.
    if (const auto peer = names.peerUin()) {
        if (const QString contact = nonBlank(names.contactNames.value(*peer)); !contact.isEmpty()) {
            return contact;
        }
    }
    return title.isEmpty() ? names.openerTitle : title;
}

QString formatMsgTime(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString formatTaskDueDateTime(const QDateTime &time)
{
    // 5 March, 09:07 local time, gives "05.03 09:07"; formatCardDateTime writes the day without
    // the leading zero and adds the year.
    return time.toLocalTime().toString(QStringLiteral("dd.MM ")) + formatMsgTime(time);
}

QString formatCardDateTime(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("d.MM.yyyy HH:mm")); }

QString historyDayLabel(const QDateTime &day, const QDateTime &now, const QString &localeName)
{
    const QDateTime start = HistoryEntryBuilder::dayStart(day);
    // Both sides are cut to the start of their day, so the hour doesn't matter: with now at 10 May
    // 09:00, any time on 9 May matches.
    if (start == HistoryEntryBuilder::dayStart(now.addSecs(-24 * 3600))) {
        return ConversationTexts::yesterday();
    }
    // Only the exact name "ru" selects Russian month names; every other value gives English ones,
    // whatever the system locale is.
    const QLocale locale(localeName == QStringLiteral("ru") ? QLocale::Russian : QLocale::English);
    const bool thisYear = start.date().year() == now.toLocalTime().date().year();
    return locale.toString(start.date(), thisYear ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

} // namespace DialogTextHelpers
