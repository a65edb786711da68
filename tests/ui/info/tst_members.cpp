/*
 * Covers the member management of groups and channels on two levels. The table tests call
 * MemberActions and InviteCandidates directly with hand-made members, contacts and conversations,
 * and need no server. The others build an InfoWorld, set up a group or channel through its chat,
 * open a dialog and work it by clicks, then judge the result by the view model, the shown items
 * and the number of frames the server has received. Such a test must create _world before it calls
 * _group, _openDialog or _item; cleanup drops it, so no server state reaches the next test.
 */
#include "InfoWorld.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/info/ConversationMembersDialogViewModel.h"
#include "ui/info/InviteCandidates.h"
#include "ui/info/MemberActions.h"
#include "ui/l10n/AppLocalizations.h"

#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

using Kind = MemberActionKind::Value;
// The data tables below carry these lists as columns, and Qt Test needs a metatype for a column's
// type.
Q_DECLARE_METATYPE(QList<Kind>)
Q_DECLARE_METATYPE(QList<SelectableUin>)

namespace {

// The user's own uin in the table tests. Tests with a server take _world->uin() instead.
const QString self = QStringLiteral("100");

// Roles are 0 for a plain member, 1 for an admin and 2 for the owner. The defaults describe an
// active member who is not banned and may send, so a row spells out only what departs from that.
GroupMember person(qint64 uin, int role, bool banned = false, bool canSend = true, bool active = true)
{
    GroupMember member;
    member.uin = uin;
    member.displayName = QStringLiteral("Person ") + QString::number(uin);
    member.role = role;
    member.banned = banned;
    member.canSendMessages = canSend;
    member.isActive = active;
    return member;
}

LocalContact memberContact(const QString &uin, const QString &name, bool bot = false)
{
    return LocalContact({.uin = uin, .serverDisplayName = name, .isBot = bot});
}

// Peer and title may be missing, and the candidate tests rely on both cases: without a peer there
// is nobody to invite, without a title the uin has to serve as the label.
LocalConversation conversation(qint64 id, int type, std::optional<QString> peer, std::optional<QString> title, bool bot = false)
{
    LocalConversation::Fields fields;
    fields.conversationId = id;
    fields.type = type;
    fields.peerUin = std::move(peer);
    fields.title = std::move(title);
    fields.isBot = bot;
    return LocalConversation(fields);
}

// Keeps the order of the options, so comparing the result checks the order of the menu as well as
// its content.
QList<Kind> kinds(const QList<MemberActionOption> &options)
{
    QList<Kind> result;
    for (const MemberActionOption &option : options) {
        result.append(option.kind);
    }
    return result;
}

} // namespace

// Who may do what to whom in a group or channel, the members dialog against the development
// server, and the invitation candidates and picker.
class TestMembers : public QObject
{
    Q_OBJECT

    std::unique_ptr<InfoWorld> _world;

    // A group of the user (owner) with an admin and a plain member, as the server keeps it.
    struct Group
    {
        // Ids as the server assigned them; they differ from the fixed uins of the table tests.
        qint64 id = 0;
        qint64 admin = 0;
        qint64 member = 0;
    };
    // The user's own device creates the group and thereby owns it, then promotes Anna. That
    // promotion already sends one groupSetRole request, which a test counting or scripting that
    // request has to allow for.
    Group _group()
    {
        ChatTestDevice &admin = _world->otherAccount(QStringLiteral("Anna"));
        ChatTestDevice &member = _world->otherAccount(QStringLiteral("Boris"));
        Group group{0, admin.uin().toLongLong(), member.uin().toLongLong()};
        group.id = TestAsync::run(_world->chat().createGroup({group.admin, group.member}, QStringLiteral("Design team"))).conversationId;
        TestAsync::run(_world->chat().setGroupMemberRole(group.id, group.admin, MemberActions::admin));
        return group;
    }
    // Opens the members dialog and waits up to 10 seconds for its view model to finish loading.
    // Returns nullptr when the dialog cannot be shown or the loading does not end in time, so
    // callers check the result before they use the list.
    ConversationMembersDialogViewModel *_openDialog(qint64 id, bool channel)
    {
        QObject *dialog = _world->show(QStringLiteral("qrc:/Talvo/Info/ConversationMembersDialog.qml"),
                                       {{QStringLiteral("conversationId"), id}, {QStringLiteral("channel"), channel}});
        if (!dialog) {
            return nullptr;
        }
        QMetaObject::invokeMethod(dialog, "open");
        auto *model = dialog->property("viewModel").value<ConversationMembersDialogViewModel *>();
        // Without this wait a test could read the member list before the server's answer has come
        // in.
        return QTest::qWaitFor([model] { return !model->loading(); }, 10000) ? model : nullptr;
    }
    QQuickItem *_item(const QString &name) { return _world->item(name); }
    // Clicks a member's row and picks an entry of the sheet that opens. The label has to be the
    // text on show, in the current language and with the wording for a group or a channel. A
    // failed check leaves only this helper, and the calling test goes on to its own checks.
    void _chooseFromSheet(qint64 uin, const QString &label)
    {
        QQuickItem *row = _item(QStringLiteral("member-") + QString::number(uin));
        QVERIFY(row);
        _world->click(row);
        // The sheet's entries may appear a moment after the click, so the entry is first awaited
        // and then has to be visible.
        QTRY_VERIFY(_item(QStringLiteral("memberAction:") + label));
        QTRY_COMPARE(_item(QStringLiteral("memberAction:") + label)->property("visible").toBool(), true);
        // Emits the entry's signal directly, so it does not matter where the sheet stands or
        // whether it is still moving.
        QMetaObject::invokeMethod(_item(QStringLiteral("memberAction:") + label), "clicked");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The table tests read translated texts without an InfoWorld, so the localizations are
        // asked for here, ahead of them.
        AppLocalizations::instance();
    }
    void init() { QmlTestSupport::failOnAnyWarning(); }
    // The table tests leave _world null, and resetting it then does nothing.
    void cleanup() { _world.reset(); }

    void availableActions_data()
    {
        QTest::addColumn<std::optional<int>>("ownRole");
        QTest::addColumn<GroupMember>("member");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QList<Kind>>("expected");
        using namespace MemberActionKind;
        // A bare remove could also mean the C library function, which the using directive above
        // does not hide.
        const Kind removal = MemberActionKind::remove;
        // An empty own role means that the user is not in the member list; such a user gets no
        // actions.
        const std::optional<int> owner = 2, admin = 1, plain = 0, none = std::nullopt;
        // The fullest menu, in its fixed order. In a channel, as the next row shows, the sending
        // entry falls away and the rest keeps its order.
        QTest::newRow("owner, admin, group") << owner << person(7, 1) << false
                                             << QList<Kind>{restrictSending, demoteDefault, transferOwnership, ban, removal};
        QTest::newRow("owner, admin, channel") << owner << person(7, 1) << true
                                               << QList<Kind>{demoteDefault, transferOwnership, ban, removal};
        QTest::newRow("owner, member, group") << owner << person(7, 0) << false
                                              << QList<Kind>{restrictSending, promoteAdmin, transferOwnership, ban, removal};
        // A member who may not send gets allowSending in the place of restrictSending; the two
        // never stand together.
        QTest::newRow("owner, member who may not send, group")
            << owner << person(7, 0, false, false) << false
            << QList<Kind>{allowSending, promoteAdmin, transferOwnership, ban, removal};
        QTest::newRow("owner, member, channel") << owner << person(7, 0) << true
                                                << QList<Kind>{promoteAdmin, transferOwnership, ban, removal};
        // An admin acts on plain members only and can neither promote nor transfer. The rows below
        // show that another admin or the owner gives an admin an empty menu.
        QTest::newRow("admin, member, group") << admin << person(7, 0) << false << QList<Kind>{restrictSending, ban, removal};
        QTest::newRow("admin, member, channel") << admin << person(7, 0) << true << QList<Kind>{ban, removal};
        QTest::newRow("admin, admin") << admin << person(7, 1) << false << QList<Kind>{};
        QTest::newRow("admin, owner") << admin << person(7, 2) << false << QList<Kind>{};
        QTest::newRow("owner, owner") << owner << person(7, 2) << false << QList<Kind>{};
        QTest::newRow("member, member") << plain << person(7, 0) << false << QList<Kind>{};
        QTest::newRow("not listed") << none << person(7, 0) << false << QList<Kind>{};
        // The target is a plain member here, so nothing but the uin 100 keeps the owner from
        // acting on their own entry.
        QTest::newRow("owner, self") << owner << person(100, 0) << false << QList<Kind>{};
        // A ban replaces the whole menu by unban, whatever the role below the owner. The owner's
        // entry stays without actions even when marked as banned, as the last two rows check.
        QTest::newRow("owner, banned admin, group") << owner << person(7, 1, true) << false << QList<Kind>{unban};
        QTest::newRow("owner, banned member, channel") << owner << person(7, 0, true) << true << QList<Kind>{unban};
        QTest::newRow("admin, banned member, group") << admin << person(7, 0, true) << false << QList<Kind>{unban};
        QTest::newRow("admin, banned owner") << admin << person(7, 2, true) << false << QList<Kind>{};
        QTest::newRow("owner, banned owner") << owner << person(7, 2, true) << true << QList<Kind>{};
    }
    void availableActions()
    {
        QFETCH(std::optional<int>, ownRole);
        QFETCH(GroupMember, member);
        QFETCH(bool, channel);
        QFETCH(QList<Kind>, expected);
        const QList<MemberActionOption> options = MemberActions::availableActions(ownRole, member, self, channel);
        QCOMPARE(kinds(options), expected);
        for (const MemberActionOption &option : options) {
            // Transferring ownership is not marked destructive, although it asks for a
            // confirmation like ban and remove do.
            QCOMPARE(option.destructive, option.kind == MemberActionKind::ban || option.kind == MemberActionKind::remove);
        }
    }

    void actionLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QStringList>("labels");
        // An owner looking at a plain member, so the labels follow the order of the matching rows
        // in availableActions_data.
        QTest::newRow("group en") << "en" << false
                                  << QStringList{"Restrict Sending", "Make Admin", "Transfer Ownership", "Ban from Group",
                                                 "Remove from Group"};
        // One label fewer than for a group, because a channel has no sending entry.
        QTest::newRow("channel ru") << "ru" << true
                                    << QStringList{"Сделать админом", "Передать владение", "Забанить в канале", "Удалить из канала"};
    }
    void actionLabels()
    {
        QFETCH(QString, language);
        QFETCH(bool, channel);
        QFETCH(QStringList, labels);
        LocaleNotifier::instance().setValue(language);
        QStringList shown;
        for (const MemberActionOption &option : MemberActions::availableActions(2, person(7, 0), self, channel)) {
            shown.append(option.label);
        }
        // Put back before the comparison: a failing QCOMPARE returns at once and would leave the
        // language set for the tests after it.
        LocaleNotifier::instance().setValue(std::nullopt);
        QCOMPARE(shown, labels);
    }

    void subtitle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<GroupMember>("member");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("subtitle");
        // A ban takes the place of the role, so this admin is not called one.
        QTest::newRow("banned admin") << "en" << person(7, 1, true) << false << "UIN 7 · Banned";
        // The read-only note needs three things at once: a group, a member who may not send, and
        // an active membership. The next two rows take away the group and the activity in turn,
        // and the note goes with each.
        QTest::newRow("read-only member") << "en" << person(7, 0, false, false) << false << "UIN 7 · Member · Read only";
        QTest::newRow("same in a channel") << "en" << person(7, 0, false, false) << true << "UIN 7 · Subscriber";
        QTest::newRow("inactive member may not send") << "en" << person(7, 0, false, false, false) << false << "UIN 7 · Member";
        QTest::newRow("owner") << "en" << person(7, 2) << false << "UIN 7 · Owner";
        QTest::newRow("admin ru") << "ru" << person(7, 1) << true << "UIN 7 · Администратор";
        QTest::newRow("read-only ru") << "ru" << person(7, 0, false, false) << false << "UIN 7 · Участник · Только чтение";
    }
    void subtitle()
    {
        QFETCH(QString, language);
        QFETCH(GroupMember, member);
        QFETCH(bool, channel);
        QFETCH(QString, subtitle);
        LocaleNotifier::instance().setValue(language);
        const QString shown = MemberActions::subtitle(member, channel);
        LocaleNotifier::instance().setValue(std::nullopt);
        QCOMPARE(shown, subtitle);
    }

    void confirmations_data()
    {
        QTest::addColumn<QString>("language");
        // The kind travels as a plain int and is turned back by Kind(kind) in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("remove from group") << "en" << int(MemberActionKind::remove) << false << "Remove from Group"
                                           << "Remove Anna from this group?";
        QTest::newRow("ban from channel") << "en" << int(MemberActionKind::ban) << true << "Ban from Channel"
                                          << "Ban Anna from this channel?";
        QTest::newRow("transfer ru") << "ru" << int(MemberActionKind::transferOwnership) << false << "Передать владение"
                                     << "Передать владение пользователю Anna?";
        QTest::newRow("remove from channel ru") << "ru" << int(MemberActionKind::remove) << true << "Удалить из канала"
                                                << "Удалить Anna из этого канала?";
        // Only steps that are hard to take back are asked about; a promotion goes ahead without a
        // question.
        QTest::newRow("no question for a promotion") << "en" << int(MemberActionKind::promoteAdmin) << false << "" << "";
    }
    void confirmations()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(bool, channel);
        QFETCH(QString, title);
        QFETCH(QString, text);
        LocaleNotifier::instance().setValue(language);
        const auto question = MemberActions::confirmation(Kind(kind), QStringLiteral("Anna"), channel);
        LocaleNotifier::instance().setValue(std::nullopt);
        // A missing question is compared as a default MemberActionConfirmation, so one check
        // serves the rows with a question and the one without.
        QCOMPARE(question.value_or(MemberActionConfirmation{}), (MemberActionConfirmation{title, text}));
    }

    void invitationCandidates_data()
    {
        QTest::addColumn<QList<LocalContact>>("contacts");
        QTest::addColumn<QList<LocalConversation>>("conversations");
        QTest::addColumn<QList<GroupMember>>("members");
        QTest::addColumn<QList<SelectableUin>>("expected");
        const auto pm = LocalConversation::typePrivate;
        // Uin 7 comes from both sources but is listed once, under the contact's name and not the
        // conversation's older title.
        QTest::newRow("a contact over its conversation")
            << QList<LocalContact>{memberContact("7", "Anna")} << QList<LocalConversation>{conversation(1, pm, "7", "anna (old)")}
            << QList<GroupMember>{} << QList<SelectableUin>{{7, "Anna", "UIN 7"}};
        // Four reasons to be left out: 8 is a member already, 100 is the user, 9 is a bot among
        // the contacts and 11 a bot among the conversations. The user is dropped from both
        // sources, so only 7 remains.
        QTest::newRow("members, the user and bots left out")
            << QList<LocalContact>{memberContact("7", "Anna"), memberContact("8", "Boris"), memberContact("100", "Me"), memberContact("9", "Bot", true)}
            << QList<LocalConversation>{conversation(1, pm, "11", "Zoe", true), conversation(2, pm, "100", "Saved")}
            << QList<GroupMember>{person(8, 0)} << QList<SelectableUin>{{7, "Anna", "UIN 7"}};
        // Group 14 and task 15 are skipped although they have a peer, and the last conversation
        // because it has none. Sorting by case would put "UIN 12" before "bella", since capitals
        // come first; the expected order has it last.
        QTest::newRow("conversations by title, groups skipped, sorted without case")
            << QList<LocalContact>{memberContact("7", "bella")}
            << QList<LocalConversation>{conversation(1, pm, "12", std::nullopt), conversation(2, pm, "13", "Anton"),
                                        conversation(3, LocalConversation::typeGroup, "14", "Group"),
                                        conversation(4, LocalConversation::typeTask, "15", "Task"),
                                        conversation(5, pm, std::nullopt, "Nobody")}
            << QList<GroupMember>{}
            << QList<SelectableUin>{{13, "Anton", "UIN 13"}, {7, "bella", "UIN 7"}, {12, "UIN 12", "UIN 12"}};
        // Membership counts against both sources: 7 must not come back through the conversation
        // once the contact is dropped.
        QTest::newRow("everybody a member")
            << QList<LocalContact>{memberContact("7", "Anna")} << QList<LocalConversation>{conversation(1, pm, "7", "Anna")}
            << QList<GroupMember>{person(7, 0)} << QList<SelectableUin>{};
    }
    void invitationCandidates()
    {
        QFETCH(QList<LocalContact>, contacts);
        QFETCH(QList<LocalConversation>, conversations);
        QFETCH(QList<GroupMember>, members);
        QFETCH(QList<SelectableUin>, expected);
        QCOMPARE(InviteCandidates::build(contacts, conversations, members, self), expected);
    }

    void chevronsFollowTheRoles()
    {
        _world = std::make_unique<InfoWorld>();
        const Group group = _group();
        auto *model = _openDialog(group.id, false);
        QVERIFY(model);
        // The owner, Anna and Boris.
        QCOMPARE(model->loadedMembers().size(), 3);
        QTRY_VERIFY(_item(QStringLiteral("memberChevron-") + QString::number(group.admin)));
        QVERIFY(_item(QStringLiteral("memberChevron-") + QString::number(group.admin))->isVisible());
        QVERIFY(_item(QStringLiteral("memberChevron-") + QString::number(group.member))->isVisible());
        // The own row has its chevron item too, but hidden, as there is nothing the user may do to
        // themselves.
        QVERIFY(!_item(QStringLiteral("memberChevron-") + _world->uin())->isVisible());
        QCOMPARE(_item(QStringLiteral("memberSubtitle-") + QString::number(group.admin))->property("text").toString(),
                 QStringLiteral("UIN %1 · Admin").arg(group.admin));
    }

    void cancellingABanSendsNothingAndKeepsTheRowsEnabled()
    {
        _world = std::make_unique<InfoWorld>();
        ChatTestDevice &reader = _world->otherAccount(QStringLiteral("Reader"));
        const qint64 channel = TestAsync::run(_world->chat().createChannel(QStringLiteral("News"))).conversationId;
        TestAsync::run(_world->chat().inviteToChannel(channel, reader.uin().toLongLong()));
        auto *model = _openDialog(channel, true);
        QVERIFY(model);
        // Counted after the channel is set up, so only what the dialog sends can change it.
        const int before = _world->server().frameCount(RequestType::channelSetMemberPolicy);
        _chooseFromSheet(reader.uin().toLongLong(), QStringLiteral("Ban from Channel"));
        // Looked up once; the retry below waits only for it to become visible, so it has to exist
        // as soon as the ban was chosen.
        QQuickItem *cancel = _item(QStringLiteral("memberConfirmationCancel"));
        QTRY_VERIFY(cancel && cancel->isVisible());
        // The question is expected to name the last loaded member, so the reader has to come after
        // the owner in the list.
        const QString name = model->loadedMembers().constLast().displayName;
        QCOMPARE(_item(QStringLiteral("memberConfirmationText"))->property("text").toString(),
                 QStringLiteral("Ban %1 from this channel?").arg(name));
        _world->click(cancel);
        // The confirmation may be destroyed or merely hidden when it closes, and both count. The
        // item is looked up anew on each try, because the earlier pointer could be dangling by
        // then.
        QTRY_VERIFY(!_item(QStringLiteral("memberConfirmationCancel")) || !_item(QStringLiteral("memberConfirmationCancel"))->isVisible());
        // Gives a request sent by mistake the time to reach the server before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(_world->server().frameCount(RequestType::channelSetMemberPolicy), before);
        QVERIFY(!model->busy());
        QVERIFY(_item(QStringLiteral("member-") + reader.uin())->isEnabled());
    }

    void allowSendingSendsOnlyTheSendingRight()
    {
        _world = std::make_unique<InfoWorld>();
        const Group group = _group();
        // Takes the right away first, so that the sheet offers Allow Sending. This sends a
        // groupSetMemberPolicy of its own, and so the counts are taken after it.
        TestAsync::run(_world->chat().setGroupMemberPolicy(group.id, group.member, std::nullopt, false));
        auto *model = _openDialog(group.id, false);
        QVERIFY(model);
        const int before = _world->server().frameCount(RequestType::groupSetMemberPolicy);
        const int reads = _world->server().frameCount(RequestType::listGroupMembers);
        _chooseFromSheet(group.member, QStringLiteral("Allow Sending"));
        QTRY_COMPARE(_world->server().frameCount(RequestType::groupSetMemberPolicy), before + 1);
        QTRY_VERIFY(!model->busy());
        // Compared without a retry: the list must have been read again, exactly once, by the time
        // the model is no longer busy.
        QCOMPARE(_world->server().frameCount(RequestType::listGroupMembers), reads + 1);
        const auto *connection = _world->world().network.connectionOf(_world->uin(), _world->device().deviceId());
        QVERIFY(connection);
        const ProtocolFrame *sent = nullptr;
        // Goes on to the end and keeps the last match, because the request that restricted the
        // member above went over the same connection.
        for (const ProtocolFrame &frame : connection->receivedFrames()) {
            if (frame.type == RequestType::groupSetMemberPolicy) {
                sent = &frame;
            }
        }
        QVERIFY(sent);
        const TlvMap fields = tlvDecode(sent->payload);
        QCOMPARE(fields.optional(4, TlvValue::readFlag), std::optional(true));
        // Field 5 has to be absent and not merely false, so that the request changes nothing
        // beyond the sending right.
        QVERIFY(!fields.contains(5));
        // The read-only note is gone, which shows that the row was redrawn from the list read
        // again.
        QCOMPARE(_item(QStringLiteral("memberSubtitle-") + QString::number(group.member))->property("text").toString(),
                 QStringLiteral("UIN %1 · Member").arg(group.member));
    }

    void aRefusalShowsItsOwnTextAndKeepsTheList()
    {
        _world = std::make_unique<InfoWorld>();
        const Group group = _group();
        auto *model = _openDialog(group.id, false);
        QVERIFY(model);
        // A copy of the rows on show, compared at the end to prove that the refusal changed none
        // of them.
        const QVariantList shown = model->members();
        const int reads = _world->server().frameCount(RequestType::listGroupMembers);
        // Scripted only now, because _group sends a groupSetRole itself and that one has to
        // succeed.
        _world->server().scriptError(RequestType::groupSetRole, FrameType::error, 12, QStringLiteral("Permission denied."));
        _chooseFromSheet(group.member, QStringLiteral("Make Admin"));
        // Not being busy is also true before the request goes out, so the count is needed as well:
        // the first groupSetRole came from _group, the second is the refused one.
        QTRY_VERIFY(!model->busy() && _world->server().frameCount(RequestType::groupSetRole) >= 2);
        QTRY_COMPARE(_item(QStringLiteral("floatingNoticeText"))->property("text").toString(), QStringLiteral("Permission denied."));
        // A refusal must not cause another reading of the list; the notice carries the server's
        // own words.
        QCOMPARE(_world->server().frameCount(RequestType::listGroupMembers), reads);
        QCOMPARE(model->members(), shown);
    }

    void dialogScreenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }
    void dialogScreenshots()
    {
        QFETCH(QString, language);
        _world = std::make_unique<InfoWorld>();
        // Set before the dialog is created, so that its texts come up in the row's language.
        InfoWorld::showIn(language);
        const Group group = _group();
        // Restricts Boris, so that the picture shows a read-only subtitle beside the owner and the
        // admin.
        TestAsync::run(_world->chat().setGroupMemberPolicy(group.id, group.member, std::nullopt, false));
        QVERIFY(_openDialog(group.id, false));
        QVERIFY(QTest::qWaitForWindowExposed(_world->window()));
        // Gives the dialog time to settle before the picture is taken.
        QTest::qWait(300);
        QmlTestSupport::saveScreenshot(_world->window(), QStringLiteral("members-") + language);
    }

    void thePickerWaitsForAChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("empty");
        QTest::newRow("en") << "en" << false;
        QTest::newRow("ru") << "ru" << false;
        QTest::newRow("empty en") << "en" << true;
    }
    // The dialog is a plain picker: title, empty text and button label come from the caller and
    // stay English in the Russian row. It must offer no confirmation until a candidate is picked,
    // and then report that candidate's uin.
    void thePickerWaitsForAChoice()
    {
        QFETCH(QString, language);
        QFETCH(bool, empty);
        _world = std::make_unique<InfoWorld>();
        InfoWorld::showIn(language);
        QObject *dialog = _world->show(QStringLiteral("qrc:/Talvo/Info/SelectableUinDialog.qml"),
                                       {{QStringLiteral("title"), QStringLiteral("Invite")},
                                        {QStringLiteral("emptyText"), QStringLiteral("No contacts available to invite.")},
                                        {QStringLiteral("confirmLabel"), QStringLiteral("Invite")}});
        QVERIFY(dialog);
        QVariantList candidates;
        if (!empty) {
            candidates = {QVariantMap{{"uin", "7"}, {"label", "Anna"}, {"subtitle", "UIN 7"}},
                          QVariantMap{{"uin", "8"}, {"label", "Boris"}, {"subtitle", "UIN 8"}}};
        }
        // A function written in QML takes its untyped parameters as QVariant, so the list has to
        // be passed as one.
        QMetaObject::invokeMethod(dialog, "openWith", Q_ARG(QVariant, candidates));
        QVERIFY(QTest::qWaitForWindowExposed(_world->window()));
        QQuickItem *confirm = _item(QStringLiteral("selectableUinConfirm"));
        QTRY_VERIFY(confirm && confirm->isVisible());
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(_item(QStringLiteral("selectableUinEmpty"))->isVisible(), empty);
        if (empty) {
            QmlTestSupport::saveScreenshot(_world->window(), QStringLiteral("invite-empty-") + language);
            // With no candidates there is nothing to pick, so the test ends with the button
            // disabled and the empty text on show.
            return;
        }
        // The signal is declared in QML and has no C++ member to point to, hence the SIGNAL macro.
        // The spy has to exist before the click that emits it.
        QSignalSpy chosen(dialog, SIGNAL(chosen(QString)));
        QTRY_VERIFY(_item(QStringLiteral("selectable-8")));
        _world->click(_item(QStringLiteral("selectable-8")));
        // Picking a row enables the button but does not confirm; chosen is emitted only after the
        // second click.
        QVERIFY(confirm->isEnabled());
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_world->window(), QStringLiteral("invite-") + language);
        _world->click(confirm);
        QTRY_COMPARE(chosen.count(), 1);
        // The uin comes back as the string that was put into the candidate's map.
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("8"));
    }
};

// As the class is defined in this .cpp, its moc output has to be included at the end.
TALVO_TEST_MAIN(TestMembers)
#include "tst_members.moc"
