/*
 * Checks the wording, symbols and permission answers that the conversation history shows for
 * calls, voice chats, tasks, days, snippets and errors. Most tests are pairs: a slot ending in
 * _data fills a table, and Qt Test runs the slot without that ending once for each row, fetching
 * the columns by name. The card and task tests share one point of view from groupNames(), where
 * the user is 100, Bob is 200 and the conversation is group 7. The current time is passed in as a
 * value and not read from the clock, so the expected dates hold on whatever day the tests run.
 */
#include "HistoryFixtures.h"
#include "support/TestRegistry.h"
#include "ui/conversation/DialogErrorText.h"
#include "ui/conversation/DialogTextHelpers.h"
#include "ui/conversation/HistoryCards.h"
#include "media/MediaTransferException.h"
#include "protocol/TalvoProtocolException.h"

#include <QTest>

using namespace HistoryFixtures;
// Table columns are stored by meta type, so these types are declared to Qt before addColumn and
// QFETCH use them. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Only 200 has a member name, so another UIN such as 300 falls back to its number. groupRole is
// the role stored in the conversation itself; left empty, it makes sure that a role given through
// HistoryCardContext is the one being tested.
DialogNames groupNames(std::optional<int> groupRole = std::nullopt)
{
    return {.selfUin = QStringLiteral("100"),
            .openerTitle = QStringLiteral("Team"),
            .conversation = LocalConversation({.conversationId = 7, .type = LocalConversation::typeGroup,
                                               .title = QStringLiteral("Team"), .groupRole = groupRole}),
            .participantNames = {{QStringLiteral("200"), QStringLiteral("Bob")}}};
}

} // namespace

// The class has no fields and no init or cleanup slots. Each test builds its own names, context
// and entries, so none depends on the order in which they run.
class TestHistoryCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // State and media type are not worded separately. Types 1 and 2 are told apart in states 0 and
    // 1, the later states are checked with one of the two, and type 3 has wording of its own in
    // each state from 0 to 6.
    void callStatus_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mediaType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("outgoing voice") << 0 << 1 << "Calling…";
        QTest::newRow("outgoing video") << 0 << 2 << "Starting video call…";
        QTest::newRow("outgoing remote desktop") << 0 << 3 << "Remote desktop request sent";
        QTest::newRow("incoming voice") << 1 << 1 << "Incoming voice call";
        QTest::newRow("incoming video") << 1 << 2 << "Incoming video call";
        QTest::newRow("incoming remote desktop") << 1 << 3 << "Remote Desktop";
        // For media type 3, ringing (state 2) reads the same as just sent (state 0), while a voice
        // call in state 2 reads "Ringing…".
        QTest::newRow("ringing remote desktop") << 2 << 3 << "Remote desktop request sent";
        QTest::newRow("active remote desktop") << 3 << 3 << "Remote desktop session active";
        // States 4, 5 and 6 share one ending text for media type 3. Voice calls keep them apart as
        // declined, ended and missed.
        QTest::newRow("declined remote desktop") << 4 << 3 << "Remote desktop session ended";
        QTest::newRow("ended remote desktop") << 5 << 3 << "Remote desktop session ended";
        QTest::newRow("missed remote desktop") << 6 << 3 << "Remote desktop session ended";
        // Media type 7 has no wording of its own, so state 5 has to give the "Call ended" of type
        // 1 and not an empty text.
        QTest::newRow("unknown kind reads as voice") << 5 << 7 << "Call ended";
        QTest::newRow("ringing") << 2 << 1 << "Ringing…";
        QTest::newRow("active") << 3 << 2 << "Call connected";
        QTest::newRow("rejected") << 4 << 1 << "Call declined";
        QTest::newRow("ended") << 5 << 1 << "Call ended";
        QTest::newRow("missed") << 6 << 1 << "Missed call";
    }
    void callStatus()
    {
        QFETCH(int, state);
        QFETCH(int, mediaType);
        QFETCH(QString, expected);
        // The time is 0 in every row, so no expected text rests on it.
        QCOMPARE(HistoryCards::callStatus(call(QStringLiteral("c"), 0, state, mediaType)), expected);
    }

    void aCallShowsItsKind_data()
    {
        QTest::addColumn<int>("mediaType");
        QTest::addColumn<QString>("symbol");
        // The symbols are single code points from Unicode's private use area, so they mean
        // something only in the icon font that draws them. Changing an icon means changing its
        // code point here as well.
        QTest::newRow("voice") << 1 << "\ue0b0";
        QTest::newRow("video") << 2 << "\ue04b";
        QTest::newRow("remote desktop") << 3 << "\ue30c";
    }
    void aCallShowsItsKind()
    {
        QFETCH(int, mediaType);
        QFETCH(QString, symbol);
        const auto names = groupNames();
        // The context takes the address of names, so names has to be a local variable that lives
        // for as long as the context is used.
        const HistoryCardContext context{.names = &names, .now = QDateTime::fromMSecsSinceEpoch(at(10, 12))};
        const LocalCallHistoryEntry entry = call(QStringLiteral("c"), at(10, 9), 5, mediaType);
        const auto card = HistoryCards::card({DialogHistoryEntryKind::callHistoryCard, entry}, context);
        QCOMPARE(card.value(QStringLiteral("symbol")).toString(), symbol);
        // The status is compared with callStatus() and not with a literal. The wording is fixed by
        // the callStatus table; what counts here is that the card and that function agree.
        QCOMPARE(card.value(QStringLiteral("status")).toString(), HistoryCards::callStatus(entry));
    }

    // A title made only of spaces counts as missing. The card then shows the peer's number, even
    // though names holds the member name Bob for 200.
    void aBlankPeerTitleShowsTheUin()
    {
        const auto names = groupNames();
        // fields() is taken as a copy, changed, and turned into a new entry below, so the entry
        // from the fixture is not altered.
        auto entry = call(QStringLiteral("c"), at(10, 9)).fields();
        entry.peerTitle = QStringLiteral("  ");
        const HistoryCardContext context{.names = &names, .now = QDateTime::fromMSecsSinceEpoch(at(10, 12))};
        const auto card = HistoryCards::card({DialogHistoryEntryKind::callHistoryCard, LocalCallHistoryEntry(entry)}, context);
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("UIN 200"));
        // at(10, 9) is 09:00 on 10 March 2026. The card gives the full date even though the
        // context's current time is noon on that same day.
        QCOMPARE(card.value(QStringLiteral("time")).toString(), QStringLiteral("10.03.2026 09:00"));
    }

    // The kind chooses both the verb and whose name is shown: the actor's for kinds 1 and 4, the
    // participant's for kinds 2 and 3.
    void voiceTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("participant");
        QTest::addColumn<QString>("expected");
        QTest::newRow("started by me") << 1 << "100" << "" << "Me started a voice chat";
        // The actor 200 is Bob, yet the text says "Participants". With kind 2 an empty participant
        // is not replaced by the actor.
        QTest::newRow("joined without a participant") << 2 << "200" << "" << "Participants joined the voice chat";
        // Actor and participant differ on purpose. Taking the actor by mistake would give "Me left
        // the voice chat".
        QTest::newRow("left, by member name") << 3 << "100" << "200" << "Bob left the voice chat";
        QTest::newRow("ended by an unknown uin") << 4 << "300" << "" << "UIN 300 ended the voice chat";
        // A kind without a verb of its own, here 9, gives a neutral text that names nobody.
        QTest::newRow("unknown kind") << 9 << "100" << "" << "Voice chat";
    }
    void voiceTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, actor);
        QFETCH(QString, participant);
        QFETCH(QString, expected);
        const HistoryVoiceEvent event{.roomId = QStringLiteral("r"), .kind = kind, .actorUin = actor, .participantUin = participant};
        QCOMPARE(HistoryCards::voiceEventText(event, groupNames()), expected);
    }

    // The user is 100, so starter 100 means an own room. Role 0 may end only that one, while roles
    // 1 and 2 may also end a room started by 200.
    void whoMayEndARoom_data()
    {
        QTest::addColumn<QString>("starter");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("mayEnd");
        QTest::newRow("member, someone else's room") << "200" << 0 << false;
        QTest::newRow("member, own room") << "100" << 0 << true;
        QTest::newRow("admin, someone else's room") << "200" << 1 << true;
        QTest::newRow("owner") << "200" << 2 << true;
    }
    void whoMayEndARoom()
    {
        QFETCH(QString, starter);
        QFETCH(int, role);
        QFETCH(bool, mayEnd);
        const auto names = groupNames();
        // groupNames() is called without a role here, so the answer can come only from memberRole.
        const HistoryCardContext context{.names = &names, .memberRole = role};
        QCOMPARE(HistoryCards::canEndRoom({.roomId = QStringLiteral("r"), .starterUin = starter}, context), mayEnd);
        // Without a fetched role the stored group role counts.
        const auto stored = groupNames(role);
        QCOMPARE(HistoryCards::canEndRoom({.roomId = QStringLiteral("r"), .starterUin = starter}, {.names = &stored}), mayEnd);
    }

    // Claiming and opening follow separate rules. A claim needs status 1 and no assignee; opening
    // needs the user to be the owner or the assignee. With status 1 and owner 300, user 100 may
    // therefore claim the task but not open it yet.
    void taskButtons_data()
    {
        QTest::addColumn<std::optional<QString>>("assignee");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("claim");
        QTest::addColumn<bool>("open");
        QTest::newRow("open, mine") << std::optional<QString>() << 1 << "100" << true << true;
        QTest::newRow("open, someone else's") << std::optional<QString>() << 1 << "300" << true << false;
        QTest::newRow("assigned to me") << std::optional<QString>(QStringLiteral("100")) << 2 << "300" << false << true;
        QTest::newRow("done, unassigned") << std::optional<QString>() << 3 << "300" << false << false;
        // Status 4 ends the claim but not the access: owner 100 can still open the task.
        QTest::newRow("canceled") << std::optional<QString>() << 4 << "100" << false << true;
    }
    void taskButtons()
    {
        QFETCH(std::optional<QString>, assignee);
        QFETCH(int, status);
        QFETCH(QString, owner);
        QFETCH(bool, claim);
        QFETCH(bool, open);
        auto fields = task(50).fields();
        fields.taskAssigneeUin = assignee;
        fields.taskStatus = status;
        fields.taskOwnerUin = owner;
        const LocalConversation item(fields);
        QCOMPARE(HistoryCards::canClaimTask(item, groupNames()), claim);
        QCOMPARE(HistoryCards::canOpenTask(item, groupNames()), open);
        // Outside a group nothing can be claimed. The check runs for each row, so it also covers
        // the two rows in which the same task is claimable in the group.
        auto privateNames = groupNames();
        privateNames.conversation = LocalConversation({.conversationId = 7, .type = 0});
        QVERIFY(!HistoryCards::canClaimTask(item, privateNames));
    }

    // Owner and assignee by the best name known: a member's, a contact's, the private
    // conversation's own title for its peer; the UIN only when none is.
    void taskPeopleAreNamed_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<std::optional<QString>>("uin");
        QTest::addColumn<QString>("label");
        // An absent UIN is not an unknown person. It means that the task has no assignee, so the
        // label invites a claim and shows no number.
        QTest::newRow("nobody yet") << true << std::optional<QString>() << "Open to claim";
        QTest::newRow("the user") << true << std::optional<QString>(QStringLiteral("100")) << "Me";
        QTest::newRow("a member") << true << std::optional<QString>(QStringLiteral("200")) << "Bob";
        QTest::newRow("a contact outside the members") << true << std::optional<QString>(QStringLiteral("300")) << "Carol";
        QTest::newRow("a contact, in a private conversation") << false << std::optional<QString>(QStringLiteral("300")) << "Carol";
        // The private conversation built in the test has peer 400 and title "Dave", so its title
        // serves as that person's name.
        QTest::newRow("the peer, by the conversation's title") << false << std::optional<QString>(QStringLiteral("400"))
                                                               << "Dave";
        // The same UIN 400 inside the group. The title "Team" names the group and not a person, so
        // it must not be used, and the number is left.
        QTest::newRow("nobody known") << true << std::optional<QString>(QStringLiteral("400")) << "UIN 400";
    }
    void taskPeopleAreNamed()
    {
        QFETCH(bool, inGroup);
        QFETCH(std::optional<QString>, uin);
        QFETCH(QString, label);
        auto names = groupNames();
        names.contactNames = {{QStringLiteral("300"), QStringLiteral("Carol")}, {QStringLiteral("500"), QStringLiteral("  ")}};
        if (!inGroup) {
            // Members are cleared so that in the private rows a name can come only from the
            // contacts or from the conversation's title.
            names.participantNames.clear();
            names.conversation = LocalConversation(
                {.conversationId = 7, .type = 0, .peerUin = QStringLiteral("400"), .title = QStringLiteral("Dave")});
        }
        QCOMPARE(DialogTextHelpers::taskParticipantLabel(names, uin), label);
    }

    // The current time is noon on 10 March 2026 in each row. The year is left out while it equals
    // the current one, and it is added for the 2024 row.
    void dayLabels_data()
    {
        QTest::addColumn<qint64>("day");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // 23:59 on the 9th is only 12 hours and 1 minute before the current time. The label
        // therefore has to compare calendar dates; counting full days of 24 hours would give zero.
        QTest::newRow("yesterday") << at(9, 23, 59) << "en" << "yesterday";
        QTest::newRow("today shows its date") << at(10, 1) << "en" << "10 March";
        // The month's name and its grammatical form come from the locale passed in, not from the
        // system's.
        QTest::newRow("earlier this year") << at(2, 1) << "ru" << "2 марта";
        // The date is built in local time because the test reads the milliseconds back as local
        // time. Built as UTC, it could fall on another day in some time zones.
        QTest::newRow("an earlier year")
            << QDateTime(QDate(2024, 12, 31), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch() << "en" << "31 December 2024";
    }
    void dayLabels()
    {
        QFETCH(qint64, day);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(DialogTextHelpers::historyDayLabel(QDateTime::fromMSecsSinceEpoch(day),
                                                    QDateTime::fromMSecsSinceEpoch(at(10, 12)), locale),
                 expected);
    }

    // A snippet stands on one line, whatever line breaks its text holds.
    void snippets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("line feed") << "one\ntwo" << "one two";
        QTest::newRow("carriage return") << "one\rtwo" << "one two";
        // A carriage return and line feed together become one space. Replacing each character on
        // its own would leave two.
        QTest::newRow("both") << "one\r\ntwo" << "one two";
        // U+2028 and U+2029 break a line just as "\n" does, but a search for "\n" and "\r" alone
        // would miss them.
        QTest::newRow("line separator") << QStringLiteral("one\u2028two") << "one two";
        QTest::newRow("paragraph separator") << QStringLiteral("one\u2029two") << "one two";
        // Line breaks at either end are dropped together with the blanks around them and do not
        // become spaces.
        QTest::newRow("surrounding blanks") << "  \r\none\n  " << "one";
    }
    void snippets()
    {
        QFETCH(QString, text);
        QFETCH(QString, snippet);
        QCOMPARE(DialogTextHelpers::messageSnippet(LocalMessage({.textContent = text})), snippet);
    }

    // std::exception_ptr keeps the type of the exception it holds, so one column can carry
    // protocol and media errors, and describe() has to tell them apart.
    void errorTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        const auto protocol = [](const char *message, int code) {
            return std::make_exception_ptr(TalvoProtocolException(QString::fromUtf8(message), code));
        };
        // Codes 11, 12 and 18 replace the server's message with a text for the user. For 12 and 18
        // the message still matters, since it selects the more exact text: "Posting restricted
        // here" gives the read-only group text, while "x" gives the general one.
        QTest::newRow("11") << protocol("nope", 11) << "User not found.";
        QTest::newRow("12 posting") << protocol("Posting restricted here", 12)
                                    << "You can read this group, but you can't send messages here.";
        QTest::newRow("12") << protocol("x", 12) << "Permission denied.";
        // With code 18 the message tells whose call is in the way. "busy" in the third of these
        // rows names neither side, so the text names neither.
        QTest::newRow("18 self") << protocol("You are already in another call.", 18) << "You already have an active call.";
        QTest::newRow("18 peer") << protocol("The other user is already in another call.", 18)
                                 << "The other user is already in another call.";
        QTest::newRow("18") << protocol("busy", 18) << "One of the users is already in another call.";
        // A code without a text of its own, here 40, lets the server's message through unchanged.
        QTest::newRow("other code") << protocol("Server says no", 40) << "Server says no";
        // Here the exception's message works as an identifier that is looked up, not as text for
        // the user.
        QTest::newRow("media code") << std::make_exception_ptr(MediaTransferException(QStringLiteral("empty_attachment")))
                                    << "The selected file is empty.";
        QTest::newRow("too large") << std::make_exception_ptr(MediaTransferException(QStringLiteral("attachment_too_large")))
                                   << "The selected attachment is too large. Files up to 32 MB can be sent.";
        // The number decides here and not the message: "big" does not appear in the result. 413 is
        // the HTTP status for a request body that is too large.
        QTest::newRow("413") << std::make_exception_ptr(MediaTransferException(QStringLiteral("big"), 413))
                             << "The selected image is too large.";
        // The phrase has to be recognised inside a longer message and in spite of its capitals.
        QTest::newRow("no app") << std::make_exception_ptr(MediaTransferException(QStringLiteral("No APP found for x")))
                                << "Couldn't open the attachment on this device.";
    }
    void errorTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        QCOMPARE(DialogErrorText::describe(error), expected);
    }

    // An empty code and one without a text of its own both give the general failure text, so a raw
    // identifier such as the one ending in _x is not shown to the user.
    void transcriptErrors()
    {
        QCOMPARE(DialogErrorText::transcriptError(QStringLiteral("moonshine_model_missing")),
                 QStringLiteral("The local Russian speech model is not installed on this device yet."));
        QCOMPARE(DialogErrorText::transcriptError(QString()), QStringLiteral("Local transcription failed."));
        QCOMPARE(DialogErrorText::transcriptError(QStringLiteral("transcription_media_unsupported_x")),
                 QStringLiteral("Local transcription failed."));
    }
};

// The class is defined in a .cpp file, so its moc output is included below, once the class is
// complete. Without that include the functions declared by Q_OBJECT would be missing at link time.
TALVO_TEST_GUILESS_MAIN(TestHistoryCards)
#include "tst_historycards.moc"
