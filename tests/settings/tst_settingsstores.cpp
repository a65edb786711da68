/*
 * Puts seven settings stores through the same checks and then tests the rules that belong to
 * single stores. A StoreCase hides the store's type behind functions and compact JSON, so one test
 * body can serve a row for every store in allStores. The stores are shared instances that outlive
 * a test, so init resets them before each row, and each test makes a TemporaryProfile before it
 * touches a store's file. Tests either write a file and load it, or save through the store and
 * compare the file's bytes, and TestAsync::run waits for each task to finish.
 */
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "settings/CallDebugPreferencesStore.h"
#include "settings/ContactCallPrivacyStore.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/ConversationPinStore.h"
#include "settings/DataAndStorageSettingsStore.h"
#include "settings/MediaUsageStore.h"
#include "settings/NotificationPreferencesStore.h"
#include "support/FileModes.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// One settings store seen through what every store shares, with a value that differs from its default.
struct StoreCase
{
    // Name relative to the profile root; tests turn it into a path with
    // TemporaryProfile::filePath.
    QString fileName;
    // Puts only the value in memory back; the settings file is not what this is for, so a test can
    // follow it with load to read the file afresh.
    std::function<void()> reset;
    std::function<QCoro::Task<>()> load;
    std::function<QCoro::Task<>()> saveSample;
    // JSON of the value in memory, not of the file, so a test can tell the two apart.
    std::function<QByteArray()> currentJson;
    // Both texts are made once, when the case is built, from values that do not depend on the
    // store's present state.
    QByteArray defaultJson;
    QByteArray sampleJson;
};

// Erases the store's type. The lambdas hold the store by reference, which works because the
// callers pass instances that outlive the case, while the sample is copied into its lambda since
// the caller's value may be a temporary.
template<typename Store>
StoreCase storeCase(Store &store, const QString &fileName, const typename Store::ValueType &sample)
{
    using Value = typename Store::ValueType;
    return StoreCase{fileName,
                     [&store] { store.resetForTesting(); },
                     [&store] { return store.load(); },
                     [&store, sample] { return store.save(sample); },
                     [&store] { return store.current().toJson().toCompactJson(); },
                     Value{}.toJson().toCompactJson(),
                     sample.toJson().toCompactJson()};
}

// The position in this list is what the data rows carry as "store". The list is rebuilt on each
// call in the same order, so an index from a _data function picks the same store in the test body.
QList<StoreCase> allStores()
{
    // These three samples hold maps and lists, so they are filled in step by step before the list
    // below uses them; the others fit in one expression.
    ContactCallPrivacySettings privacy;
    privacy.policiesByUin = {{"42", ContactCallPrivacy::blocked}, {"7", ContactCallPrivacy::invisible}};
    ConversationNotificationSettings notifications;
    // Each entry sets a different field and leaves the other unset, so both partly filled
    // overrides have to survive the trip through JSON.
    notifications.conversations = {{5, ConversationNotificationOverride{.muted = true}},
                                   {9, ConversationNotificationOverride{.soundEnabled = false}}};
    ConversationPinSettings pins;
    pins.pinnedConversationIds = {7, 12};
    pins.pinnedMessageIdsByConversation = {{3, {5, 3}}};
    return {
        storeCase(NotificationPreferencesStore::instance(), "notification-preferences.json",
                  NotificationPreferences{
                      .directMessagesEnabled = false, .callSoundEnabled = false, .badgeCountChannels = false}),
        storeCase(DataAndStorageSettingsStore::instance(), "data-and-storage-settings.json",
                  DataAndStorageSettings{.autoDownloadPhotos = false, .linkPreviewsEnabled = false}),
        storeCase(MediaUsageStore::instance(), "media-usage-stats.json",
                  MediaUsageStats{.uploadedBytes = 5, .downloadedBytes = 7}),
        storeCase(CallDebugPreferencesStore::instance(), "call-debug-preferences.json",
                  CallDebugPreferences{.forceRelay = true, .forceTurns = true, .callDiagnostics = true}),
        storeCase(ContactCallPrivacyStore::instance(), "contact-call-privacy-settings.json", privacy),
        storeCase(ConversationNotificationSettingsStore::instance(), "conversation-notification-settings.json",
                  notifications),
        storeCase(ConversationPinStore::instance(), "conversation-pin-settings.json", pins),
    };
}

// Calls addRows for every store with its index; the first column must be the int "store".
void addStoreRows(const std::function<void(const StoreCase &, int)> &addRows)
{
    // The list is kept in a local, so the references handed to addRows stay valid for the whole
    // loop.
    const QList<StoreCase> stores = allStores();
    for (int i = 0; i < stores.size(); ++i) {
        addRows(stores[i], i);
    }
}

} // namespace

// Each test that ends in _data supplies the rows for the slot of the same name; Qt Test runs init
// and cleanup around every row, not just around every slot.
class TestSettingsStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without this reset a row would start with the value the row before left behind, and load
    // would keep that value instead of reading the new profile's file.
    void init()
    {
        for (const StoreCase &store : allStores()) {
            store.reset();
        }
    }

    // Runs after a failed row too. A hook left in place by aKilledWriteKeepsThePreviousFile would
    // make the saves of later tests fail.
    void cleanup() { PrivateFile::setBeforeCommitHookForTesting({}); }

    // Crosses every store with six states of its file: absent, impossible to read as a file, valid
    // JSON that is not an object, broken JSON, and zero bytes.
    void defaultsStayWhenTheFileIsMissingOrBad_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("preparation");
        addStoreRows([](const StoreCase &store, int index) {
            for (const char *preparation : {"missing", "unreadable", "array", "number", "not json", "empty"}) {
                QTest::addRow("%s %s", qPrintable(store.fileName), preparation) << index << QString(preparation);
            }
        });
    }

    void defaultsStayWhenTheFileIsMissingOrBad()
    {
        QFETCH(int, store);
        QFETCH(QString, preparation);
        const StoreCase subject = allStores()[store];
        TemporaryProfile profile;
        const QString path = profile.filePath(subject.fileName);
        // "missing" and "unreadable" are left out on purpose: they have no bytes to write or to
        // compare, and the lookups below rely on that.
        const QMap<QString, QByteArray> contents{
            {"array", "[1,2]"}, {"number", "3"}, {"not json", "{nope"}, {"empty", ""}};
        if (preparation == "unreadable") {
            // A directory in the file's place makes the read fail for every user, root included,
            // which taking away permissions would not do.
            QVERIFY(QDir().mkpath(path));
        } else if (contents.contains(preparation)) {
            TestFiles::write(path, contents[preparation]);
        }

        // The load has to finish normally in all six states; an exception here would fail the row.
        TestAsync::run(subject.load());

        QCOMPARE(subject.currentJson(), subject.defaultJson);
        if (preparation == "missing") {
            QVERIFY(!QFileInfo::exists(path)); // nothing is written at start
        } else if (contents.contains(preparation)) {
            // A file that cannot be used is left byte for byte as it was, so loading defaults does
            // not destroy what the user had.
            QCOMPARE(TestFiles::read(path), contents[preparation]);
        }
    }

    void saveThenLoadInAFreshStore_data()
    {
        QTest::addColumn<int>("store");
        addStoreRows([](const StoreCase &store, int index) { QTest::newRow(qPrintable(store.fileName)) << index; });
    }

    // Follows one value out to disk and back: the save is checked against the file, then the
    // memory is reset so that the load can only get the value from there.
    void saveThenLoadInAFreshStore()
    {
        QFETCH(int, store);
        const StoreCase subject = allStores()[store];
        TemporaryProfile profile;
        TestAsync::run(subject.saveSample());
        QCOMPARE(TestFiles::read(profile.filePath(subject.fileName)), subject.sampleJson);

        // Without the reset the load would keep the value that saveSample left in memory, and the
        // next comparison would prove nothing about the file.
        subject.reset();
        TestAsync::run(subject.load());
        QCOMPARE(subject.currentJson(), subject.sampleJson);

        // Loaded once: a later load keeps the value in memory.
        TestFiles::write(profile.filePath(subject.fileName), "{}");
        TestAsync::run(subject.load());
        QCOMPARE(subject.currentJson(), subject.sampleJson);
    }

    void savedFilesAreOwnerOnly_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<bool>("existing");
        addStoreRows([](const StoreCase &store, int index) {
            QTest::addRow("%s new", qPrintable(store.fileName)) << index << false;
            QTest::addRow("%s opened up", qPrintable(store.fileName)) << index << true;
        });
    }

    // Checks that a save ends in mode 0600 both for a new file and for one that others could read
    // before.
    void savedFilesAreOwnerOnly()
    {
        QFETCH(int, store);
        QFETCH(bool, existing);
        const StoreCase subject = allStores()[store];
        // With a umask of 0 nothing is masked from the modes of new files, so a result of 0600 has
        // to come from the saving code and not from the environment of the test run.
        ScopedUmask open(0);
        TemporaryProfile profile;
        const QString path = profile.filePath(subject.fileName);
        if (existing) {
            TestFiles::write(path, "{}");
            // Sets 0644, so the row fails if a save keeps the permissions of the file it replaces.
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        TestAsync::run(subject.saveSample());
        QCOMPARE(TestFiles::read(path), subject.sampleJson);
        QCOMPARE(fileMode(path), mode_t(0600));
    }

    // A flag leaves its default only for the opposite JSON literal. One that is on by default
    // turns off for false alone, so "false", 0 and null leave it on; one that is off by default
    // turns on for true alone, so 1 and "true" leave it off.
    void flagReadingRules_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("expected");
        const QString notifications = "notification-preferences.json";
        const QString data = "data-and-storage-settings.json";
        const QString calls = "call-debug-preferences.json";
        QTest::newRow("on by default: literal false")
            << notifications << QByteArray(R"({"incoming_sound_enabled":false})") << false;
        QTest::newRow("on by default: text false")
            << notifications << QByteArray(R"({"incoming_sound_enabled":"false"})") << true;
        QTest::newRow("on by default: zero") << notifications << QByteArray(R"({"incoming_sound_enabled":0})") << true;
        QTest::newRow("on by default: null")
            << notifications << QByteArray(R"({"incoming_sound_enabled":null})") << true;
        QTest::newRow("on by default: missing") << notifications << QByteArray("{}") << true;
        QTest::newRow("link previews: literal false")
            << data << QByteArray(R"({"link_previews_enabled":false})") << false;
        QTest::newRow("link previews: text no") << data << QByteArray(R"({"link_previews_enabled":"no"})") << true;
        QTest::newRow("off by default: literal true") << calls << QByteArray(R"({"force_relay":true})") << true;
        QTest::newRow("off by default: one") << calls << QByteArray(R"({"force_relay":1})") << false;
        QTest::newRow("off by default: text true") << calls << QByteArray(R"({"force_relay":"true"})") << false;
        QTest::newRow("off by default: null") << calls << QByteArray(R"({"force_relay":null})") << false;
    }

    // The start of the file name picks the store and the one field to read; a name that begins
    // with neither "notification" nor "data" goes to the call debug store.
    void flagReadingRules()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, json);
        QFETCH(bool, expected);
        TemporaryProfile profile;
        TestFiles::write(profile.filePath(fileName), json);
        // Starts as the wrong answer, so the row can pass only if a branch below really reads the
        // flag.
        bool actual = !expected;
        if (fileName.startsWith("notification")) {
            TestAsync::run(NotificationPreferencesStore::instance().load());
            actual = NotificationPreferencesStore::instance().current().incomingSoundEnabled;
            // This key is absent from the JSON in every notification row, so it must still have
            // its default of true whatever happens to the flag under test.
            QVERIFY(NotificationPreferencesStore::instance().current().directMessagesEnabled);
        } else if (fileName.startsWith("data")) {
            TestAsync::run(DataAndStorageSettingsStore::instance().load());
            actual = DataAndStorageSettingsStore::instance().current().linkPreviewsEnabled;
        } else {
            TestAsync::run(CallDebugPreferencesStore::instance().load());
            actual = CallDebugPreferencesStore::instance().current().forceRelay;
            QVERIFY(!CallDebugPreferencesStore::instance().current().forceTurns);
        }
        QCOMPARE(actual, expected);
    }

    void mediaCounterReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<qint64>("downloaded");
        // Fractions are cut towards zero: 12.9 gives 12 and -5.7 gives -5, where rounding down
        // would give -6.
        QTest::newRow("fraction truncated")
            << QByteArray(R"({"uploaded_bytes":12.9,"downloaded_bytes":-5.7})") << qint64(12) << qint64(-5);
        QTest::newRow("negative kept") << QByteArray(R"({"uploaded_bytes":-5})") << qint64(-5) << qint64(0);
        // This is 2^53 + 1, the first whole number a double cannot hold. Reading it by way of a
        // double would give 9007199254740992 and fail the row.
        QTest::newRow("large exact") << QByteArray(R"({"uploaded_bytes":9007199254740993})") << qint64(9007199254740993)
                                     << qint64(0);
        QTest::newRow("null and missing") << QByteArray(R"({"uploaded_bytes":null})") << qint64(0) << qint64(0);
        // One counter of the wrong type discards the whole file: the valid 3 for downloads is
        // dropped as well and both counters stay 0.
        QTest::newRow("text keeps defaults")
            << QByteArray(R"({"uploaded_bytes":"12","downloaded_bytes":3})") << qint64(0) << qint64(0);
        // 1e300 does not fit in a qint64, and it is treated like the wrong type above, so the
        // valid 3 is lost here too.
        QTest::newRow("out of range keeps defaults")
            << QByteArray(R"({"uploaded_bytes":1e300,"downloaded_bytes":3})") << qint64(0) << qint64(0);
    }

    void mediaCounterReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, uploaded);
        QFETCH(qint64, downloaded);
        TemporaryProfile profile;
        TestFiles::write(profile.filePath("media-usage-stats.json"), json);
        TestAsync::run(MediaUsageStore::instance().load());
        QCOMPARE(MediaUsageStore::instance().current().uploadedBytes, uploaded);
        QCOMPARE(MediaUsageStore::instance().current().downloadedBytes, downloaded);
    }

    // Covers amounts that are ignored, adding to counts already on disk, and the store's own
    // reset.
    void recordingMediaUsage()
    {
        TemporaryProfile profile;
        const QString path = profile.filePath("media-usage-stats.json");
        MediaUsageStore &store = MediaUsageStore::instance();
        // Zero and negative amounts write nothing. They must not count as the store's one load
        // either, or the file written below would not be read and its 50 and 1 would be missing
        // from the totals.
        TestAsync::run(store.recordUploadedBytes(0));
        TestAsync::run(store.recordDownloadedBytes(-3));
        QVERIFY(!QFileInfo::exists(path));

        // Recording loads the file first, so earlier counts are kept.
        TestFiles::write(path, R"({"uploaded_bytes":50,"downloaded_bytes":1})");
        TestAsync::run(store.recordUploadedBytes(100));
        TestAsync::run(store.recordUploadedBytes(100));
        TestAsync::run(store.recordDownloadedBytes(9));
        // 50 + 100 + 100 gives 250 and 1 + 9 gives 10.
        QCOMPARE(TestFiles::read(path), QByteArray(R"({"uploaded_bytes":250,"downloaded_bytes":10})"));

        // Unlike resetForTesting, this is a task that saves: the file stays and holds zeros.
        TestAsync::run(store.reset());
        QCOMPARE(TestFiles::read(path), QByteArray(R"({"uploaded_bytes":0,"downloaded_bytes":0})"));
    }

    // An update changes only the fields it names but writes the full set of keys. The texts are
    // compared byte for byte, and their order is not alphabetical, so output that went through a
    // QJsonObject, which sorts its keys, would not match.
    void updatesWriteEveryKeyInOrder()
    {
        TemporaryProfile profile;
        TestAsync::run(CallDebugPreferencesStore::instance().update({.forceTurns = true}));
        QCOMPARE(TestFiles::read(profile.filePath("call-debug-preferences.json")),
                 QByteArray(R"({"force_relay":false,"force_turns":true,"call_diagnostics":false})"));

        NotificationPreferencesStore &notifications = NotificationPreferencesStore::instance();
        TestAsync::run(notifications.update({.outgoingSoundEnabled = false, .badgeCountGroups = false}));
        QVERIFY(!notifications.current().outgoingSoundEnabled);
        QVERIFY(notifications.current().incomingSoundEnabled);
        // The two flags turned off above must be back on in the file, which shows that reset goes
        // through to disk.
        TestAsync::run(notifications.reset());
        QCOMPARE(TestFiles::read(profile.filePath("notification-preferences.json")),
                 QByteArray(
                     R"({"direct_messages_enabled":true,"group_messages_enabled":true,"channel_messages_enabled":true,)"
                     R"("outgoing_sound_enabled":true,"incoming_sound_enabled":true,"incoming_vibration_enabled":true,)"
                     R"("incoming_popup_enabled":true,"call_sound_enabled":true,"badge_count_personal":true,)"
                     R"("badge_count_groups":true,"badge_count_channels":true})"));

        TestAsync::run(DataAndStorageSettingsStore::instance().update({.linkPreviewsEnabled = false}));
        QCOMPARE(TestFiles::read(profile.filePath("data-and-storage-settings.json")),
                 QByteArray(R"({"auto_download_photos":true,"link_previews_enabled":false})"));
    }

    void overlappingSavesEndWithTheLastValue()
    {
        TemporaryProfile profile;
        CallDebugPreferencesStore &store = CallDebugPreferencesStore::instance();
        // Both updates are started before either is waited for, as a QCoro task begins to run when
        // it is called. The second must build on the first one's value, and the older write must
        // not land last, or the file would lack one of the two flags.
        auto first = store.update({.forceRelay = true});
        auto second = store.update({.callDiagnostics = true});
        TestAsync::run(std::move(first));
        TestAsync::run(std::move(second));
        QCOMPARE(TestFiles::read(profile.filePath("call-debug-preferences.json")),
                 QByteArray(R"({"force_relay":true,"force_turns":false,"call_diagnostics":true})"));
    }

    // Makes a save fail just before its commit and checks the three things that matter afterwards:
    // the value in memory, the signal and the file on disk.
    void aKilledWriteKeepsThePreviousFile()
    {
        TemporaryProfile profile;
        const QString path = profile.filePath("call-debug-preferences.json");
        CallDebugPreferencesStore &store = CallDebugPreferencesStore::instance();
        TestAsync::run(store.update({.forceRelay = true}));
        const QByteArray before = TestFiles::read(path);

        // Created after the first update, so it counts only the signal of the failing one.
        QSignalSpy changed(&store.notifier(), &ChangeNotifier::changed);
        // Returning false stops the write before the new content takes the place of the old file,
        // and the update reports that as a FileSystemException.
        PrivateFile::setBeforeCommitHookForTesting([](const QString &) { return false; });
        QVERIFY_THROWS_EXCEPTION(FileSystemException, TestAsync::run(store.update({.forceTurns = true})));

        // The new value is current and was announced; the file still holds the last complete write.
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.current().forceTurns);
        QCOMPARE(TestFiles::read(path), before);
        // The listing also shows that the broken-off write left no other file that a plain listing
        // of the profile root would report.
        QCOMPARE(QDir(profile.root()).entryList(QDir::Files), QStringList{"call-debug-preferences.json"});
    }
};

TALVO_TEST_GUILESS_MAIN(TestSettingsStores)
#include "tst_settingsstores.moc"
