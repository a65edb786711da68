#include "settings/ContactCallPrivacyStore.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/ConversationPinStore.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

const QString privacyFile = QStringLiteral("contact-call-privacy-settings.json");
const QString notificationFile = QStringLiteral("conversation-notification-settings.json");
const QString pinFile = QStringLiteral("conversation-pin-settings.json");

} // namespace

class TestKeyedSettingsStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        ContactCallPrivacyStore::instance().resetForTesting();
        ConversationNotificationSettingsStore::instance().resetForTesting();
        ConversationPinStore::instance().resetForTesting();
    }

    void privacyFileKeepsOnlyRestrictingEntries()
    {
        TemporaryProfile profile;
        TestFiles::write(
            profile.filePath(privacyFile),
            R"({"policies_by_uin":{" 42 ":" blocked ","7":"allow","":"invisible","9":3,"8":null,"5":"Blocked"}})");
        ContactCallPrivacyStore &store = ContactCallPrivacyStore::instance();
        TestAsync::run(store.load());
        QCOMPARE(store.policyForUin("42"), ContactCallPrivacy::blocked);
        QCOMPARE(store.policyForUin("7"), ContactCallPrivacy::allow);
        QCOMPARE(store.current().policiesByUin.size(), 1);

        // The next save writes only the entry that was kept, UINs in text order.
        TestAsync::run(store.setPolicy("9", ContactCallPrivacy::invisible));
        TestAsync::run(store.setPolicy("10", ContactCallPrivacy::blocked));
        QCOMPARE(TestFiles::read(profile.filePath(privacyFile)),
                 QByteArray(R"({"policies_by_uin":{"10":"blocked","42":"blocked","9":"invisible"}})"));

        TestAsync::run(store.setPolicy("42", ContactCallPrivacy::allow));
        QCOMPARE(store.policyForUin("42"), ContactCallPrivacy::allow);
        QVERIFY(!store.current().policiesByUin.contains("42"));
    }

    void allowingAnUnknownUinStillSaves()
    {
        TemporaryProfile profile;
        TestAsync::run(ContactCallPrivacyStore::instance().setPolicy("77", ContactCallPrivacy::allow));
        QCOMPARE(TestFiles::read(profile.filePath(privacyFile)), QByteArray(R"({"policies_by_uin":{}})"));
    }

    void legacyMutedListIsFoldedIn()
    {
        TemporaryProfile profile;
        TestFiles::write(profile.filePath(notificationFile),
                  R"({"conversations":{"6":{"popup_enabled":false},"x":{"muted":true},"4":true},)"
                  R"("muted_conversation_ids":[5,"6","x",7.5,null]})");
        ConversationNotificationSettingsStore &store = ConversationNotificationSettingsStore::instance();
        TestAsync::run(store.load());
        QVERIFY(store.isMuted(5));
        QVERIFY(store.isSoundEnabled(5));
        QVERIFY(store.settingsFor(5).popupEnabled);
        QVERIFY(store.isMuted(6));
        QVERIFY(!store.settingsFor(6).popupEnabled);
        QCOMPARE(store.current().conversations.keys(), (QList<qint64>{5, 6}));

        // The next save writes them under "conversations", ids in numeric order, and drops the legacy list.
        TestAsync::run(store.updateConversation(10, {.soundEnabled = false}));
        QCOMPARE(TestFiles::read(profile.filePath(notificationFile)),
                 QByteArray(
                     R"({"conversations":{)"
                     R"("5":{"muted":true,"sound_enabled":true,"vibration_enabled":true,"popup_enabled":true},)"
                     R"("6":{"muted":true,"sound_enabled":true,"vibration_enabled":true,"popup_enabled":false},)"
                     R"("10":{"muted":false,"sound_enabled":false,"vibration_enabled":true,"popup_enabled":true}}})"));
    }

    void conversationBackToDefaultLosesItsEntry()
    {
        TemporaryProfile profile;
        ConversationNotificationSettingsStore &store = ConversationNotificationSettingsStore::instance();
        TestAsync::run(store.updateConversation(3, {.muted = true}));
        QVERIFY(store.isMuted(3));
        QVERIFY(store.isSoundEnabled(3));
        TestAsync::run(store.updateConversation(3, {.muted = false}));
        QVERIFY(!store.current().conversations.contains(3));
        QVERIFY(store.settingsFor(3) == ConversationNotificationOverride{});

        TestAsync::run(store.updateConversation(4, {.vibrationEnabled = false}));
        TestAsync::run(store.resetConversation(4));
        TestAsync::run(store.resetConversation(99));
        QCOMPARE(TestFiles::read(profile.filePath(notificationFile)), QByteArray(R"({"conversations":{}})"));
    }

    void pinnedMessagesNewestFirst()
    {
        TemporaryProfile profile;
        ConversationPinStore &store = ConversationPinStore::instance();
        TestAsync::run(store.unpinMessage(1, 3));
        QVERIFY(!QFileInfo::exists(profile.filePath(pinFile))); // nothing to unpin: nothing written

        TestAsync::run(store.pinMessage(1, 3));
        TestAsync::run(store.pinMessage(1, 5));
        TestAsync::run(store.pinMessage(1, 3));
        QCOMPARE(store.pinnedMessageIdsForConversation(1), (QList<qint64>{3, 5}));
        QVERIFY(store.isMessagePinned(1, 5));
        QVERIFY(!store.isMessagePinned(2, 5));

        // A copy handed out earlier does not change with the store.
        const QList<qint64> earlier = store.pinnedMessageIdsForConversation(1);
        TestAsync::run(store.unpinMessage(1, 3));
        QCOMPARE(earlier, (QList<qint64>{3, 5}));
        TestAsync::run(store.unpinMessage(1, 5));
        QVERIFY(!store.current().pinnedMessageIdsByConversation.contains(1));
        QVERIFY(store.pinnedMessageIdsForConversation(1).isEmpty());
        QCOMPARE(TestFiles::read(profile.filePath(pinFile)),
                 QByteArray(R"({"pinned_conversation_ids":[],"pinned_message_ids_by_conversation":{}})"));
    }

    void pinFileSkipsMalformedIds()
    {
        TemporaryProfile profile;
        TestFiles::write(profile.filePath(pinFile),
                  R"({"pinned_conversation_ids":["12",12,"a",7,1.5],)"
                  R"("pinned_message_ids_by_conversation":{"10":[4,"4",3,"z"],"9":[],"y":[1],"8":"5"}})");
        ConversationPinStore &store = ConversationPinStore::instance();
        TestAsync::run(store.load());
        QVERIFY(store.isConversationPinned(7));
        QVERIFY(store.isConversationPinned(12));
        QCOMPARE(store.current().pinnedConversationIds.size(), size_t(2));
        QCOMPARE(store.pinnedMessageIdsForConversation(10), (QList<qint64>{4, 3}));
        QCOMPARE(store.current().pinnedMessageIdsByConversation.keys(), QList<qint64>{10});

        TestAsync::run(store.setConversationPinned(7, true));
        TestAsync::run(store.setConversationPinned(9, true));
        TestAsync::run(store.setConversationPinned(12, false));
        QCOMPARE(TestFiles::read(profile.filePath(pinFile)),
                 QByteArray(R"({"pinned_conversation_ids":[7,9],"pinned_message_ids_by_conversation":{"10":[4,3]}})"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestKeyedSettingsStores)
#include "tst_keyedsettingsstores.moc"
