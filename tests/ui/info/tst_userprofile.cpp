/*
 * Checks the user profile at two levels. The static rules for names, badges, presence, counters
 * and previews are called with hand-made records, while the screen runs against a test server with
 * further accounts. _open shows the page and waits until its view model has loaded; the tests then
 * act through the model and look at its state, its notices, the server's frame counts or the page
 * pushed on the navigator. Reloads wait on a fake clock, so _settle advances it while the event
 * loop runs. Contacts, groups and chats that the screen should find are prepared before _open.
 */
#include "InfoWorld.h"
#include "media/SoundService.h"
#include "media/SoundSink.h"
#include "NavigatorWindow.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/PushEncoder.h"
#include "server/state/ServerConversation.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/info/UserProfileScreenViewModel.h"
#include "ui/shell/ViewRegistry.h"

#include <QQuickStyle>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

const QStringList openedPages{QStringLiteral("DialogScreen"), QStringLiteral("TasksScreen"),
                              QStringLiteral("ConversationNotificationSettingsScreen"), QStringLiteral("CallsScreen")};

// A null local name means that none was set, which differs from an empty one. The UIN and username
// stay fixed, so only names and presence vary between cases.
LocalContact profileContact(const QString &server, std::optional<QString> local, bool online = false)
{
    return LocalContact(LocalContact::Fields{.uin = QStringLiteral("42"), .serverDisplayName = server, .localDisplayName = local,
                                             .username = QStringLiteral("olga"), .isOnline = online});
}

// Counts sounds without playing them. It ignores which sound was asked for, so a test can only
// tell how many there were.
class CountingSounds final : public SoundSink
{
public:
    QCoro::Task<> play(InterfaceSound) override
    {
        // A QCoro task starts running when it is called, so the count rises without anyone
        // awaiting the result.
        ++played;
        co_return;
    }
    int played = 0;
};

// A null text becomes a message without text, while an empty or blank one is kept as text; the
// preview rules are tested with both. All messages share one id, which the counters must not mind.
LocalMessage profileMessage(int type, const QString &text = QString())
{
    return LocalMessage(LocalMessage::Fields{.messageId = 1, .conversationId = 5, .contentType = type,
                                             .textContent = text.isNull() ? std::nullopt : std::optional<QString>(text)});
}

} // namespace

// The user profile: its naming and presence rules, and the screen over real chat services.
class TestUserProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<InfoWorld> _w;
    std::unique_ptr<NavigatorWindow> _navigator;

    // Not owned here. _open sets it, for tests that look up children of the page itself.
    QObject *_page = nullptr;
    std::shared_ptr<CountingSounds> _sounds;

    // Returns null if the page or its model is missing, or if loading has not ended after 1000
    // waits of 10 ms, about ten seconds. One QVERIFY on the result therefore covers every way of
    // failing to open.
    UserProfileScreenViewModel *_open(const QString &uin, const QString &fallback = QString())
    {
        QObject *page = _w->show(QStringLiteral("qrc:/Talvo/Info/UserProfileScreen.qml"),
                                 {{QStringLiteral("uin"), uin}, {QStringLiteral("selfUin"), _w->uin()}, {QStringLiteral("title"), fallback}});
        _page = page;
        auto *model = page ? page->property("viewModel").value<UserProfileScreenViewModel *>() : nullptr;
        for (int i = 0; model && model->loading() && i < 1000; ++i) {
            QTest::qWait(10);
        }
        return model && !model->loading() ? model : nullptr;
    }

    // The page on top of the navigator's stack, where opened chats and settings land. The profile
    // itself is shown by _w and is _page.
    QQuickItem *_top() const { return _navigator->stack()->property("currentItem").value<QQuickItem *>(); }

    // Lets the reloads' quiet time pass until the condition holds.
    template<typename Condition>
    bool _settle(Condition condition)
    {
        // Each turn moves the fake clock by 20 ms and runs the real event loop for 10 ms, at most
        // 300 times: 6 s of fake time in about 3 s. Waiting alone would not do, as the fake clock
        // moves only when told to. The condition is read once more at the end, so success in the
        // last turn counts.
        for (int i = 0; i < 300 && !condition(); ++i) {
            _w->world().fake.clock.advance(20ms);
            QTest::qWait(10);
        }
        return condition();
    }

    // Writes the group straight into the server's store, owned by this account with the other as
    // member. Tests call syncConversationRoster afterwards to bring it to the device.
    qint64 _groupWith(ChatTestDevice &other, const QString &title)
    {
        const qint64 id = _w->server()
                              .store()
                              .conversations()
                              .createGroup(devserver::ServerConversation::group, title, _w->uin().toLongLong(), {other.uin().toLongLong()})
                              .id;
        return id;
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _sounds = std::make_shared<CountingSounds>();
        SoundService::instance().resetForTesting();
        // The counting sink is in place before InfoWorld is built, so sounds from the services
        // created there are counted as well.
        SoundService::instance().setSinkForTesting(_sounds);
        SoundService::instance().initialize();
        _w = std::make_unique<InfoWorld>();
        _navigator = std::make_unique<NavigatorWindow>(openedPages);
        for (const QString &name : openedPages) {
            ViewRegistry::instance().registerView(name, QUrl::fromLocalFile(QStringLiteral(TALVO_INFO_TEST_DATA "/PageStandIn.qml")));
        }
    }

    void cleanup()
    {
        SoundService::instance().resetForTesting();
        _w.reset();
        _navigator.reset();
    }

    // The rows run down the order of precedence: local name, looked-up record, stored server name,
    // the opener's name, and last the UIN. Names are trimmed, so " Chat " is shown as "Chat".
    void displayNameFollowsItsSources_data()
    {
        QTest::addColumn<QString>("server");      // the looked-up record's name; "" none
        QTest::addColumn<QString>("stored");      // the stored contact's server name; "-" no contact
        QTest::addColumn<QString>("local");       // the local name; "-" none
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("shown");
        QTest::newRow("local name set apart") << "Olga" << "Olga" << "Auntie" << "" << "Auntie";
        QTest::newRow("local equal to server after trimming") << "Olga K" << "Olga K" << " Olga K " << "" << "Olga K";
        QTest::newRow("record over stored") << "Olga New" << "Olga Old" << "-" << "" << "Olga New";
        QTest::newRow("stored without record") << "" << "Olga Old" << "-" << "Chat" << "Olga Old";
        QTest::newRow("the opener's name") << "" << "-" << "-" << " Chat " << "Chat";
        QTest::newRow("known only by UIN") << "" << "-" << "-" << "" << "UIN 42";
    }
    void displayNameFollowsItsSources()
    {
        QFETCH(QString, server);
        QFETCH(QString, stored);
        QFETCH(QString, local);
        QFETCH(QString, fallback);
        QFETCH(QString, shown);
        // The table's markers become real absence here: an empty server name means no record at
        // all, not a record with an empty name. With "-" for the contact there is nothing to carry
        // a local name, so that column has no effect.
        const std::optional<ContactInfo> record = server.isEmpty() ? std::nullopt : std::optional<ContactInfo>(ContactInfo{.uin = 42, .displayName = server});
        const std::optional<LocalContact> stored_ =
            stored == u"-" ? std::nullopt : std::optional<LocalContact>(profileContact(stored, local == u"-" ? std::nullopt : std::optional<QString>(local)));
        QCOMPARE(UserProfileRules::displayName(QStringLiteral("42"), record, stored_, fallback), shown);
    }

    // Presence has three states because "no event" differs from "offline". With 0 and a contact
    // stored online the answer is offline; with -1 the stored value decides.
    void badgeAndPresence_data()
    {
        QTest::addColumn<int>("presence"); // -1 none, 0 offline, 1 online
        QTest::addColumn<bool>("storedOnline");
        QTest::addColumn<bool>("online");
        QTest::newRow("an offline event beats stored online") << 0 << true << false;
        QTest::newRow("an online event") << 1 << false << true;
        QTest::newRow("no event: what is stored") << -1 << true << true;
    }
    void badgeAndPresence()
    {
        QFETCH(int, presence);
        QFETCH(bool, storedOnline);
        QFETCH(bool, online);
        const std::optional<PresenceEvent> event =
            presence < 0 ? std::nullopt : std::optional<PresenceEvent>(PresenceEvent{.uin = 42, .isOnline = presence == 1});
        QCOMPARE(UserProfileRules::online(event, profileContact(QStringLiteral("Olga"), std::nullopt, storedOnline)), online);
        // The badge checks do not depend on the row. An empty username counts the same as none and
        // falls back to the UIN.
        QCOMPARE(UserProfileRules::badge(QStringLiteral("42"), QStringLiteral("olga")), QStringLiteral("@olga"));
        QCOMPARE(UserProfileRules::badge(QStringLiteral("42"), QString()), QStringLiteral("UIN 42"));
        QCOMPARE(UserProfileRules::badge(QStringLiteral("42"), std::nullopt), QStringLiteral("UIN 42"));
    }

    void presenceLabels()
    {
        // The locale is passed explicitly, so the expected texts do not depend on the machine's
        // settings. Someone offline without a known time gets the vague label, never an empty one.
        const QLocale en(QLocale::English);
        QCOMPARE(UserProfileRules::presenceLabel(true, std::nullopt, en), QStringLiteral("online"));
        QCOMPARE(UserProfileRules::presenceLabel(false, std::nullopt, en), QStringLiteral("last seen recently"));
        const QDateTime at(QDate(2026, 3, 4), QTime(18, 7));
        QCOMPARE(UserProfileRules::presenceLabel(false, at, en), QStringLiteral("last seen at Mar 4, 2026 18:07"));
    }

    void countersAndPreviews()
    {
        const QList<LocalMessage> messages{profileMessage(0, QStringLiteral("hi")), profileMessage(1), profileMessage(1), profileMessage(2), profileMessage(3),
                                           profileMessage(4)};
        // Six messages give 2 media and 2 files, so the narrower counts need not add up to the
        // total. An empty list gives all zeros.
        QCOMPARE(UserProfileCounters::fromMessages(messages), (UserProfileCounters{.messages = 6, .media = 2, .files = 2}));
        QCOMPARE(UserProfileCounters::fromMessages({}), UserProfileCounters{});
        // A caption does not replace the "Media" label, but for type 3 the trimmed text is shown
        // as the file's name, with "Files" as the fallback. A type 0 message with only blanks
        // reads "Messages".
        QCOMPARE(UserProfileRules::previewText(profileMessage(1, QStringLiteral("caption"))), QStringLiteral("Media"));
        QCOMPARE(UserProfileRules::previewText(profileMessage(2)), QStringLiteral("Video"));
        QCOMPARE(UserProfileRules::previewText(profileMessage(3, QStringLiteral(" report.pdf "))), QStringLiteral("report.pdf"));
        QCOMPARE(UserProfileRules::previewText(profileMessage(3)), QStringLiteral("Files"));
        QCOMPARE(UserProfileRules::previewText(profileMessage(4)), QStringLiteral("Voice"));
        QCOMPARE(UserProfileRules::previewText(profileMessage(0, QStringLiteral("  "))), QStringLiteral("Messages"));
    }

    // No contact, a look-up that finds nobody and no opener's name.
    void aPersonKnownOnlyByUin()
    {
        UserProfileScreenViewModel *model = _open(QStringLiteral("987654321"));
        QVERIFY(model);
        QCOMPARE(model->displayName(), QStringLiteral("UIN 987654321"));
        QCOMPARE(model->badge(), QStringLiteral("UIN 987654321"));
        QCOMPARE(model->presenceLabel(), QStringLiteral("last seen recently"));
        QCOMPARE(model->counters(), UserProfileCounters{});
        QCOMPARE(model->notificationSummary(), QStringLiteral("Default settings"));
        // Renaming needs a stored contact, and here there is none; renamingAndResetting stores one
        // first and finds the action available.
        QVERIFY(!model->canRun(UserProfileScreenViewModel::Rename));
    }

    // "Notifications" on a profile without a private conversation creates it on the server first.
    void notificationsCreateThePrivateConversation()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        QVERIFY(!model->privateConversation());
        QCOMPARE(model->notificationSummary(), QStringLiteral("Default settings"));
        const int depth = _navigator->depth();
        model->openNotifications();
        // The page may open only after the server has answered, hence the long timeout. By then
        // the model must know the new conversation, and the page must have received that same id.
        QTRY_COMPARE_WITH_TIMEOUT(_navigator->depth(), depth + 1, 10000);
        QVERIFY(model->privateConversation());
        QCOMPARE(_top()->property("conversationId").toLongLong(), model->privateConversation()->conversationId());
        QCOMPARE(_top()->property("title").toString(), model->displayName());
    }

    // One's own profile works on saved messages and offers no clearing.
    void theOwnProfileUsesSavedMessages()
    {
        UserProfileScreenViewModel *model = _open(_w->uin());
        QVERIFY(model);
        QVERIFY(model->isSelf());
        QVERIFY(!model->canRun(UserProfileScreenViewModel::Clear));
        // The menu is checked entry by entry as well, since canRun and moreActions are separate
        // answers that have to agree.
        for (const QVariant &entry : model->moreActions()) {
            QVERIFY(entry.toMap().value("choice").toInt() != UserProfileScreenViewModel::Clear);
        }
        const int depth = _navigator->depth();
        model->openChat();
        QTRY_COMPARE_WITH_TIMEOUT(_navigator->depth(), depth + 1, 10000);
        // Nothing to delete on one's own profile, so nothing sounds like a deletion.
        QVERIFY(_settle([&] { return model->privateConversation().has_value(); }));
        model->clearConversation();
        // The absence of a sound cannot be polled for, so a short fixed wait gives a wrong one
        // time to arrive.
        QTest::qWait(50);
        QCOMPARE(_sounds->played, 0);
        const qint64 opened = _top()->property("conversationId").toLongLong();
        const auto saved = TestAsync::run(_w->chat().getConversation(opened));
        QVERIFY(saved);
        // Saved messages are a conversation whose peer is the account itself. The check after it
        // shows that the attempted clearing left it in place.
        QCOMPARE(saved->peerUin(), std::optional<QString>(_w->uin()));
        QVERIFY(_settle([&] { return model->privateConversation().has_value(); }));
        QCOMPARE(model->privateConversation()->conversationId(), opened);
    }

    // "Block Calls" on a person marked invisible blocks, and the invisibility entry then offers itself again.
    void callPrivacyToggles()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        // Each command ends in one notice, so the growing count marks the steps: 1 hidden, 2
        // blocked, 3 reset. The next command is sent only after the previous notice has arrived.
        QSignalSpy notices(model, &UserProfileScreenViewModel::notice);
        model->run(UserProfileScreenViewModel::InvisibleCalls);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Calls from this contact are hidden."));
        QCOMPARE(model->moreActions().last().toMap().value("text").toString(), QStringLiteral("Disable Invisibility"));
        model->run(UserProfileScreenViewModel::BlockCalls);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Calls from this contact are blocked."));
        // Privacy is a single value per contact, so blocking replaces invisibility and does not
        // add to it.
        QCOMPARE(_w->chat().contactCallPrivacyForUin(other.uin()), ContactCallPrivacy::blocked);
        const QVariantList entries = model->moreActions();
        // The entries are found by position: blocking is second to last, invisibility last. An
        // action appended to the menu would shift both checks.
        QCOMPARE(entries.at(entries.size() - 2).toMap().value("text").toString(), QStringLiteral("Allow Calls"));
        QCOMPARE(entries.last().toMap().value("text").toString(), QStringLiteral("Invisible Calls"));
        // The same choice works as a toggle: run on a blocked contact, it resets the privacy.
        model->run(UserProfileScreenViewModel::BlockCalls);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 3, 10000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Call privacy reset for this contact."));
    }

    void renamingAndResetting()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        // The contact is stored before the screen opens because renaming is offered only for a
        // stored one.
        TestAsync::run(_w->device().store().upsertContact(other.uin(), QStringLiteral("Petr"), std::nullopt, false, false, std::nullopt));
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        QVERIFY(model->canRun(UserProfileScreenViewModel::Rename));
        // Remembered instead of written out, so the reset is checked against the name the screen
        // really showed before.
        const QString original = model->displayName();
        QSignalSpy notices(model, &UserProfileScreenViewModel::notice);
        model->saveLocalName(QStringLiteral("  Petya "));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Contact name saved."));
        // The notice confirms the saving, but the shown name follows through a reload that waits
        // on the fake clock, so it needs _settle. The padding of the input must be gone both here
        // and in the rename dialog's field.
        QVERIFY(_settle([&] { return model->displayName() == u"Petya"; }));
        QCOMPARE(model->renameInputs().value("localName").toString(), QStringLiteral("Petya"));
        // A blank name is taken as a request to drop the local name, not as a name to save.
        model->saveLocalName(QStringLiteral("   "));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 10000);
        QCOMPARE(notices.last().first().toString(), QStringLiteral("Contact name reset."));
        QVERIFY(_settle([&] { return model->displayName() == original; }));
    }

    // Clearing deletes the chat for the user everywhere, and the question says so.
    void clearingDeletesTheChatForTheUser()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        // The conversation exists before the profile opens, so clearing is on offer from the
        // start.
        const qint64 pm = TestAsync::run(_w->chat().startPm(other.uin().toLongLong(), {.title = QStringLiteral("Petr")})).conversationId;
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        QVERIFY(model->canRun(UserProfileScreenViewModel::Clear));
        QCOMPARE(model->texts().value("clearQuestion").toString(),
                 QStringLiteral("Delete this chat and its messages for you on all your devices? The other person keeps theirs."));
        // Setting up the chat must not have sounded, or the final count of one could not be
        // credited to the deletion.
        QCOMPARE(_sounds->played, 0);
        model->clearConversation();
        QVERIFY(_settle([&] { return !model->privateConversation().has_value(); }));
        // The model dropping the conversation is not enough: it must be gone from the chat service
        // too.
        QVERIFY(!TestAsync::run(_w->chat().getConversation(pm)));
        QCOMPARE(_sounds->played, 1);
    }

    // Each group's members are read once for the life of the screen: 20 contact changes ask nothing more.
    void commonGroupsAreReadOncePerGroup()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        ChatTestDevice &third = _w->otherAccount(QStringLiteral("Ivan"));
        _groupWith(other, QStringLiteral("Team"));
        _groupWith(other, QStringLiteral("Choir"));
        // The third group does not contain the other account, so it has to be read but not listed:
        // three member requests, two common groups.
        _groupWith(third, QStringLiteral("Chess"));
        TestAsync::run(_w->chat().syncConversationRoster());
        // Taken after the roster sync, so only requests caused by the screen are counted.
        const int before = _w->server().frameCount(RequestType::listGroupMembers);
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        QCOMPARE(model->commonGroups().size(), 2);
        QCOMPARE(model->stats().last().toMap().value("value").toString(), QStringLiteral("2"));
        QCOMPARE(_w->server().frameCount(RequestType::listGroupMembers), before + 3);
        TestAsync::run(_w->device().store().upsertContact(other.uin(), QStringLiteral("Petr"), std::nullopt, false, false, std::nullopt));
        for (int i = 0; i < 20; ++i) {
            TestAsync::run(_w->chat().setContactLocalDisplayName(other.uin(), QStringLiteral("Petya %1").arg(i)));
            // Each rename is followed by 100 ms of fake time, giving reloads the chance to run in
            // between and not only once at the end.
            _w->world().fake.clock.advance(100ms);
            QTest::qWait(5);
        }
        // Seeing the last name proves that the screen did reload. Only then does the unchanged
        // request count show that the members were not read again.
        QVERIFY(_settle([&] { return model->displayName() == u"Petya 19"; }));
        QCOMPARE(_w->server().frameCount(RequestType::listGroupMembers), before + 3);
        QCOMPARE(model->commonGroups().size(), 2);
    }

    // An offline presence event wins over a contact stored online.
    void anOfflineEventBeatsStoredOnline()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        // The contact is stored as online, which the check before the event confirms; the later
        // offline state can then come only from the event.
        TestAsync::run(_w->device().store().upsertContact(other.uin(), QStringLiteral("Petr"), std::nullopt, false, true, std::nullopt));
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        QVERIFY(model->online());
        // Ten minutes before the application clock's time, which need not be the system's.
        const QDateTime seen = Clock::instance().now().addSecs(-600);
        // Sent as a server frame on this device's own connection, so the event takes the normal
        // receiving path.
        _w->world().network.connectionOf(_w->uin(), _w->device().deviceId())
            ->sendFrame(FrameType::presence, devserver::PushEncoder::presence({other.uin().toLongLong(), false, seen}));
        QVERIFY(_settle([&] { return !model->online(); }));
        // Only the beginning is compared, since the rest depends on the clock.
        QVERIFY(model->presenceLabel().startsWith(QStringLiteral("last seen at ")));
    }

    // "Search" looks through the private conversation; the chosen message's conversation opens once the sheet has closed.
    void searchOpensTheConversationAfterTheSheetCloses()
    {
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        const qint64 pm = TestAsync::run(_w->chat().startPm(other.uin().toLongLong(), {.title = QStringLiteral("Petr")})).conversationId;
        TestAsync::run(_w->chat().sendMessage(pm, QStringLiteral("Lunch at NOON?")));
        TestAsync::run(_w->chat().sendMessage(pm, QStringLiteral("Bring the slides")));
        // Both messages must be readable on the device before the search, or the single hit could
        // mean that the other had simply not arrived.
        QVERIFY(_settle([&] { return TestAsync::run(_w->chat().getMessages(pm, 10)).size() == 2; }));
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        // A guarded pointer, which turns null if the sheet is deleted. The handler is connected
        // before the search starts, so the request cannot be missed.
        QPointer<ConversationSearchSheetViewModel> sheet;
        connect(model, &UserProfileScreenViewModel::searchSheetRequested, this, [&sheet](ConversationSearchSheetViewModel *shown) { sheet = shown; });
        const int depth = _navigator->depth();
        model->searchInConversation();
        QTRY_VERIFY(sheet);
        QTRY_VERIFY(!sheet->loading());
        // The search ignores case: "noon" finds "NOON?" and leaves out the message about the
        // slides.
        sheet->setQuery(QStringLiteral("noon"));
        QCOMPARE(sheet->rows().size(), 1);
        QCOMPARE(sheet->rows().first().toMap().value("text").toString(), QStringLiteral("Lunch at NOON?"));
        // The row carries its own index, which is passed on instead of its place in the filtered
        // list.
        sheet->choose(sheet->rows().first().toMap().value("index").toInt());
        QCOMPARE(_navigator->depth(), depth); // not before the sheet has closed
        QTRY_COMPARE(_navigator->depth(), depth + 1);
        QCOMPARE(_top()->property("conversationId").toLongLong(), pm);
    }

    // A contact's profile with its encryption dialog, key-change warning included.
    void theEncryptionDialogShowsTheSafetyNumber_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void theEncryptionDialogShowsTheSafetyNumber()
    {
        QFETCH(QString, language);
        // The language is chosen before the page is created, so the whole screen and its
        // screenshots are in it.
        InfoWorld::showIn(language);
        ChatTestDevice &other = _w->otherAccount(QStringLiteral("Petr"));
        TestAsync::run(_w->device().store().upsertContact(other.uin(), QStringLiteral("Petr"), QStringLiteral("petr"), false, true, std::nullopt));
        const qint64 pm = TestAsync::run(_w->chat().startPm(other.uin().toLongLong(), {.title = QStringLiteral("Petr")})).conversationId;
        // The security state is written straight into the device's store, so no key exchange has
        // to be played through. The number checked below must be this one, unchanged.
        TestAsync::run(_w->device().store().updateConversationSecurity(pm, true, true, QStringLiteral("12345 67890 13579 24680")));
        const qint64 group = _groupWith(other, QStringLiteral("Team"));
        Q_UNUSED(group);
        TestAsync::run(_w->chat().syncConversationRoster());
        UserProfileScreenViewModel *model = _open(other.uin());
        QVERIFY(model);
        // The security state and the common groups are awaited together, so the screenshots show
        // both filled in.
        QVERIFY(_settle([&] { return model->encryptionAvailable() && model->commonGroups().size() == 1; }));
        QCOMPARE(model->safetyNumber(), QStringLiteral("12345 67890 13579 24680"));
        QVERIFY(model->keyChanged());
        QTest::qWait(200);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("profile-%1").arg(language));
        QQuickItem *scroller = _w->item(QStringLiteral("profileScroller"));
        QVERIFY(scroller);
        // Content height minus visible height is the lowest scroll position: 900 in a view of 600
        // would give 300. The position is put back to 0 before the dialog opens.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QTest::qWait(100);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("profile-lower-%1").arg(language));
        scroller->setProperty("contentY", 0);
        // A dialog is a popup and not an item inside the page, so it is looked up among the page's
        // child objects.
        QObject *dialog = _page->findChild<QObject *>(QStringLiteral("profileEncryptionDialog"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        // "opened" turns true only after the opening transition has ended, so the warning is
        // checked on a finished dialog.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *warning = _w->item(QStringLiteral("profileKeysChanged"));
        QVERIFY(warning && warning->isVisible());
        QTest::qWait(150);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("profile-encryption-%1").arg(language));
        QMetaObject::invokeMethod(dialog, "close");
        // "visible" stays true through the closing transition, so waiting for false lets the
        // dialog finish before cleanup takes the page away.
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

TALVO_TEST_MAIN(TestUserProfile)
#include "tst_userprofile.moc"
