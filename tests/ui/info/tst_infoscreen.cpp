/*
 * Shows the card of a group or channel in a window and checks what it displays, offers and reads
 * again. The setup helpers create a conversation with accounts from InfoWorld, and _open() loads
 * the page and returns its view model once the first load is over. Tests compare the model and
 * named items with the frames the server counted, so a superfluous request shows up as well as a
 * missing one. Delayed reloads run on the world's fake clock, which is why several waits advance
 * it inside the polled condition. The tables for counters and preview texts call static functions
 * and need no world.
 */
#include "InfoWorld.h"
#include "../NavigatorWindow.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "protocol/FrameType.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "protocol/RequestType.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/info/ConversationContentCounters.h"
#include "ui/info/ConversationInfoScreenViewModel.h"
#include "ui/info/MemberActions.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/widgets/CoalescedReload.h"
#include "ui/widgets/ConversationSearchSheetViewModel.h"

#include <QFile>
#include <QImage>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Lets addColumn() and QFETCH carry these types from counters_data() to counters(). The macro has
// to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(QList<LocalMessage>)
Q_DECLARE_METATYPE(ConversationContentCounters)

namespace {

// The types as the tests use them: 0 text, 1 image, 2 video, 3 file, 4 voice. The other fields
// keep their defaults, so a result can depend only on these three.
LocalMessage contentMessage(int type, std::optional<QString> text, std::optional<QString> mediaRef = std::nullopt)
{
    LocalMessage::Fields fields;
    fields.contentType = type;
    fields.textContent = std::move(text);
    fields.mediaRef = std::move(mediaRef);
    return LocalMessage(fields);
}

// The values go in by position, so this order must match the fields of
// ConversationContentCounters. All are ints, and a swap would compile without a word.
ConversationContentCounters counted(int messages, int media, int files, int music, int voice, int links, int gifs)
{
    return {messages, media, files, music, voice, links, gifs};
}

QStringList labels(const QVariantList &entries)
{
    QStringList result;
    for (const QVariant &entry : entries) {
        // An entry without a label gives an empty string and isn't dropped, so a comparison of the
        // lists still notices it.
        result.append(entry.toMap().value(QStringLiteral("label")).toString());
    }
    return result;
}

} // namespace

// The card of a group or channel against the development server: counters, quick actions by kind
// and role, leaving with its question, and how often it reads again.
class TestInfoScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<InfoWorld> _world;
    // Owned by the world, which replaces it at the next show() and deletes it with itself. Valid
    // only until then.
    QObject *_page = nullptr;

    // The owner may change roles; the other is an account besides the user's that can type or
    // send. In a conversation of Anna's both are Anna. The devices belong to the world, so the
    // pointers end with it.
    struct Conversation
    {
        qint64 id = 0;
        ChatTestDevice *owner = nullptr;
        ChatTestDevice *other = nullptr;
    };
    // A group of the user with two others, the user as owner.
    Conversation _ownGroup()
    {
        ChatTestDevice &anna = _world->otherAccount(QStringLiteral("Anna"));
        ChatTestDevice &boris = _world->otherAccount(QStringLiteral("Boris"));
        const qint64 id = TestAsync::run(_world->chat().createGroup({anna.uin().toLongLong(), boris.uin().toLongLong()},
                                                                   QStringLiteral("Design team"))).conversationId;
        // Gives the group one member of each role: the user as owner, Anna as admin, Boris as
        // plain member.
        TestAsync::run(_world->chat().setGroupMemberRole(id, anna.uin().toLongLong(), MemberActions::admin));
        return {id, &_world->device(), &anna};
    }
    // A group of Anna's that the user is a plain member of, stored on the user's device.
    Conversation _othersGroup()
    {
        ChatTestDevice &anna = _world->otherAccount(QStringLiteral("Anna"));
        const qint64 id = TestAsync::run(anna.chat().createGroup({_world->uin().toLongLong()}, QStringLiteral("Book club"))).conversationId;
        // The group is made on Anna's device and reaches the user's by a push, so wait until it is
        // stored there. The QTRY macros contain a bare "return;", which a function with a result
        // can't have, hence the lambda. After a timeout the helper still goes on, with the test
        // marked as failed.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(TestAsync::run(_world->chat().getConversation(id)).has_value(), 10000); }();
        return {id, &anna, &anna};
    }
    // A channel of Anna's where the user is an admin.
    Conversation _adminChannel()
    {
        ChatTestDevice &anna = _world->otherAccount(QStringLiteral("Anna"));
        const qint64 id = TestAsync::run(anna.chat().createChannel(QStringLiteral("News"))).conversationId;
        // The invitation comes before the role, which can only be given to someone who is in the
        // channel.
        TestAsync::run(anna.chat().inviteToChannel(id, _world->uin().toLongLong()));
        TestAsync::run(anna.chat().setChannelMemberRole(id, _world->uin().toLongLong(), MemberActions::admin));
        // Waits for the role and not just for the channel, which can be stored with the earlier
        // role first. The empty LocalConversation stands in until the channel is there, so the
        // poll simply goes on.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(TestAsync::run(_world->chat().getConversation(id)).value_or(LocalConversation()).channelRole()
                                         == std::optional(1),
                                     10000);
        }();
        return {id, &anna, &anna};
    }
    // The kind is 1 for a group and 2 for a channel. Returns null when the page can't be created
    // or still loads after 10 seconds, so callers check the result before using it.
    ConversationInfoScreenViewModel *_open(qint64 id, int kind, const QString &title = QString())
    {
        QObject *page = _world->show(QStringLiteral("qrc:/Talvo/Info/ConversationInfoScreen.qml"),
                                     {{QStringLiteral("conversationId"), id},
                                      {QStringLiteral("kind"), kind},
                                      {QStringLiteral("title"), title},
                                      {QStringLiteral("selfUin"), _world->uin()}});
        // Set before the check, so that a page that failed leaves null here and not a pointer to
        // the page before it.
        _page = page;
        if (!page) {
            return nullptr;
        }
        auto *model = page->property("viewModel").value<ConversationInfoScreenViewModel *>();
        return QTest::qWaitFor([model] { return !model->loading(); }, 10000) ? model : nullptr;
    }
    // Only the difference between two readings says something, as opening the card has already
    // fetched members.
    int _memberReads() { return _world->server().frameCount(RequestType::listGroupMembers); }

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Quick Controls takes its style once, so it has to be set before the first page that
        // uses them loads.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
    }
    void init() { QmlTestSupport::failOnAnyWarning(); }
    void cleanup()
    {
        _world.reset();
        // The store is a singleton and outlives the world. Without this a conversation muted in
        // one test would stay muted for the next. The world goes first, so no page is left to
        // react to the reset.
        ConversationNotificationSettingsStore::instance().resetForTesting();
    }

    void counters_data()
    {
        QTest::addColumn<QList<LocalMessage>>("messages");
        QTest::addColumn<ConversationContentCounters>("expected");
        // No entry exists for "missing", so the name alone decides, after trimming and without
        // regard to case.
        QTest::newRow("a capitalised .GIF name without an entry")
            << QList<LocalMessage>{contentMessage(3, QStringLiteral(" Party.GIF "), QStringLiteral("missing"))} << counted(1, 0, 0, 0, 0, 0, 1);
        // The entry's name is song.bin, which says nothing of music. Its type, written
        // "Audio/MPEG", decides, again whatever the case.
        QTest::newRow("audio/mpeg by its entry") << QList<LocalMessage>{contentMessage(3, std::nullopt, QStringLiteral("song"))}
                                                 << counted(1, 0, 0, 1, 0, 0, 0);
        // This entry has a type but no file name, and the message has no text, so only the type
        // can tell. A GIF counts as a GIF and not as a file too.
        QTest::newRow("gif by its entry's type") << QList<LocalMessage>{contentMessage(3, std::nullopt, QStringLiteral("anim"))}
                                                 << counted(1, 0, 0, 0, 0, 0, 1);
        QTest::newRow("music by the name's extension") << QList<LocalMessage>{contentMessage(3, QStringLiteral("track.mp3"))}
                                                       << counted(1, 0, 0, 1, 0, 0, 0);
        QTest::newRow("a plain file") << QList<LocalMessage>{contentMessage(3, QStringLiteral("report.pdf"), QStringLiteral("doc"))}
                                      << counted(1, 0, 1, 0, 0, 0, 0);
        QTest::newRow("videos count only as messages") << QList<LocalMessage>{contentMessage(2, std::nullopt), contentMessage(2, std::nullopt)}
                                                       << counted(2, 0, 0, 0, 0, 0, 0);
        QTest::newRow("images and voice") << QList<LocalMessage>{contentMessage(1, std::nullopt), contentMessage(4, std::nullopt), contentMessage(0, QStringLiteral("hi"))}
                                          << counted(3, 1, 0, 0, 1, 0, 0);
        // Links are counted by message: two addresses in one text add one. The scheme may be in
        // capitals.
        QTest::newRow("two links count one") << QList<LocalMessage>{contentMessage(0, QStringLiteral("see https://a.example and HTTP://b.example"))}
                                             << counted(1, 0, 0, 0, 0, 1, 0);
        // One message can raise two counters, here media for the image and links for its caption.
        QTest::newRow("a link in a caption") << QList<LocalMessage>{contentMessage(1, QStringLiteral("from https://photos.example"))}
                                             << counted(1, 1, 0, 0, 0, 1, 0);
        QTest::newRow("nothing") << QList<LocalMessage>{} << counted(0, 0, 0, 0, 0, 0, 0);
    }
    void counters()
    {
        QFETCH(QList<LocalMessage>, messages);
        QFETCH(ConversationContentCounters, expected);
        // Keyed by media reference. "song" and "anim" are told by their types; "doc" has no type
        // and stays a plain file.
        const QHash<QString, LocalMediaEntry> entries{
            {QStringLiteral("song"), LocalMediaEntry({.mediaRef = QStringLiteral("song"), .mimeType = QStringLiteral("Audio/MPEG"),
                                                      .fileName = QStringLiteral("song.bin")})},
            {QStringLiteral("anim"), LocalMediaEntry({.mediaRef = QStringLiteral("anim"), .mimeType = QStringLiteral("image/gif")})},
            {QStringLiteral("doc"), LocalMediaEntry({.mediaRef = QStringLiteral("doc"), .fileName = QStringLiteral("report.pdf")})},
        };
        QCOMPARE(ConversationContentCounters::fromMessages(messages, entries), expected);
    }

    void quickActionsFollowKindAndRole_data()
    {
        // The lists are compared whole, so they fix the order as well as the choice. A plain
        // member has none of the three managing actions, and a channel has neither call nor tasks,
        // even for an admin.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("group as owner") << "own group"
                                        << QStringList{"Search", "Notifications", "Add participants", "Change Photo",
                                                       "Manage Participants", "Group call", "Tasks", "More"};
        QTest::newRow("group as member") << "others group" << QStringList{"Search", "Notifications", "Group call", "Tasks", "More"};
        QTest::newRow("channel as admin") << "admin channel"
                                          << QStringList{"Search", "Notifications", "Add subscribers", "Change Photo",
                                                         "Manage Subscribers", "More"};
    }
    void quickActionsFollowKindAndRole()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, actions);
        _world = std::make_unique<InfoWorld>();
        // Any name but the two tested here gives the admin channel, so a new row with a new setup
        // needs its own case.
        const Conversation conversation = setup == u"own group" ? _ownGroup() : setup == u"others group" ? _othersGroup() : _adminChannel();
        auto *model = _open(conversation.id, setup == u"admin channel" ? 2 : 1);
        QVERIFY(model);
        QCOMPARE(labels(model->quickActions()), actions);
        // Each setup has at least the user and Anna, so a shorter list means the members weren't
        // read.
        QVERIFY(model->members().size() >= 2);
    }

    void aChannelNotStoredHereHasTheGivenTitleAndNoManaging()
    {
        _world = std::make_unique<InfoWorld>();
        ChatTestDevice &anna = _world->otherAccount(QStringLiteral("Anna"));
        // The user is never invited, so the channel exists on the server but isn't stored on the
        // user's device. The card has to make do with the title it is given, trimmed.
        const qint64 id = TestAsync::run(anna.chat().createChannel(QStringLiteral("Hidden"))).conversationId;
        auto *model = _open(id, 2, QStringLiteral("  Forwarded from  "));
        QVERIFY(model);
        QCOMPARE(model->title(), QStringLiteral("Forwarded from"));
        QVERIFY(model->isChannel());
        QVERIFY(!model->canManageMembers());
        QCOMPARE(labels(model->quickActions()), (QStringList{"Search", "Notifications", "More"}));
        QCOMPARE(model->headerSubtitle(), QStringLiteral("%1 · Subscribers").arg(model->members().size()));
        // Ended explicitly before the next one starts. A plain assignment would build the second
        // world while the first still lives, and the first one's destructor would then reset the
        // language and theme under it.
        _world.reset();
        _world = std::make_unique<InfoWorld>();
        // Nobody created this id and the title is blank, so the title falls back to "#" and the
        // id, and the list of members is empty.
        auto *untitled = _open(987654, 2, QStringLiteral("   "));
        QVERIFY(untitled);
        QCOMPARE(untitled->title(), QStringLiteral("#987654"));
        QVERIFY(untitled->members().isEmpty());
        QVERIFY(_world->item(QStringLiteral("noMembers"))->isVisible());
    }

    // The question depends on the role and the kind: only an owner is told that the group goes for
    // everyone. Both languages are listed, as the texts are compared word for word.
    void leavingAsksFirst_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("question");
        QTest::newRow("owner en") << "own group" << "en"
                                  << "You own this group. Leaving removes every member and deletes the group for everyone.";
        QTest::newRow("owner ru") << "own group" << "ru"
                                  << "Вы владелец этой группы. Если вы выйдете, все участники будут удалены, а группа будет удалена у всех.";
        QTest::newRow("member en") << "others group" << "en" << "Leave this group?";
        QTest::newRow("member ru") << "others group" << "ru" << "Покинуть эту группу?";
        QTest::newRow("channel en") << "admin channel" << "en" << "Unsubscribe from this channel?";
        QTest::newRow("channel ru") << "admin channel" << "ru" << "Отписаться от этого канала?";
    }
    void leavingAsksFirst()
    {
        QFETCH(QString, setup);
        QFETCH(QString, language);
        QFETCH(QString, question);
        _world = std::make_unique<InfoWorld>();
        // Chosen before the page opens, so the page is built in this language and theme. The
        // world's destructor puts both back.
        InfoWorld::showIn(language);
        const bool channel = setup == u"admin channel";
        const Conversation conversation = setup == u"own group" ? _ownGroup() : setup == u"others group" ? _othersGroup() : _adminChannel();
        auto *model = _open(conversation.id, channel ? 2 : 1);
        QVERIFY(model);
        _world->resize(420, 1180);
        QVERIFY(QTest::qWaitForWindowExposed(_world->window()));
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_world->window(), QStringLiteral("info-") + setup.replace(u' ', u'-') + u'-' + language);
        // Groups and channels are left by different requests, so the count has to watch the one
        // that fits.
        const quint8 leaveType = channel ? RequestType::channelUnsubscribe : RequestType::groupLeave;
        const int before = _world->server().frameCount(leaveType);
        QSignalSpy left(model, &ConversationInfoScreenViewModel::left);
        _world->click(_world->item(QStringLiteral("leaveRow")));
        // The dialog's items may not exist until it opens, so the null check comes before the
        // visibility.
        QTRY_VERIFY(_world->item(QStringLiteral("leaveQuestion")) && _world->item(QStringLiteral("leaveQuestion"))->isVisible());
        QCOMPARE(_world->item(QStringLiteral("leaveQuestion"))->property("text").toString(), question);
        QCOMPARE(_world->item(QStringLiteral("leaveConfirm"))->property("text").toString(), model->leaveLabel());
        _world->click(_world->item(QStringLiteral("leaveCancel")));
        // A closed dialog may be hidden or destroyed, and either will do.
        QTRY_VERIFY(!_world->item(QStringLiteral("leaveCancel")) || !_world->item(QStringLiteral("leaveCancel"))->isVisible());
        // Asking and cancelling must neither send the request nor announce that the user left.
        QCOMPARE(_world->server().frameCount(leaveType), before);
        QCOMPARE(left.count(), 0);
        if (setup == u"others group") {
            _world->click(_world->item(QStringLiteral("leaveRow")));
            QTRY_VERIFY(_world->item(QStringLiteral("leaveConfirm")) && _world->item(QStringLiteral("leaveConfirm"))->isVisible());
            _world->click(_world->item(QStringLiteral("leaveConfirm")));
            QTRY_COMPARE(left.count(), 1);
            QCOMPARE(left.at(0).at(0).toString(), model->leaveLabel());
            QCOMPARE(_world->server().frameCount(leaveType), before + 1);
        }
    }

    void typingPushesFetchNoMembers()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        const int reads = _memberReads();
        for (int i = 0; i < 50; ++i) {
            group.other->chat().sendTypingStart(group.id);
            group.other->chat().sendTypingStop(group.id);
        }
        // The first pushes are on their way through the server before the notices are counted.
        QTRY_VERIFY(_world->server().frameCount(RequestType::typingStop) >= 1);
        // Each push reaches the user's device and announces a conversations change.
        int notices = 0;
        // The subscription lasts as long as this object. It is declared after the counter it
        // writes to, so it ends first.
        const Subscription counting = _world->chat().onConversationsChanged().listen([&notices] { ++notices; });
        for (int i = 0; i < 50; ++i) {
            group.other->chat().sendTypingStart(group.id);
            group.other->chat().sendTypingStop(group.id);
        }
        // Without this the test could pass simply because no push arrived. Half of the hundred
        // frames sent since the subscription is enough.
        QTRY_VERIFY_WITH_TIMEOUT(notices >= 50, 10000);
        // Twenty steps of 100 ms make two seconds on the fake clock, far beyond the quiet time of
        // 80 ms. The short real waits let events through, so a reload that had been scheduled
        // would run and be counted.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(5);
            _world->world().fake.clock.advance(100ms);
        }
        QCOMPARE(_memberReads(), reads);
        // The user, Anna and Boris, unchanged.
        QCOMPARE(model->members().size(), 3);
    }

    void aRoleChangeFetchesTheMembersAgain()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _othersGroup();
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        QVERIFY(!model->canManageMembers());
        // Read after the card has loaded, so the count below holds only what the role change
        // caused.
        const int reads = _memberReads();
        TestAsync::run(group.owner->chat().setGroupMemberRole(group.id, _world->uin().toLongLong(), MemberActions::admin));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each poll moves the clock by more than the quiet time, so a reload that the push
                // schedules between two polls is due at the next one.
                _world->world().fake.clock.advance(100ms);
                return model->canManageMembers();
            }(),
            10000);
        // Exactly one more: the change must not set off a second fetch.
        QTRY_COMPARE(_memberReads(), reads + 1);
        // The user's row comes last in this group, after Anna's, and shows the new role.
        QTRY_COMPARE(model->memberRows().constLast().toMap().value(QStringLiteral("subtitle")).toString(),
                     QStringLiteral("UIN %1 · Admin").arg(_world->uin()));
    }

    void thePictureIsUploadedFromTheCroppedFileWhichGoesEitherWay()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        QVERIFY(!model->hasAvatar());
        _world->runAction(QStringLiteral("changePhoto"));
        QTRY_VERIFY(_world->item(QStringLiteral("takePhoto")) && _world->item(QStringLiteral("takePhoto"))->isVisible());
        // There is no picture yet, so there is nothing to remove.
        QVERIFY(!_world->item(QStringLiteral("removePhoto"))->isVisible());
        const QString cropped = _world->world().profile.filePath(QStringLiteral("cropped.png"));
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(cropped));
        const int reads = _memberReads();
        QSignalSpy notices(model, &ConversationInfoScreenViewModel::notice);
        model->uploadCropped(cropped);
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 10000);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Profile updated."));
        QVERIFY(!QFile::exists(cropped));
        // The notice tells that the upload is done; the card shows the picture only after its own
        // delayed reload.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                _world->world().fake.clock.advance(100ms);
                return model->hasAvatar();
            }(),
            10000);
        // Asks only for more reads than before, as the exact number doesn't matter here.
        QTRY_VERIFY(_memberReads() > reads);
        QTRY_VERIFY(_world->item(QStringLiteral("removePhoto"))->isVisible());
        model->removeAvatar();
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                _world->world().fake.clock.advance(100ms);
                // Removing works the same way round: first the notice, then the reload that clears
                // the picture.
                return !model->hasAvatar();
            }(),
            10000);

        // A refused upload shows its own text and still deletes the file.
        QVERIFY(picture.save(cropped));
        _world->server().scriptError(RequestType::groupUpdate, FrameType::error, 12, QStringLiteral("Permission denied."));
        model->uploadCropped(cropped);
        // The third notice, after one for the upload and one for the removal. Its text is the one
        // the server sent with the error.
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 3, 10000);
        QCOMPARE(notices.at(2).at(0).toString(), QStringLiteral("Permission denied."));
        QVERIFY(!QFile::exists(cropped));
    }

    void anInvitationOffersNonMembersAndReadsTheMembersAgain()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        ChatTestDevice &carol = _world->otherAccount(QStringLiteral("Carol"));
        // Anna is a contact but already in the group, so she must be missing from the offer. Carol
        // is no member and is known through a private chat alone, which has to be enough.
        TestAsync::run(_world->chat().addContact(group.other->uin().toLongLong()));
        TestAsync::run(_world->chat().startPm(carol.uin().toLongLong()));
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        QSignalSpy ready(model, &ConversationInfoScreenViewModel::inviteCandidatesReady);
        _world->runAction(QStringLiteral("invite"));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        const QVariantList candidates = ready.at(0).at(0).toList();
        // One candidate of the two people known shows that members are left out.
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates.at(0).toMap().value(QStringLiteral("uin")).toString(), carol.uin());
        QCOMPARE(ready.at(0).at(1).toString(), QStringLiteral("Invite"));
        QCOMPARE(ready.at(0).at(3).toString(), QStringLiteral("No contacts available to invite."));
        QTRY_VERIFY(_world->item(QStringLiteral("selectable-") + carol.uin()));
        // A click while the dialog still opens may land beside the row: clicked until it is taken.
        QQuickItem *confirm = _world->item(QStringLiteral("selectableUinConfirm"));
        QVERIFY(confirm);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Clicks only while nothing is chosen, so a row that was taken isn't clicked a
                // second time.
                if (!confirm->isEnabled()) {
                    _world->click(_world->item(QStringLiteral("selectable-") + carol.uin()));
                }
                return confirm->isEnabled();
            }(),
            10000);
        _world->click(confirm);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                _world->world().fake.clock.advance(100ms);
                // Four are the user, Anna, Boris and now Carol. The new member appears after a
                // reload, so the clock is moved here too.
                return model->members().size() == 4;
            }(),
            10000);
    }

    void theNotificationsRowFollowsTheStore()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        QCOMPARE(_world->item(QStringLiteral("notificationsRow"))->property("subtitle").toString(), QStringLiteral("Default settings"));
        // Changed in the store, past the page, so the row can only get its new text by listening
        // to the store.
        TestAsync::run(ConversationNotificationSettingsStore::instance().updateConversation(group.id, {.muted = true}));
        QTRY_COMPARE(_world->item(QStringLiteral("notificationsRow"))->property("subtitle").toString(), QStringLiteral("Muted"));
    }

    void searchPreviewText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // An image keeps its label even with a caption, while a video shows the caption. A file
        // shows its trimmed name, and a blank one falls back to the label of its kind.
        QTest::newRow("image with caption") << 1 << "Look" << "Media";
        QTest::newRow("voice") << 4 << "" << "Voice";
        QTest::newRow("file with a name") << 3 << " report.pdf " << "report.pdf";
        QTest::newRow("file without") << 3 << " " << "Files";
        QTest::newRow("video with caption") << 2 << "Clip" << "Clip";
        QTest::newRow("blank text") << 0 << "" << "Messages";
    }
    void searchPreviewText()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QTEST(ConversationInfoScreenViewModel::previewText(contentMessage(type, text)), "shown");
    }

    // "Search" looks through the stored messages; the chosen one's conversation opens once the
    // sheet has closed.
    void searchOpensTheConversationAfterTheSheetCloses()
    {
        NavigatorWindow navigator({QStringLiteral("DialogScreen")});
        // A small page takes the place of the real conversation screen. The test needs only its
        // conversationId property, read at the end.
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_INFO_TEST_DATA "/PageStandIn.qml")));
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        TestAsync::run(_world->chat().sendMessage(group.id, QStringLiteral("Agenda for MONDAY")));
        TestAsync::run(_world->chat().sendMessage(group.id, QStringLiteral("Bring the slides")));
        // Sent texts are stored once the server has them.
        QTRY_VERIFY(TestAsync::run(_world->chat().getPendingOutboxMessages(group.id)).isEmpty());
        ConversationInfoScreenViewModel *model = _open(group.id, 1);
        QVERIFY(model);
        // A guarded pointer, since the sheet belongs to others and may be deleted once it closes.
        QPointer<ConversationSearchSheetViewModel> sheet;
        connect(model, &ConversationInfoScreenViewModel::searchSheetRequested, this,
                [&sheet](ConversationSearchSheetViewModel *shown) { sheet = shown; });
        const int depth = navigator.depth();
        QMetaObject::invokeMethod(_page, "runAction", Q_ARG(QVariant, QStringLiteral("search")));
        QTRY_VERIFY(sheet);
        QTRY_VERIFY(!sheet->loading());
        sheet->setQuery(QStringLiteral("monday"));
        // One of the two messages has the word, written "MONDAY", so the search ignores case.
        QCOMPARE(sheet->rows().size(), 1);
        // choose() takes the index stored in the row, not the row's place in the filtered list.
        sheet->choose(sheet->rows().first().toMap().value("index").toInt());
        // Checked at once, before the event loop runs: choosing alone must not open anything yet.
        // The next line waits for the sheet to close and the page to be pushed.
        QCOMPARE(navigator.depth(), depth);
        QTRY_COMPARE(navigator.depth(), depth + 1);
        auto *top = navigator.stack()->property("currentItem").value<QQuickItem *>();
        QCOMPARE(top->property("conversationId").toLongLong(), group.id);
    }

    // A new session replaces the handle while the card still lives: a reload due then reads nothing.
    void aReloadAfterTheSessionHandleWentReadsNothing()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        // A second handle on the same service, so it can go while the service lives on. The shared
        // pointer has no owner behind it and never deletes the service, which belongs to the
        // device.
        auto handle = std::make_unique<ChatSessionHandle>(std::shared_ptr<ChatService>(std::shared_ptr<void>(), &_world->chat()),
                                                          _world->chat().session());
        // Built without a page, so the test itself sets the properties and calls start().
        ConversationInfoScreenViewModel model;
        model.setProperty("chat", QVariant::fromValue(handle.get()));
        model.setProperty("conversationId", group.id);
        model.setProperty("kind", 1);
        model.start();
        QTRY_VERIFY(!model.loading());
        const ConversationContentCounters shown = model.counters();
        handle.reset();
        // The notice comes after the handle is gone, and the full quiet time then makes the reload
        // due.
        _world->chat().core().context->announceMessages(group.id);
        _world->world().fake.clock.advance(CoalescedReload::quietTime);
        bool drained = false;
        // Queued behind the events already posted, so once it has run, anything the due reload
        // posted before it has had its turn.
        QMetaObject::invokeMethod(this, [&drained] { drained = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(drained);
        QCOMPARE(model.counters(), shown);
        QVERIFY(!model.loading());
    }

    void reloadsWaitForQuietAndRunOneAtATime()
    {
        _world = std::make_unique<InfoWorld>();
        const Conversation group = _ownGroup();
        auto *model = _open(group.id, 1);
        QVERIFY(model);
        // Taken as the base, as the new group may already hold messages of its own.
        const int shown = model->counters().messages;
        TestAsync::run(group.other->chat().sendMessage(group.id, QStringLiteral("see https://example.org")));
        QTRY_VERIFY_WITH_TIMEOUT(TestAsync::run(_world->chat().getMessages(group.id, 300)).size() == shown + 1, 10000);
        // Lets the last notices reach the card before the clock moves, so that the quiet time is
        // counted from here.
        QTest::qWait(20);
        // Notices keep arriving: nothing is read until 80 ms after the last.
        _world->world().fake.clock.advance(79ms);
        QTest::qWait(20);
        QCOMPARE(model->counters().messages, shown);
        // 79 ms and 1 ms make the 80, so the reload comes exactly at the end of the quiet time.
        _world->world().fake.clock.advance(1ms);
        QTRY_COMPARE(model->counters().messages, shown + 1);
        QCOMPARE(model->counters().links, 1);
    }
};

TALVO_TEST_MAIN(TestInfoScreen)
#include "tst_infoscreen.moc"
