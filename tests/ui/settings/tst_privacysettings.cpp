/*
 * Tests the privacy page in three layers: the row texts and filters as plain functions, the view
 * model against a development server, and the page clicked through in a window. A fresh world is
 * made before each test call and taken down after it. The view model gets its chat before `load`,
 * and its work goes on after that call returns, so the tests wait for `reloading` to end before
 * they read results or let the server go.
 */
#include "OnboardingWorld.h"
#include "PageWindow.h"
#include "ScreenshotRows.h"
#include "chat/ChatService.h"
#include "protocol/DeviceRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/state/UserProfile.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/onboarding/AccountViews.h"
#include "ui/settings/PrivacyRows.h"
#include "ui/settings/PrivacySettingsViewModel.h"
#include "ui/settings/SettingsViews.h"
#include "ui/theme/ThemeNotifier.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Columns of test data travel as QVariant, so the optional is made known to the meta-type system
// before `addColumn` and `QFETCH` use it.
Q_DECLARE_METATYPE(std::optional<ContactInfo>)

namespace {

LocalContact contact(const QString &uin, const QString &name, bool bot = false, std::optional<QString> username = std::nullopt)
{
    return LocalContact({.uin = uin, .serverDisplayName = name, .username = std::move(username), .isBot = bot});
}

QStringList uins(const QList<LocalContact> &contacts)
{
    QStringList result;
    for (const LocalContact &c : contacts) {
        result.append(c.uin());
    }
    return result;
}

ContactInfo ownInfo(bool online, std::optional<QDateTime> lastSeen)
{
    ContactInfo info;
    info.uin = 100042;
    info.isOnline = online;
    info.lastSeenAt = std::move(lastSeen);
    return info;
}

} // namespace

class TestPrivacySettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<OnboardingWorld> _world;

    // A contact on the server known by this name; a bot when asked.
    qint64 _addContact(AppShellViewModel &shell, qint64 uin, const QString &name, bool bot = false)
    {
        // The user has to be in the server's store before the client asks to add it. A failure
        // ends the run with `qFatal`, since `QVERIFY` does a bare `return` and does not compile in
        // a function that returns a value.
        _world->network().server().store().users().add(devserver::UserProfile{uin, name, {}, {}, bot});
        if (!TestAsync::run(shell.chat()->addContact(uin))) {
            qFatal("contact not added");
        }
        return uin;
    }
    static void _waitForReloads(const PrivacySettingsViewModel &page)
    {
        // On a timeout this returns from the helper alone: the failure is recorded, but the
        // calling test goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!page.reloading(), 30'000);
    }
    // Frames of this type the server has counted so far. Tests take the number before and after a
    // step and compare, so earlier traffic does not matter.
    int _frames(quint8 type) { return _world->network().server().frameCount(type); }

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before the first QML that uses Qt Quick Controls is loaded,
        // so it comes ahead of everything else here.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The texts follow the language once the localizations exist.
        AppLocalizations::instance();
        registerAccountViews();
        registerSettingsViews();
    }
    void init()
    {
        QmlTestSupport::failOnQmlWarning();
        _world = std::make_unique<OnboardingWorld>();
    }
    void cleanup()
    {
        // The world goes before the two notifiers are put back. They are singletons that outlive
        // it and would otherwise carry one test's language or theme into the next.
        _world.reset();
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void lastSeenIsSummed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::optional<ContactInfo>>("own");
        QTest::addColumn<QString>("expected");
        const QDateTime seen(QDate(2026, 3, 7), QTime(14, 5));
        // Being online wins over a known time. Without a time, or without a profile, the text
        // falls back to "recently".
        QTest::newRow("online beats a time") << "en" << std::optional(ownInfo(true, seen)) << "online";
        QTest::newRow("a time") << "en" << std::optional(ownInfo(false, seen)) << "last seen at Mar 7, 2026 14:05";
        QTest::newRow("a time, ru") << "ru" << std::optional(ownInfo(false, seen)) << "был(а) в 7 мар. 2026 г. 14:05";
        QTest::newRow("no time") << "en" << std::optional(ownInfo(false, std::nullopt)) << "last seen recently";
        QTest::newRow("no profile, ru") << "ru" << std::optional<ContactInfo>() << "был(а) недавно";
        QTest::newRow("online, ru") << "ru" << std::optional(ownInfo(true, std::nullopt)) << "в сети";
    }
    void lastSeenIsSummed()
    {
        QFETCH(QString, language);
        QFETCH(std::optional<ContactInfo>, own);
        QFETCH(QString, expected);
        // The notifier sets the language of the texts, while the locale is handed over as an
        // argument of its own; both come from the same column so that they agree.
        LocaleNotifier::instance().setValue(language);
        QCOMPARE(PrivacyRows::lastSeenSummary(own, QLocale(language)), expected);
    }

    void countsAreWorded_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("blocklist");
        QTest::newRow("en 0") << "en" << 0 << "No other devices linked." << "No blocked or hidden contacts.";
        QTest::newRow("en 1") << "en" << 1 << "1 linked device" << "1 contact with call restrictions";
        QTest::newRow("en 2") << "en" << 2 << "2 linked devices" << "2 contacts with call restrictions";
        QTest::newRow("en 21") << "en" << 21 << "21 linked devices" << "21 contacts with call restrictions";
        // Russian picks the form by the last digits: 1 and 21 take the singular, 2 the form for 2
        // to 4, and 5 the form for 5 and up, while 0 has a sentence of its own. English puts 21 in
        // the plural.
        QTest::newRow("ru 0") << "ru" << 0 << "Нет других привязанных устройств." << "Нет заблокированных или скрытых контактов.";
        QTest::newRow("ru 1") << "ru" << 1 << "1 привязанное устройство" << "1 контакт с ограничением звонков";
        QTest::newRow("ru 2") << "ru" << 2 << "2 привязанных устройства" << "2 контакта с ограничением звонков";
        QTest::newRow("ru 5") << "ru" << 5 << "5 привязанных устройств" << "5 контактов с ограничением звонков";
        QTest::newRow("ru 21") << "ru" << 21 << "21 привязанное устройство" << "21 контакт с ограничением звонков";
    }
    void countsAreWorded()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, devices);
        QFETCH(QString, blocklist);
        LocaleNotifier::instance().setValue(language);
        QCOMPARE(PrivacyRows::devicesSummary(count), devices);
        QCOMPARE(PrivacyRows::blocklistSummary(count), blocklist);
    }

    void contactsAreListedWithoutBotsByName()
    {
        // Contact 2 falls out as a bot. The rest go by name, so bob, given first, ends last,
        // behind the two Alices.
        const QList<LocalContact> listed = PrivacyRows::listed(
            {contact(u"1"_s, u"bob"_s), contact(u"2"_s, u"Helper"_s, true), contact(u"3"_s, u"Alice"_s), contact(u"4"_s, u"alice"_s)});
        QCOMPARE(uins(listed), (QStringList{u"3"_s, u"4"_s, u"1"_s}));
        // Contact 1 is invisible, 3 is blocked and 4 is allowed. Both kinds of restriction count,
        // so 3 and 1 remain, in the order of `listed`.
        const auto policy = [](const QString &uin) { return uin == u"1"_s ? ContactCallPrivacy::invisible : uin == u"3"_s ? ContactCallPrivacy::blocked : ContactCallPrivacy::allow; };
        QCOMPARE(uins(PrivacyRows::restricted(listed, policy)), (QStringList{u"3"_s, u"1"_s}));
    }

    void theAddFilterMatchesNameUsernameAndUin_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // A blank query keeps the whole list. The others are trimmed and matched as a part,
        // whatever their case: "42" is found in 4201, "ALI" in Alice, and "zed_" in the username
        // zed_x, as the name Zed has no underscore.
        QTest::newRow("blank") << "  " << QStringList{u"100"_s, u"4201"_s, u"77"_s};
        QTest::newRow("uin part") << "42" << QStringList{u"4201"_s};
        QTest::newRow("upper case") << "ALI" << QStringList{u"100"_s};
        QTest::newRow("blanks around") << "  bob " << QStringList{u"4201"_s};
        QTest::newRow("username") << "zed_" << QStringList{u"77"_s};
        QTest::newRow("none") << "nobody" << QStringList{};
    }
    void theAddFilterMatchesNameUsernameAndUin()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<LocalContact> listed = {contact(u"100"_s, u"Alice"_s), contact(u"4201"_s, u"bob"_s),
                                            contact(u"77"_s, u"Zed"_s, false, u"zed_x"_s)};
        QCOMPARE(uins(PrivacyRows::matching(listed, query)), expected);
    }

    void withoutContactsAddingIsTold()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PrivacySettingsViewModel page;
        page.setChat(shell.chatHandle());
        page.load(true);
        _waitForReloads(page);
        QVERIFY(!page.loading());
        QCOMPARE(page.blocklistText(), u"No blocked or hidden contacts."_s);
        QStringList notices;
        connect(&page, &PrivacySettingsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        // Asking is not silent: with no contacts this returns false and sends the notice itself.
        // The connection is made after the load has ended, so notices of the load are not
        // collected.
        QVERIFY(!page.canAddContact());
        QCOMPARE(notices, QStringList{u"No contacts available yet."_s});
    }

    void aPolicyChangeReachesTheServerAndTheList()
    {
        AppShellViewModel &shell = _world->signedInShell();
        // Bob is added first and the bot last, so the expected list shows both the sorting and the
        // bot being left out.
        const qint64 bob = _addContact(shell, 4242001, u"bob"_s);
        const qint64 alice = _addContact(shell, 4242002, u"Alice"_s);
        _addContact(shell, 4242003, u"Helper"_s, true);
        PrivacySettingsViewModel page;
        page.setChat(shell.chatHandle());
        page.load(true);
        _waitForReloads(page);
        QCOMPARE(uins(page.contacts()), (QStringList{QString::number(alice), QString::number(bob)}));
        QCOMPARE(page.devicesText(), u"1 linked device"_s);
        QCOMPARE(page.lastSeenText(), u"last seen recently"_s);
        QStringList notices;
        connect(&page, &PrivacySettingsViewModel::notice, this, [&](const QString &t) { notices.append(t); });

        // `run` waits for the first change to finish before the second starts, which fixes the
        // order of the notices below.
        TestAsync::run(page.setPolicyAsync(QString::number(bob), ContactCallPrivacy::blocked));
        TestAsync::run(page.setPolicyAsync(QString::number(alice), ContactCallPrivacy::invisible));
        _waitForReloads(page);
        QCOMPARE(notices, (QStringList{u"Calls from this contact are blocked."_s, u"Calls from this contact are hidden."_s}));
        const qint64 own = shell.session()->uin.toLongLong();
        // Read from the server's store and not from the page, so a change kept just on the client
        // would fail here.
        QCOMPARE(_world->network().server().store().contacts().callPrivacyOf(own).size(), 2);
        QCOMPARE(uins(page.restricted()), (QStringList{QString::number(alice), QString::number(bob)}));
        QCOMPARE(page.blocklistText(), u"2 contacts with call restrictions"_s);
        // Index 1 is bob: the restricted rows follow the name order, not the order in which the
        // policies were set.
        QCOMPARE(page.restrictedRows().at(1).toMap().value(u"subtitle"_s).toString(), u"Blocked"_s);

        // Allowing is the way back: bob leaves the restricted list, and alice stays in it.
        TestAsync::run(page.setPolicyAsync(QString::number(bob), ContactCallPrivacy::allow));
        _waitForReloads(page);
        QCOMPARE(notices.last(), u"Call privacy reset for this contact."_s);
        QCOMPARE(uins(page.restricted()), QStringList{QString::number(alice)});
        QVERIFY(!page.busy());
    }

    void aRefusedPolicyChangeKeepsTheList()
    {
        AppShellViewModel &shell = _world->signedInShell();
        const qint64 bob = _addContact(shell, 4242001, u"bob"_s);
        PrivacySettingsViewModel page;
        page.setChat(shell.chatHandle());
        page.load(true);
        _waitForReloads(page);
        // The refusal is lined up before the request goes out, so the policy change below meets
        // it.
        _world->network().server().scriptError(RequestType::setCallPrivacyPolicy, FrameType::error, 7, u"Not allowed"_s);
        QStringList notices;
        connect(&page, &PrivacySettingsViewModel::notice, this, [&](const QString &t) { notices.append(t); });
        TestAsync::run(page.setPolicyAsync(QString::number(bob), ContactCallPrivacy::blocked));
        QCOMPARE(notices.size(), 1);
        // The wording of the failure is left open; what counts is that the success text is not the
        // one shown.
        QVERIFY2(notices.first() != u"Calls from this contact are blocked."_s, qPrintable(notices.first()));
        QVERIFY(page.restricted().isEmpty());
        QVERIFY(!page.busy());
        QCOMPARE(uins(page.contacts()), QStringList{QString::number(bob)});
    }

    // Contact pushes (presence among them) come often: they reread the stored contacts and do not
    // ask the server for devices or the own profile.
    void aContactsChangeRereadsOnlyTheStoredContacts()
    {
        AppShellViewModel &shell = _world->signedInShell();
        PrivacySettingsViewModel page;
        page.setChat(shell.chatHandle());
        page.load(true);
        _waitForReloads(page);
        // Taken after the first load has ended, so the request of that load is already in the
        // number.
        const int devices = _frames(DeviceRequests::listMyDevicesFrame);
        const qint64 bob = _addContact(shell, 4242001, u"bob"_s);
        // No `load` is called here: the added contact has to reach the page by itself.
        QTRY_COMPARE_WITH_TIMEOUT(uins(page.contacts()), QStringList{QString::number(bob)}, 30'000);
        // A device request sent by a reload still under way would be missed, so the frames are
        // compared after it has ended.
        _waitForReloads(page);
        QCOMPARE(_frames(DeviceRequests::listMyDevicesFrame), devices);
        QVERIFY(!page.loading());
        // A refresh asks the server again.
        page.load(true);
        // The flag is up as soon as `load` returns, before the server has answered, whereas the
        // contact push above left it down.
        QVERIFY(page.loading());
        _waitForReloads(page);
        QCOMPARE(_frames(DeviceRequests::listMyDevicesFrame), devices + 1);
        QVERIFY(!page.loading());
    }

    void thePageShows_data() { ScreenshotRows::add(); }
    void thePageShows()
    {
        ScreenshotRows::apply();
        AppShellViewModel &shell = _world->signedInShell();
        const qint64 bob = _addContact(shell, 4242001, u"bob"_s);
        _addContact(shell, 4242002, u"Alice"_s);
        // Set before the page opens, so its first load already finds a restricted row to click.
        TestAsync::run(shell.chat()->setContactCallPrivacy(QString::number(bob), ContactCallPrivacy::blocked));
        PrivacySettingsViewModel *model = nullptr;
        {
            // The window lives in this block and closes at its end, before `cleanup` takes the
            // world down.
            PageWindow window;
            QVERIFY(QTest::qWaitForWindowExposed(window.window()));
            QQuickItem *page = window.push(u"PrivacySettingsScreen"_s, {{u"chat"_s, QVariant::fromValue(shell.chatHandle())},
                                                                          {u"shell"_s, QVariant::fromValue(&shell)}});
            QVERIFY(page);
            model = page->property("model").value<PrivacySettingsViewModel *>();
            QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && !model->reloading(), 30'000);
            QTRY_VERIFY(window.item(u"restricted_4242001"_s));
            window.shoot(u"privacy"_s);

            window.click(u"restricted_4242001"_s);
            QObject *sheet = window.window()->findChild<QObject *>(u"policyPickerSheet"_s);
            QTRY_VERIFY(sheet->property("opened").toBool());
            // Bob is blocked, so option 1 carries the mark. Option 0, clicked next, allows his
            // calls again and thereby empties the list.
            QVERIFY(window.item(u"policy_1"_s)->property("checked").toBool());
            window.shoot(u"privacy-policy"_s);
            window.click(u"policy_0"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!model->busy() && model->restricted().isEmpty(), 30'000);
            _waitForReloads(*model);
            QTRY_VERIFY(!sheet->property("visible").toBool());

            window.click(u"addRestrictedContact"_s);
            QObject *dialog = window.window()->findChild<QObject *>(u"addRestrictedContactDialog"_s);
            QTRY_VERIFY(dialog->property("opened").toBool());
            QTRY_VERIFY(window.item(u"addContact_4242002"_s));
            window.shoot(u"privacy-add"_s);
            // Closed without picking a contact, so no policy changes before the next part.
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());

            // Back from the linked devices page the count is asked again, without the spinner.
            const int devices = _frames(DeviceRequests::listMyDevicesFrame);
            window.click(u"linkedDevicesSummary"_s);
            QTRY_COMPARE(window.depth(), 2);
            QTRY_VERIFY(window.item(u"back_linkedDevicesScreen"_s));
            QTRY_VERIFY_WITH_TIMEOUT(window.item(u"linkedDevicesRefresh"_s)->isEnabled(), 30'000);
            window.click(u"back_linkedDevicesScreen"_s);
            QTRY_COMPARE(window.depth(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(_frames(DeviceRequests::listMyDevicesFrame) > devices + 0, 30'000);
            _waitForReloads(*model);
            QVERIFY(!model->loading());
        }
    }
};

TALVO_TEST_MAIN(TestPrivacySettings)
#include "tst_privacysettings.moc"
