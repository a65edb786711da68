/*
 * Calls the contact, call privacy, roster and profile rules directly and checks the reply, the
 * refusal code or the pushes held in the returned outcome, with no network connection in between.
 * A test passes a Caller, one device of one account, so it can act from Ann's laptop and then look
 * from her phone or from Bo's devices. State lives in a ServerStore that is rebuilt before every
 * test. Where a test needs groups or messages, it builds GroupRules or MessagingRules over that
 * same store, and the contact rules then see the result.
 */
#include "devserver/RuleTesting.h"
#include "protocol/ContactMessages.h"
#include "protocol/EmbeddedList.h"
#include "protocol/FrameType.h"
#include "protocol/MessagingMessages.h"
#include "protocol/ProfileNotifyEvent.h"
#include "protocol/TlvValue.h"
#include "server/rules/ContactRules.h"
#include "server/rules/GroupRules.h"
#include "server/rules/MessagingRules.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"

#include <QHash>
#include <QTest>

using namespace devserver;
using namespace RuleTesting;

class TestContactRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _clock;
    std::unique_ptr<ServerStore> _store;
    std::unique_ptr<ContactRules> _contacts;
    // Read by the callback from init() when the rules ask, so a test can fill it after the rules
    // are built. A UIN without an entry yields a default UserPresence.
    QHash<qint64, UserPresence> _presence;

    // Reads field 4 of the reply as a flag. An absent field counts as false, so a "nothing
    // changed" check passes whether the field is left out or sent as false.
    bool _changed(const RequestOutcome &outcome) { return reply(outcome).optional(4, TlvValue::readFlag).value_or(false); }

    QList<ConversationRosterEntry> _roster(const Caller &caller)
    {
        return readEmbeddedList(reply(_contacts->listConversations(caller)), 3, ConversationRosterEntry::fromTlv);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so no row sees the
    // changes of an earlier one.
    void init()
    {
        _clock = std::make_unique<ScopedFakeClock>();
        _store = std::make_unique<ServerStore>();
        addAccounts(*_store);
        _presence.clear();
        _contacts = std::make_unique<ContactRules>(*_store, [this](qint64 uin) { return _presence.value(uin); });
        // The lookup rows depend on this username and media reference. The display name is passed
        // as nullopt and stays "Bo", which looksUsersUp() checks.
        _store->users().updateProfile(200, std::nullopt, QStringLiteral("bo"), QStringLiteral("media/bo"));
    }

    // The rules were built on a reference to the store, so they go first. The clock was created
    // before both and goes last.
    void cleanup()
    {
        _contacts.reset();
        _store.reset();
        _clock.reset();
    }

    // Rows that search by name pass UIN 0 and fill the username instead. The " @BO " row must find
    // "bo", so spaces, the leading @ and case do not count; a lone "@" leaves no name to search
    // for and is refused like an unknown one.
    void looksUsersUp_data()
    {
        QTest::addColumn<qint64>("uin");
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<qint64>("found"); // 0: code 11
        QTest::newRow("by UIN") << qint64(200) << std::optional<QString>() << qint64(200);
        QTest::newRow("by username") << qint64(0) << std::optional<QString>(QStringLiteral("bo")) << qint64(200);
        QTest::newRow("by username, any case, with @") << qint64(0) << std::optional<QString>(QStringLiteral(" @BO ")) << qint64(200);
        QTest::newRow("unknown UIN") << qint64(999) << std::optional<QString>() << qint64(0);
        QTest::newRow("unknown username") << qint64(0) << std::optional<QString>(QStringLiteral("nobody")) << qint64(0);
        QTest::newRow("empty username") << qint64(0) << std::optional<QString>(QStringLiteral("@")) << qint64(0);
    }

    void looksUsersUp()
    {
        QFETCH(qint64, uin);
        QFETCH(std::optional<QString>, username);
        QFETCH(qint64, found);
        // An unknown UIN, an unknown name and an empty name get the same code and text, so the
        // caller cannot tell them apart.
        if (!found) {
            const auto refused = refusal([&] { _contacts->lookupUser(annLaptop, uin, username); });
            QCOMPARE(refused->code(), 11);
            QCOMPARE(refused->message(), QStringLiteral("User not found."));
            return;
        }
        const auto user = ContactInfo::fromUserReply(reply(_contacts->lookupUser(annLaptop, uin, username)));
        // Compares the whole structure, so a field that is unexpectedly filled fails the row too.
        QCOMPARE(user, (ContactInfo{200, QStringLiteral("Bo"), QStringLiteral("bo"), QStringLiteral("media/bo"), false, false, std::nullopt}));
    }

    void keepsContactsWithPresence()
    {
        // Action 1 adds and action 2 removes. Ann's phone adding Bo after her laptop did reports
        // no change, because contacts belong to the account and not to the device.
        QVERIFY(_changed(_contacts->updateContact(annLaptop, 1, 200)));
        QVERIFY(!_changed(_contacts->updateContact(annPhone, 1, 200)));
        QVERIFY(_changed(_contacts->updateContact(annLaptop, 1, 300)));
        QCOMPARE(refusal([&] { _contacts->updateContact(annLaptop, 1, 999); })->code(), 11);
        // Any action other than those two must be refused: 3 gives code 8 although user 200
        // exists, while a valid action on the unknown user 999 gives 11.
        QCOMPARE(refusal([&] { _contacts->updateContact(annLaptop, 3, 200); })->code(), 8);

        const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000);
        // Both contacts get the same last-seen time, so only the online flag can explain the
        // difference below: Bo is online and is listed without a time, Cy is offline and is listed
        // with it.
        _presence.insert(200, {true, earlier});
        _presence.insert(300, {false, earlier});
        const auto contacts = readEmbeddedList(reply(_contacts->listContacts(annLaptop)), 3, ContactInfo::fromContactItem);
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts[0].uin, 200);
        QCOMPARE(contacts[0].isOnline, true);
        QCOMPARE(contacts[0].lastSeenAt, std::nullopt);
        QCOMPARE(contacts[1].isOnline, false);
        QCOMPARE(contacts[1].lastSeenAt, std::optional<QDateTime>(earlier));

        QVERIFY(_changed(_contacts->updateContact(annLaptop, 2, 200)));
        // Removing someone who is no longer a contact is not an error and only reports no change.
        // An account that does not exist is still refused.
        QVERIFY(!_changed(_contacts->updateContact(annLaptop, 2, 200)));
        QCOMPARE(refusal([&] { _contacts->updateContact(annLaptop, 2, 999); })->code(), 11);
        // Contacts go one way: Ann adding and removing Bo leaves nothing in Bo's own list.
        QVERIFY(readEmbeddedList(reply(_contacts->listContacts(boLaptop)), 3, ContactInfo::fromContactItem).isEmpty());
    }

    void keepsCallPrivacyPerAccount()
    {
        // The policies become 200→1 and 300→2, then 0 from the phone drops the entry for 200. The
        // refused value 3 must leave the stored 2 alone, so the phone reads back just {300, 2}.
        _contacts->setCallPrivacyPolicy(annLaptop, 200, 1);
        _contacts->setCallPrivacyPolicy(annLaptop, 300, 2);
        _contacts->setCallPrivacyPolicy(annPhone, 200, 0); // allow is no entry at all
        QCOMPARE(refusal([&] { _contacts->setCallPrivacyPolicy(annLaptop, 300, 3); })->code(), 8);
        QCOMPARE(readEmbeddedList(reply(_contacts->listCallPrivacyPolicies(annPhone)), 2, CallPrivacyPolicyEntry::fromTlv),
                 (QList<CallPrivacyPolicyEntry>{{300, 2}}));
        QVERIFY(readEmbeddedList(reply(_contacts->listCallPrivacyPolicies(boLaptop)), 2, CallPrivacyPolicyEntry::fromTlv).isEmpty());
    }

    void listsTheRosterAsEachAccountSeesIt()
    {
        // Starting a conversation is repeatable from either side: Bo opening one with Ann gets the
        // id that Ann's call created.
        const auto pm = StartPmResult::fromTlv(reply(_contacts->startPm(annLaptop, 200)));
        QCOMPARE(StartPmResult::fromTlv(reply(_contacts->startPm(boPhone, 100))).conversationId, pm.conversationId);
        QCOMPARE(refusal([&] { _contacts->startPm(annLaptop, 999); })->code(), 11);
        // A conversation with oneself is allowed and gets its own id. It is the extra entry in
        // Ann's roster at the end.
        const auto saved = StartPmResult::fromTlv(reply(_contacts->startPm(annLaptop, 100)));
        QVERIFY(saved.conversationId != pm.conversationId);

        GroupRules groups(*_store);
        groups.createGroup(annLaptop, QStringLiteral("Team"), {200});
        const qint64 news = reply(groups.createChannel(annLaptop, QStringLiteral("News"))).required(2, TlvValue::readUint64);
        groups.invite(annLaptop, ServerConversation::channel, news, 200);

        // Bo's entries come back as private conversation, group and channel. The private one
        // carries the other person's name and UIN, here Ann and 100, so the same conversation
        // looks different in each roster.
        const auto roster = _roster(boLaptop);
        QCOMPARE(roster.size(), 3);
        QCOMPARE(roster[0], (ConversationRosterEntry{pm.conversationId, 0, QStringLiteral("Ann"), 100, std::nullopt, false,
                                                     std::nullopt, true}));
        QCOMPARE(roster[1].type, 1);
        QCOMPARE(roster[1].role, std::optional<int>(0));
        QCOMPARE(roster[1].canSendMessages, true);
        QCOMPARE(roster[2].title, std::optional<QString>(QStringLiteral("News")));
        QCOMPARE(roster[2].canSendMessages, false); // a subscriber
        QCOMPARE(_roster(annLaptop).size(), 4);     // with her saved messages
        // Index 2 is the group, after the private conversation and the saved messages. Ann sees
        // her role 2 as owner where Bo saw 0 for the same group.
        QCOMPARE(_roster(annLaptop)[2].role, std::optional<int>(2));
    }

    void deletesAConversationForOneAccountOnly()
    {
        MessagingRules messaging(*_store);
        const qint64 pm = StartPmResult::fromTlv(reply(_contacts->startPm(annLaptop, 200))).conversationId;
        SendMessageOptions text;
        text.text = QStringLiteral("old");
        messaging.sendMessage(boLaptop, pm, text);

        // Deleted from the laptop and gone from the phone as well, since deletion counts for the
        // account. Bo keeps both the roster entry and the old message.
        _contacts->deleteConversation(annLaptop, pm);
        QVERIFY(_roster(annPhone).isEmpty());
        QCOMPARE(_roster(boLaptop).size(), 1);
        QCOMPARE(HistoryResult::fromTlv(reply(messaging.fetchHistory(boLaptop, pm, std::nullopt, 50))).messages.size(), 1);

        // Bo writes again: the conversation comes back for Ann with only the new message.
        text.text = QStringLiteral("new");
        messaging.sendMessage(boLaptop, pm, text);
        QCOMPARE(_roster(annPhone).size(), 1);
        // The old id stays usable after the deletion, and the earlier message "old" must not
        // return with it.
        const auto page = HistoryResult::fromTlv(reply(messaging.fetchHistory(annPhone, pm, std::nullopt, 50)));
        QCOMPARE(page.messages.size(), 1);
        QCOMPARE(page.messages[0].text, std::optional<QString>(QStringLiteral("new")));

        // The rules object is a temporary, but the group outlives it in the store. Code 12 means
        // the conversation exists and the caller may not delete it, as owner of a group or as an
        // outsider like Cy; code 10 means there is no such id.
        const qint64 team = reply(GroupRules(*_store).createGroup(annLaptop, QStringLiteral("T"), {})).required(2, TlvValue::readUint64);
        QCOMPARE(refusal([&] { _contacts->deleteConversation(annLaptop, team); })->code(), 12);
        QCOMPARE(refusal([&] { _contacts->deleteConversation(cyLaptop, pm); })->code(), 12);
        QCOMPARE(refusal([&] { _contacts->deleteConversation(annLaptop, 424242); })->code(), 10);
    }

    void updatesTheProfileForThoseWhoShowIt()
    {
        // Two separate reasons to be told of a change: having Ann as a contact, or sharing a
        // conversation with her. Di has neither and serves as the counterexample.
        _contacts->updateContact(cyLaptop, 1, 100); // Cy keeps Ann as a contact
        _contacts->startPm(boLaptop, 100);          // Bo talks to Ann

        // The name is trimmed to "Anna" and the username loses its @. The third value is nullopt,
        // which leaves it as it was.
        const RequestOutcome changed = _contacts->updateProfile(annLaptop, {QStringLiteral(" Anna "), QStringLiteral("@anna"), std::nullopt});
        for (const Caller &device : {annPhone, boLaptop, boPhone, cyLaptop}) {
            const auto event = pushedTo<ProfileNotifyEvent>(changed, device, FrameType::profileNotify);
            QVERIFY(event);
            QCOMPARE(event->displayName, QStringLiteral("Anna"));
            QCOMPARE(event->username, std::optional<QString>(QStringLiteral("anna")));
        }
        // The laptop that asked has its answer in the reply, so it gets no push, while Ann's phone
        // does.
        QVERIFY(reaching(changed, annLaptop).isEmpty());
        QVERIFY(reaching(changed, diLaptop).isEmpty());

        // Usernames are unique regardless of case, so "ANNA" collides with "anna" and gives 18. A
        // name of spaces is empty after trimming and gives 8.
        QCOMPARE(refusal([&] { _contacts->updateProfile(diLaptop, {std::nullopt, QStringLiteral("ANNA"), std::nullopt}); })->code(), 18);
        QCOMPARE(refusal([&] { _contacts->updateProfile(diLaptop, {QStringLiteral("  "), std::nullopt, std::nullopt}); })->code(), 8);
        // Unset and empty mean different things: nullopt keeps the display name "Anna", an empty
        // string clears the username back to nullopt.
        _contacts->updateProfile(annPhone, {std::nullopt, QString(), QString()});
        QCOMPARE(_store->users().find(100)->username, std::nullopt);
        QCOMPARE(_store->users().find(100)->displayName, QStringLiteral("Anna"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestContactRules)
#include "tst_contactrules.moc"
