/*
 * Feeds small hand-made conversations, member lists and texts to the composer's static helpers and
 * compares what comes back, with no chat service or page involved. A table-driven check is a pair
 * of slots: Qt Test runs the one ending in `_data` first, then calls its partner once per row, and
 * the partner fetches the columns by name. Conversations come from one builder and the user's own
 * UIN from one constant, so a row whose peer equals that constant stands for the user's own saved
 * messages. A -1 in a table means "no value" and is turned into an empty optional before a helper
 * sees it.
 */
#include "support/TestRegistry.h"
#include "ui/conversation/AttachmentSender.h"
#include "ui/conversation/PostingRights.h"
#include "ui/conversation/TaskAssigneeChoices.h"
#include "ui/widgets/TaskDeadlinePicker.h"
#include "ui/conversation/TaskDraft.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Kept as text because the helpers take the user's own UIN that way, while members and assignees
// carry it as the number 100. Tables that spell "100" or qint64(100) rely on this value.
const QString composerSelf = QStringLiteral("100");

// Builds a conversation with just the fields these rules read. The tables use type 0 for private,
// 1 for group, 2 for channel and 3 for task. An argument left out stays an empty optional, which
// the rules treat differently from a known value, so pass nullopt rather than an empty string or a
// zero role.
std::optional<LocalConversation> composerConversation(int type, std::optional<QString> peer = std::nullopt,
                                              std::optional<int> channelRole = std::nullopt, bool canSend = true,
                                              std::optional<QString> title = std::nullopt)
{
    return LocalConversation({.conversationId = 1, .type = type, .peerUin = std::move(peer), .title = std::move(title),
                              .channelRole = channelRole, .canSendMessages = canSend});
}

} // namespace

// The composer's rules as pure functions: task drafting, posting rights, assignees, deadlines and
// the names and kinds of attachments.
class TestComposerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void taskTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isTask");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("assignToSelf");
        QTest::newRow("plain") << "  hello  " << false << "hello" << false;
        // Blanks before the command are skipped, and those around the title are trimmed after it
        // is cut off.
        QTest::newRow("blanks around") << "   /task   Buy milk  " << true << "Buy milk" << false;
        QTest::newRow("me") << "/task @me Buy milk" << true << "Buy milk" << true;
        // The marker assigns the task only when a title follows it. Alone it is itself the title,
        // so "@me" comes back with the flag off.
        QTest::newRow("me alone") << "/task @me" << true << "@me" << false;
        QTest::newRow("command alone") << "/task" << true << "" << false;
        // The command is matched as a bare prefix, with no blank required after it: taking "/task"
        // off "/tasks" leaves the title "s".
        QTest::newRow("plural counts") << "/tasks" << true << "s" << false;
        // The match is case sensitive. Text that is no task still comes back as its trimmed self,
        // unassigned.
        QTest::newRow("capital T") << "/Task Buy" << false << "/Task Buy" << false;
    }

    void taskTitles()
    {
        QFETCH(QString, text);
        QFETCH(bool, isTask);
        QFETCH(QString, title);
        QFETCH(bool, assignToSelf);
        QCOMPARE(TaskDraft::isTaskText(text), isTask);
        // Title and flag are compared as one value, so a right title with a wrong assignment still
        // fails.
        QCOMPARE(TaskDraft::titleFromComposerText(text), (TaskDraft::Title{title, assignToSelf}));
    }

    // Covers a title made from an existing message: trimmed, cut at 80 UTF-16 units, with three
    // dots added outside that limit. 80 letters pass unchanged, while 81 become 80 letters plus
    // dots, 83 units in total. A blank message gets a fixed title instead of an empty one.
    void messageTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("80") << QString(80, u'a') << QString(80, u'a');
        QTest::newRow("81") << QString(81, u'b') << QString(80, u'b') + "...";
        QTest::newRow("blank") << "   " << "New task";
        QTest::newRow("trimmed") << "  call Anna  " << "call Anna";
        // A character outside the basic plane is two UTF-16 units: it is kept whole or left out.
        QTest::newRow("emoji across the cut") << QString(79, u'c') + QStringLiteral("\U0001F600 tail")
                                              << QString(79, u'c') + "...";
        // 78 letters and the two units of the emoji make exactly 80, so it stays. In the row
        // above, 79 and 2 make 81, so the cut moves back to 79.
        QTest::newRow("emoji before the cut") << QString(78, u'd') + QStringLiteral("\U0001F600 tail")
                                              << QString(78, u'd') + QStringLiteral("\U0001F600") + "...";
    }

    void messageTitles()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(TaskDraft::titleFromMessageText(text), title);
    }

    // Pairs two independent answers: whether a task may be drafted here, and who gets it by
    // default. A private chat gives it to the peer and a group leaves it open to claim. Channels
    // and tasks refuse drafting, yet the default assignee is still defined there and is the user.
    void draftingAndDefaultAssignees_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<qint64>("assignee"); // -1: open to claim
        QTest::newRow("private") << 0 << "200" << true << qint64(200);
        QTest::newRow("saved messages") << 0 << "100" << true << qint64(100);
        QTest::newRow("group") << 1 << "" << true << qint64(-1);
        QTest::newRow("channel") << 2 << "" << false << qint64(100);
        QTest::newRow("task") << 3 << "" << false << qint64(100);
    }

    void draftingAndDefaultAssignees()
    {
        QFETCH(int, type);
        QFETCH(QString, peer);
        QFETCH(bool, allowed);
        QFETCH(qint64, assignee);
        // Groups, channels and tasks have no peer, so an empty column has to become nullopt and
        // not an empty UIN.
        const auto row = composerConversation(type, peer.isEmpty() ? std::nullopt : std::optional(peer));
        QCOMPARE(TaskDraft::allowedIn(row), allowed);
        QCOMPARE(TaskDraft::defaultAssignee(row, composerSelf), assignee < 0 ? std::nullopt : std::optional(assignee));
        // With no conversation at all, drafting is refused.
        QVERIFY(!TaskDraft::allowedIn(std::nullopt));
    }

    // One row checks three separate rules: writing to a group, showing the composer, and sending
    // in a channel. Roles are 0 for a subscriber, 1 for an admin and 2 for an owner, and a role
    // can come from the stored row or from a later fetch.
    void postingRights_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<int>("storedRole"); // -1: none
        QTest::addColumn<int>("fetchedRole"); // -1: none
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("send");
        QTest::newRow("private") << 0 << true << -1 << -1 << true << true << true;
        // Only the group rule looks at canSend here. The two channel rules say yes for a
        // conversation that isn't a channel, so a caller needs the group rule as well to block a
        // closed group.
        QTest::newRow("closed group") << 1 << false << -1 << -1 << false << true << true;
        // An unknown role keeps the composer visible but doesn't let it send, unlike a known
        // subscriber, for whom it is hidden.
        QTest::newRow("channel, role unknown") << 2 << true << -1 << -1 << true << true << false;
        QTest::newRow("channel, subscriber") << 2 << true << -1 << 0 << true << false << false;
        QTest::newRow("channel, admin") << 2 << true << -1 << 1 << true << true << true;
        QTest::newRow("channel, stored owner") << 2 << true << 2 << -1 << true << true << true;
        // The stored row still says owner (2) but the fetch says subscriber (0). The fetched role
        // wins, so a demotion takes effect before the stored row catches up.
        QTest::newRow("channel, fetched wins") << 2 << true << 2 << 0 << true << false << false;
    }

    void postingRights()
    {
        QFETCH(int, type);
        QFETCH(bool, canSend);
        QFETCH(int, storedRole);
        QFETCH(int, fetchedRole);
        const auto row = composerConversation(type, std::nullopt, storedRole < 0 ? std::nullopt : std::optional(storedRole), canSend);
        const auto fetched = fetchedRole < 0 ? std::nullopt : std::optional(fetchedRole);
        // QTEST compares with the column of that name in the current row, which is why these three
        // aren't fetched above.
        QTEST(PostingRights::group(row), "group");
        QTEST(PostingRights::channelShown(row, fetched), "shown");
        QTEST(PostingRights::channelSend(row, fetched), "send");
    }

    // The user comes first under the fixed label "Me", and the member list's own entry for 100 is
    // dropped. Banned and inactive members are left out, and a repeated UIN keeps its first name,
    // so six members give three choices in list order.
    void assigneeChoicesOfAGroup()
    {
        const QList<GroupMember> members{{.uin = 100, .displayName = QStringLiteral("Me again")},
                                         {.uin = 201, .displayName = QStringLiteral("Anna")},
                                         {.uin = 202, .displayName = QStringLiteral("Banned"), .banned = true},
                                         {.uin = 203, .displayName = QStringLiteral("Gone"), .isActive = false},
                                         {.uin = 201, .displayName = QStringLiteral("Anna twice")},
                                         {.uin = 204, .displayName = QStringLiteral("Boris")}};
        const QList<TaskAssigneeChoice> expected{{100, QStringLiteral("Me")}, {201, QStringLiteral("Anna")}, {204, QStringLiteral("Boris")}};
        QCOMPARE(TaskAssigneeChoices::build(composerSelf, composerConversation(1), members), expected);
    }

    // Outside a group the choices are the user and the peer. A peer without a title is labelled by
    // UIN, and one that is the user or isn't a number adds nothing.
    void assigneeChoicesElsewhere_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("peer with title") << "200" << "Anna" << QStringList{"Me", "Anna"};
        QTest::newRow("peer without title") << "200" << "" << QStringList{"Me", "UIN 200"};
        QTest::newRow("saved messages") << "100" << "Notes" << QStringList{"Me"};
        QTest::newRow("peer not a number") << "x" << "Anna" << QStringList{"Me"};
    }

    void assigneeChoicesElsewhere()
    {
        QFETCH(QString, peer);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        const auto row = composerConversation(0, peer, std::nullopt, true, title.isEmpty() ? std::nullopt : std::optional(title));
        QStringList got;
        // Member 300 is handed in on purpose: a private chat must ignore the member list, so that
        // UIN may not turn up among the labels.
        for (const auto &choice : TaskAssigneeChoices::build(composerSelf, row, {GroupMember{.uin = 300}})) {
            got.append(choice.label);
        }
        QCOMPARE(got, labels);
    }

    // The clock is passed in, which keeps the expected dates fixed. Days run from today to 1
    // January 2031 for this clock. The start is the deadline already set, or else now without its
    // seconds, so 9:41:27 gives 9:41.
    void deadlinePicking()
    {
        const QDateTime now(QDate(2026, 3, 14), QTime(9, 41, 27));
        const TaskDeadlinePicker fresh(now, std::nullopt);
        QCOMPARE(fresh.firstDate(), QDate(2026, 3, 14));
        QCOMPARE(fresh.lastDate(), QDate(2031, 1, 1));
        QCOMPARE(fresh.startDate(), QDate(2026, 3, 14));
        QCOMPARE(fresh.startTime(), QTime(9, 41));
        const TaskDeadlinePicker set(now, QDateTime(QDate(2027, 1, 2), QTime(18, 30)));
        QCOMPARE(set.startDate(), QDate(2027, 1, 2));
        QCOMPARE(set.startTime(), QTime(18, 30));
        // A deadline in 2020 lies before the first selectable day, so the picker starts at today
        // instead.
        const TaskDeadlinePicker past(now, QDateTime(QDate(2020, 1, 2), QTime(18, 30)));
        QCOMPARE(past.startDate(), QDate(2026, 3, 14));
        // A day picked without a time means the end of that day, 23:59. A picked time loses its
        // seconds, so 7:05:33 becomes 7:05.
        QCOMPARE(TaskDeadlinePicker::resolve(QDate(2026, 5, 1), std::nullopt), QDateTime(QDate(2026, 5, 1), QTime(23, 59)));
        QCOMPARE(TaskDeadlinePicker::resolve(QDate(2026, 5, 1), QTime(7, 5, 33)), QDateTime(QDate(2026, 5, 1), QTime(7, 5)));
    }

    // Trimmed message text serves as the name when there is any. Otherwise the name is built from
    // the content type and the message id, 77 here, and a type without a prefix of its own falls
    // back to "attachment".
    void suggestedNames_data()
    {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("photo") << 1 << "" << "photo_77.jpg";
        QTest::newRow("file") << 3 << "  " << "file_77";
        QTest::newRow("voice") << 4 << "" << "voice_77.m4a";
        QTest::newRow("video") << 2 << "" << "attachment_77";
        QTest::newRow("text") << 3 << "  report.pdf " << "report.pdf";
        QTest::newRow("text with a path") << 3 << "../../etc/passwd" << "passwd";
    }

    void suggestedNames()
    {
        QFETCH(int, contentType);
        QFETCH(QString, text);
        QFETCH(QString, name);
        const LocalMessage message({.messageId = 77, .contentType = contentType, .textContent = text});
        const QString got = AttachmentSender::fallbackName(message);
        // Here the rule matters more than the exact spelling: a name taken from message text may
        // hold no slash and may not start with a dot, so it can't point outside the folder it is
        // saved in.
        if (QTest::currentDataTag() == QLatin1String("text with a path")) {
            QVERIFY(!got.contains(u'/'));
            QVERIFY(!got.startsWith(u'.'));
        } else {
            QCOMPARE(got, name);
        }
    }

    // Two pastes within one microsecond each keep their own staged copy.
    void imagesStagedInTheSameMicrosecondKeepTheirOwnFiles()
    {
        QTemporaryDir root;
        const QString first = AttachmentSender::stageClipboardImage(root.path(), "first", 1000);
        const QString second = AttachmentSender::stageClipboardImage(root.path(), "second", 1000);
        QVERIFY(first != second);
        // A file that can't be opened reads as empty, which then fails the comparison with the
        // expected bytes.
        const auto read = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read(first), QByteArray("first"));
        QCOMPARE(read(second), QByteArray("second"));
        // Making the second name unique must not disturb its extension.
        QCOMPARE(QFileInfo(second).suffix(), QStringLiteral("png"));
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("dropKind");
        QTest::addColumn<bool>("isMedia");
        // Extensions are matched without regard to case.
        QTest::newRow("png") << "/a/b.PNG" << int(AttachmentKind::image) << true;
        QTest::newRow("gif") << "/a/b.gif" << int(AttachmentKind::image) << true;
        QTest::newRow("mp4") << "/a/b.mp4" << int(AttachmentKind::video) << true;
        QTest::newRow("text") << "/a/b.txt" << int(AttachmentKind::file) << false;
        QTest::newRow("unknown") << "/a/b" << int(AttachmentKind::file) << false;
    }

    void kinds()
    {
        QFETCH(QString, path);
        QFETCH(int, dropKind);
        QFETCH(bool, isMedia);
        // A drop accepts any path and falls back to a plain file, while the media check gives no
        // kind at all for such a path. That is why only the second result is an optional.
        QCOMPARE(int(AttachmentSender::kindForDrop(path)), dropKind);
        QCOMPARE(AttachmentSender::kindForMedia(path).has_value(), isMedia);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
TALVO_TEST_GUILESS_MAIN(TestComposerRules)
#include "tst_composerrules.moc"
