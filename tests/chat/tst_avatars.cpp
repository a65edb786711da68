/*
 * Tests how avatar references become local files, against a development server running with the
 * test. A reference reaches the device by priming the avatar cache or by setting a picture through
 * the chat service; the tests then compare the path the service answers, the bytes in that file
 * and the records on the server and in the local store. Path queries answer at once, and some of
 * them start loading or downloading in the background, so later effects are polled with the QTRY
 * macros. Each test gets a new world and device.
 */
#include "chat/ChatCore.h"
#include "media/LocalAvatarStore.h"
#include "media/MediaCache.h"
#include "protocol/RequestType.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using devserver::ServerConversation;

namespace {

// A small image of one colour. PNG encoding the same pixels gives the same bytes, so comparing a
// file with png(Qt::red) tells which picture it holds.
QByteArray png(QColor colour)
{
    QImage image(QSize(8, 8), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Avatars of people, groups and channels as local files, and the user's own avatar and profile.
class TestAvatars : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    // Lives as long as the test object, not per test, so the source files of earlier tests are
    // still in it.
    QTemporaryDir _files;

    devserver::DevServer &_server() { return _world->network.server(); }
    AvatarCache &_avatars() { return *_device->chat().core().avatars; }

    QString _cacheFolder(const QString &mediaRef) const
    {
        // A second MediaCache over the device's own roots resolves the same root folder; the media
        // reference names the folder inside it.
        const QString root = TestAsync::run(MediaCache(ProfileRoots(_device->dataRoot(), _device->tempRoot())).cacheRootDir());
        return QDir(root).filePath(mediaRef);
    }

    qint64 _group(int type = ServerConversation::group)
    {
        // The conversation is put straight into the server's store, so the device learns of it
        // only through the roster sync that follows.
        const qint64 id = _server()
                              .store()
                              .conversations()
                              .createGroup(type, QStringLiteral("Team"),
                                           _device->uin().toLongLong(), {})
                              .id;
        TestAsync::run(_device->chat().syncConversationRoster());
        return id;
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        // Runs before each test and each data row, so no server content, clock time or local
        // record carries over.
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
    }

    void cleanup()
    {
        // The device goes before the world whose network made it. LocalAvatarStore is a single
        // instance that outlives both, so it is reset as well; otherwise own avatars would leak
        // into the next test.
        _device.reset();
        _world.reset();
        LocalAvatarStore::instance().resetForTesting();
    }

    void aStoredRecordIsLoadedOnTheFirstQuery()
    {
        const QString file = _files.filePath(QStringLiteral("known.png"));
        // Opening for writing creates an empty file, which is enough because the test compares
        // only the path.
        QFile(file).open(QIODevice::WriteOnly);
        TestAsync::run(_device->store().upsertUserAvatar(file, QStringLiteral("ref-1"), QStringLiteral("4242")));
        // Listening starts before the query, so the announcement the query leads to cannot be
        // missed.
        ChatAnnouncements heard(_device->chat());
        // The first query cannot wait for the database: it answers nothing and starts the load.
        // The announcements tell screens to ask again, and the second query has the path.
        QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::nullopt);
        QTRY_VERIFY(heard.contacts > 0 && heard.conversations > 0);
        QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::optional(file));
    }

    // A new reference resets the record, evicts the old folder and downloads the new file; an
    // empty one drops the record and its file.
    void aContactsReferenceChanges()
    {
        const QString first = _server().media().addMedia(png(Qt::red), "image/png");
        const QString second = _server().media().addMedia(png(Qt::blue), "image/png");
        TestAsync::run(_avatars().primeUser(first, QStringLiteral("4242")));
        const QString firstFile = *_device->chat().avatarPathForUin(QStringLiteral("4242"));
        QVERIFY(TestFiles::read(firstFile) == png(Qt::red));

        TestAsync::run(_avatars().primeUser(second, QStringLiteral("4242")));
        const QString secondFile = *_device->chat().avatarPathForUin(QStringLiteral("4242"));
        QVERIFY(TestFiles::read(secondFile) == png(Qt::blue));
        // Polled, because the old folder may be removed after primeUser has finished.
        QTRY_VERIFY(!QFileInfo::exists(_cacheFolder(first)));
        QCOMPARE(TestAsync::run(_device->store().getUserAvatar(QStringLiteral("4242")))->avatarRef(),
                 std::optional(second));

        // Two blanks count as an empty reference, so the cache must not try to download them.
        TestAsync::run(_avatars().primeUser(QStringLiteral("  "), QStringLiteral("4242")));
        QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::nullopt);
        QVERIFY(!TestAsync::run(_device->store().getUserAvatar(QStringLiteral("4242"))));
        QTRY_VERIFY(!QFileInfo::exists(secondFile));
    }

    // Screens ask on every rebuild: a reference that fails downloads at most once a minute.
    void aFailingReferenceIsRetriedOnceAMinute()
    {
        // No media was added under this reference, so the download fails.
        TestAsync::run(_avatars().primeUser(QStringLiteral("missing"), QStringLiteral("4242")));
        // The baseline is whatever the first attempt needed. If it is 1, the count stays 1 through
        // the five queries, becomes 2 after the clock moves, and stays 2.
        const int afterFirst = _server().media().requestCount();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::nullopt);
            // Real time passes here but the fake clock is not advanced, so the pause is still
            // running, while a wrongly started request would have time to reach the server.
            QTest::qWait(20);
        }
        QCOMPARE(_server().media().requestCount(), afterFirst);
        // Exactly the pause, not a millisecond more: the boundary itself already allows a retry.
        _world->fake.clock.advance(std::chrono::milliseconds(AvatarCache::failedDownloadPauseMs));
        // This query starts the retry but still answers nothing. Without it no request would
        // follow, since the passing of time alone starts none.
        QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::nullopt);
        QTRY_COMPARE(_server().media().requestCount(), afterFirst + 1);
        // The second failure starts a new pause, so asking again must not add a request; the short
        // wait gives a stray one time to show up.
        QCOMPARE(_device->chat().avatarPathForUin(QStringLiteral("4242")), std::nullopt);
        QTest::qWait(50);
        QCOMPARE(_server().media().requestCount(), afterFirst + 1);
    }

    void groupAndChannelAvatarsAreSetAndCleared_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::newRow("group") << false;
        QTest::newRow("channel") << true;
    }

    void groupAndChannelAvatarsAreSetAndCleared()
    {
        QFETCH(bool, channel);
        const qint64 id = _group(channel ? ServerConversation::channel : ServerConversation::group);
        // The name has no extension, so the image/png type checked below has to come from the
        // content.
        const QString file = _files.filePath(QStringLiteral("logo"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(png(Qt::green));
        // Closing flushes the buffered bytes, so the upload reads the complete picture.
        written.close();
        TestAsync::run(channel ? _device->chat().updateChannelAvatarFromFile(id, file)
                               : _device->chat().updateGroupAvatarFromFile(id, file));
        // The server assigns the reference; the local conversation must end up with the same one,
        // without another roster sync by the test.
        const std::optional<QString> ref = _server().store().conversations().find(id)->avatarRef;
        QVERIFY(ref && !ref->isEmpty());
        QCOMPARE(_server().media().media(*ref)->mimeType, QByteArray("image/png"));
        const std::optional<LocalConversation> stored = TestAsync::run(_device->chat().getConversation(id));
        QCOMPARE(stored->avatarRef(), ref);
        QCOMPARE(_device->chat().avatarPathForConversation(stored), stored->avatarPath());
        QVERIFY(TestFiles::read(*stored->avatarPath()) == png(Qt::green));

        // The stored file went: none now, and the reference is downloaded again.
        QVERIFY(QFile::remove(*stored->avatarPath()));
        // The query itself notices the missing file and starts the download, so it has to come
        // before the wait.
        QCOMPARE(_device->chat().avatarPathForConversation(stored), std::nullopt);
        QTRY_VERIFY(QFileInfo::exists(*TestAsync::run(_device->chat().getConversation(id))->avatarPath()));

        TestAsync::run(channel ? _device->chat().clearChannelAvatar(id) : _device->chat().clearGroupAvatar(id));
        // A cleared reference may be missing or an empty string on the server, and value_or
        // accepts both. Locally, reference and path must both be absent.
        QVERIFY(_server().store().conversations().find(id)->avatarRef.value_or(QString()).isEmpty());
        const std::optional<LocalConversation> cleared = TestAsync::run(_device->chat().getConversation(id));
        QVERIFY(!cleared->avatarRef() && !cleared->avatarPath());
    }

    void aTextFileIsNoAvatar()
    {
        const qint64 id = _group();
        const QString file = _files.filePath(QStringLiteral("notes.txt"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("just some words\n");
        written.close();
        // Taken after the group exists, so that only requests made by the update could raise it.
        const int before = _server().media().requestCount();
        // The update is expected to fail, so it is held as a pending task whose error can be read.
        auto update = PendingTask<>(_device->chat().updateGroupAvatarFromFile(id, file));
        QTRY_VERIFY(update.isDone());
        QVERIFY(update.errorText().contains(QStringLiteral("unsupported_image_format")));
        // An unchanged count shows that the file was refused before any upload.
        QCOMPARE(_server().media().requestCount(), before);
    }

    void theOwnAvatarIsSetAndCleared()
    {
        const QString file = _files.filePath(QStringLiteral("me.png"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(png(Qt::magenta));
        written.close();
        TestAsync::run(_device->chat().updateSelfAvatarFromFile(file));
        const std::optional<QString> ref = _server().store().users().find(_device->uin().toLongLong())->avatarRef;
        QVERIFY(ref && !ref->isEmpty());
        const std::optional<QString> own = _device->chat().avatarPathForUin(_device->uin());
        // The own avatar is answered from LocalAvatarStore, so both lookups must give the same
        // path.
        QCOMPARE(own, LocalAvatarStore::instance().selfAvatarPathForUin(_device->uin()));
        QVERIFY(own && TestFiles::read(*own) == png(Qt::magenta));

        TestAsync::run(_device->chat().clearSelfAvatar());
        QVERIFY(_server().store().users().find(_device->uin().toLongLong())->avatarRef.value_or(QString()).isEmpty());
        QCOMPARE(_device->chat().avatarPathForUin(_device->uin()), std::nullopt);
    }

    void aProfileUpdateSendsOnlyWhatIsGiven()
    {
        ChatAnnouncements heard(_device->chat());
        ProfileChanges changes;
        changes.displayName = QStringLiteral("New Name");
        TestAsync::run(_device->chat().updateProfile(changes));
        QCOMPARE(_server().store().users().find(_device->uin().toLongLong())->displayName, QStringLiteral("New Name"));
        // Exactly one profile announcement is expected. A changed name must not be announced as a
        // contact change, nor create an avatar record for the own account.
        QTRY_COMPARE(heard.profile, 1);
        QCOMPARE(heard.contacts, 0);
        QVERIFY(!TestAsync::run(_device->store().getUserAvatar(_device->uin())));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
TALVO_TEST_GUILESS_MAIN(TestAvatars)
#include "tst_avatars.moc"
