/*
 * Sends images, videos, files and voice notes from test devices to a test server and checks what
 * ends up in the outbox, the message list, the server's media store and the device's cache
 * folders. The tests share a world that is rebuilt around each run and a temporary folder that is
 * not. Sends expected to succeed are run to the end; sends that should fail or hang are started as
 * pending tasks, so a test can change the server's behaviour or advance the fake clock meanwhile.
 * Server silence and withdrawn send permission are the two ways a row is held in the outbox.
 */
#include "chat/ChatCore.h"
#include "chat/MediaAccess.h"
#include "chat/MediaCacheNames.h"
#include "e2e/E2eMediaBlob.h"
#include "media/MediaCache.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using devserver::ServerConversation;

namespace {

// The encoder is chosen by format and not by the path's ending, so a caller with a path like
// Holiday.JPG passes "JPEG" itself. A failed write ends the whole run through qFatal, because
// QVERIFY returns without a value and cannot be used in a function that returns a QString.
QString writeImage(const QString &path, QSize size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(path, format)) {
        qFatal("cannot write the test image");
    }
    return path;
}

// Opening with WriteOnly empties an existing file first, so tests may reuse a name or overwrite a
// file on purpose. The file is closed when the function returns, so the path can be read by the
// caller at once.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write the test file");
    }
    return path;
}

// A file of that size that takes no room on disk.
QString sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        qFatal("cannot make the test file");
    }
    return path;
}

// Sorted by name, so a result can be compared with a literal list, and hidden files are included
// so that a leftover temporary file would show. Subfolders are left out, and a folder that does
// not exist gives an empty list just as an empty one does.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

} // namespace

// Images, videos, files and voice notes on their way out through the outbox, and the media the
// screens get back from the cache, plain or decrypted.
class TestMediaMessages : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    // Lives as long as the test object, so files written by one test or data row are still there
    // in the next. Tests that expect a file to be absent need a name no other test writes.
    QTemporaryDir _files;

    // Valid only between init() and cleanup(), as it reaches through the current world.
    devserver::DevServer &_server() { return _world->network.server(); }

    // The group is made directly in the server's store, with the device as its only listed member,
    // so the device learns of it only through the roster sync that follows. Without the sync a
    // send would end with "Conversation not found.", as it does for the unknown id in
    // sendsAreCheckedBeforeStaging.
    qint64 _group(ChatTestDevice &device, const QString &title)
    {
        const qint64 id = _server()
                              .store()
                              .conversations()
                              .createGroup(ServerConversation::group, title, 999'999, {device.uin().toLongLong()})
                              .id;
        TestAsync::run(device.chat().syncConversationRoster());
        return id;
    }

    static QList<OutboxMessage> _pending(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getPendingOutboxMessages(conversationId));
    }

    // No test here sends more than one message into a conversation, so with a limit of 100 the
    // size of the list shows whether a message was stored twice.
    static QList<LocalMessage> _messages(ChatTestDevice &device, qint64 conversationId)
    {
        return TestAsync::run(device.chat().getMessages(conversationId, 100));
    }

    // Builds a second MediaCache over the device's own data and temp roots, so the tests find the
    // folders by the same rules as the device without reaching into its objects.
    static QString _cacheRoot(ChatTestDevice &device)
    {
        return TestAsync::run(MediaCache(ProfileRoots(device.dataRoot(), device.tempRoot())).cacheRootDir());
    }

    // The folder exists once this returns: tests write files straight into it without creating it
    // themselves.
    static QString _folderOf(ChatTestDevice &device, const QString &mediaRef)
    {
        return TestAsync::run(MediaCache(ProfileRoots(device.dataRoot(), device.tempRoot())).cacheEntryDir(mediaRef));
    }

    QString _file(const QString &name) const { return _files.filePath(name); }

    // Starts a send of the given kind and checks that it fails with the error and leaves no trace:
    // no message announced, no outbox row, no staged file. A failed check returns from this helper
    // alone and not from the test, so the callers make it their last step.
    void _expectRefusedBeforeStaging(ChatTestDevice &device, qint64 conversationId, const QString &kind,
                                     const QString &file, const QString &error)
    {
        // Has to listen before the send starts, or an early announcement would go unheard.
        ChatAnnouncements heard(device.chat());
        ChatService &chat = device.chat();
        // Kinds other than image, video and voice fall through to sendFile, so a misspelt kind in
        // a data row would test the plain file path.
        auto send = PendingTask<>(kind == QLatin1String("image")   ? chat.sendImage(std::nullopt, conversationId, file)
                                  : kind == QLatin1String("video") ? chat.sendVideo(conversationId, file)
                                  : kind == QLatin1String("voice") ? chat.sendVoiceNote(conversationId, file)
                                                                   : chat.sendFile(conversationId, file));
        QTRY_VERIFY(send.isDone());
        QVERIFY2(send.errorText().contains(error), qPrintable(send.errorText()));
        QVERIFY(heard.messages.isEmpty());
        QVERIFY(_pending(device, conversationId).isEmpty());
        const QString outbox = QDir(_cacheRoot(device)).filePath(QStringLiteral("outbox"));
        // Both states count as nothing staged: the outbox folder was never made, or it was made
        // and holds neither files nor subfolders.
        QVERIFY(!QDir(outbox).exists() || QDir(outbox).isEmpty());
    }

    // The message request of a send and the queue's one repeat go unanswered until they time out.
    void _letTheRequestTimeOut(const PendingTask<> &send)
    {
        // Each frame is awaited before the clock moves. Advancing earlier would spend the wait
        // before the request it is meant to expire has been sent, and the send would then stay
        // pending.
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 2);
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_VERIFY(send.isDone());
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and each of its data rows, so
    // every row starts with a new server, new accounts and an unmoved clock.
    void init() { _world = std::make_unique<ChatTestWorld>(); }
    void cleanup() { _world.reset(); }

    // The longer side is brought down to 512 and the other follows in proportion: 4000x3000
    // becomes 512x384, since 3000 * 512 / 4000 is 384. An image already within the limit keeps its
    // size. For the sliver, 4 * 512 / 3000 is about 0.68, and the preview still gets a height of
    // 1, as an image with no height could not be written.
    void previewSizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(512, 384);
        QTest::newRow("portrait") << QSize(300, 1200) << QSize(128, 512);
        QTest::newRow("small") << QSize(100, 100) << QSize(100, 100);
        QTest::newRow("a sliver") << QSize(3000, 4) << QSize(512, 1);
    }

    // The entry records the size of the full image, while the preview is a separate file beside
    // it, named with _preview before the extension. QImageReader takes the preview's size from the
    // file itself, so the check does not rest on what the entry says.
    void previewSizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, preview);
        auto device = _world->newChatDevice();
        const QString file = writeImage(_file(QStringLiteral("picture.png")), image);
        MediaAccess &access = *device->chat().core().mediaAccess;
        TestAsync::run(access.hydrateStoredImageMedia(file, std::nullopt, QStringLiteral("m1"), std::nullopt));

        const std::optional<LocalMediaEntry> entry = TestAsync::run(device->chat().getMediaEntry(QStringLiteral("m1")));
        QVERIFY(entry);
        QCOMPARE(QSize(entry->imageWidth().value_or(0), entry->imageHeight().value_or(0)), image);
        QCOMPARE(entry->previewPath(), std::optional(_file(QStringLiteral("picture_preview.png"))));
        QCOMPARE(QImageReader(*entry->previewPath()).size(), preview);
        QCOMPARE(entry->mimeType(), std::optional<QString>(QStringLiteral("image/png")));
    }

    // The contents decide and not the .png ending. Nothing is stored under the reference at all,
    // so no half-filled entry is left that a later lookup would return.
    void anImageThatDoesNotDecodeGetsNoSizeAndNoPreview()
    {
        auto device = _world->newChatDevice();
        const QString file = writeBytes(_file(QStringLiteral("broken.png")), "not a picture");
        TestAsync::run(device->chat().core().mediaAccess->hydrateStoredImageMedia(file, std::nullopt,
                                                                                  QStringLiteral("m2"), std::nullopt));
        QVERIFY(!TestAsync::run(device->chat().getMediaEntry(QStringLiteral("m2"))));
        QVERIFY(!QFile::exists(_file(QStringLiteral("broken_preview.png"))));
    }

    // A second hydration keeps an existing preview; an entry that has its size is returned as it
    // is stored; an unknown reference has none.
    void entriesAreFilledInOnlyWhenSomethingIsMissing()
    {
        auto device = _world->newChatDevice();
        MediaAccess &access = *device->chat().core().mediaAccess;
        const QString file = writeImage(_file(QStringLiteral("shot.png")), QSize(600, 300));
        TestAsync::run(access.hydrateStoredImageMedia(file, std::nullopt, QStringLiteral("m3"), std::nullopt));
        const QString preview = *TestAsync::run(device->chat().getMediaEntry(QStringLiteral("m3")))->previewPath();
        // These bytes are a marker and no image: if the second hydration drew the preview again,
        // they would be replaced.
        writeBytes(preview, "kept as it is");
        // The new width shows that the second hydration reads the image again, 900 in place of
        // 600, even though it leaves the preview alone.
        writeImage(file, QSize(900, 300));
        TestAsync::run(access.hydrateStoredImageMedia(file, QStringLiteral("renamed.png"), QStringLiteral("m3"),
                                                      std::nullopt));
        const std::optional<LocalMediaEntry> again = TestAsync::run(device->chat().getMediaEntry(QStringLiteral("m3")));
        QCOMPARE(again->previewPath(), std::optional(preview));
        QVERIFY(TestFiles::read(preview) == "kept as it is");
        QCOMPARE(again->imageWidth(), std::optional(900));
        QCOMPARE(again->fileName(), std::optional<QString>(QStringLiteral("renamed.png")));

        // With the image gone, its size could not be read again, so an equal entry proves that the
        // lookup answers from what is stored.
        QVERIFY(QFile::remove(file));
        QCOMPARE(TestAsync::run(device->chat().getMediaEntry(QStringLiteral("m3"))), again);
        QVERIFY(!TestAsync::run(device->chat().getMediaEntry(QStringLiteral("unknown"))));
    }

    // The rows give the order in which a name is settled. Characters a file name cannot hold
    // become underscores; a name without an extension takes the source's, and only then the
    // fallback; a blank name gives way to the source's own file name. Names reserved for the
    // encrypted blob and for previews get an underscore before the extension.
    void keptCopyNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("target");
        QTest::newRow("a colon") << "/elsewhere/a.bin" << "re:port.pdf" << ".bin" << "re_port.pdf";
        QTest::newRow("the source's extension") << "/elsewhere/clip.webm" << "clip" << ".mp4" << "clip.webm";
        QTest::newRow("no extension anywhere") << "/elsewhere/blob" << "data" << ".bin" << "data.bin";
        QTest::newRow("a playback copy") << "/elsewhere/blob" << "movie" << ".mp4" << "movie.mp4";
        QTest::newRow("no name") << "/elsewhere/shot.png" << "  " << ".bin" << "shot.png";
        // A source already inside the entry's folder stays under its present name, whatever name
        // is asked for, so keeping it again does not move it.
        QTest::newRow("already there") << "/cache/ref/kept.jpg" << "other.jpg" << ".bin" << "kept.jpg";
        // Previews are the exception to that: a preview in the folder is not accepted as the kept
        // file, so the requested name is used.
        QTest::newRow("a preview is never the copy") << "/cache/ref/kept_preview.png" << "kept.png" << ".bin"
                                                     << "kept.png";
        QTest::newRow("a peer's name of the blob") << "/elsewhere/x.bin" << "encrypted-blob.talvo" << ".bin"
                                                   << "encrypted-blob_.talvo";
        // The reserved name is matched without regard to case, because on a file system that
        // ignores case both spellings are the same file. The name's own capitals survive in the
        // result.
        QTest::newRow("the blob's name in capitals") << "/elsewhere/x.bin" << "ENCRYPTED-BLOB.TALVO" << ".bin"
                                                     << "ENCRYPTED-BLOB_.TALVO";
        // Left as it is, this name would make the kept copy look like a preview, and previews are
        // spared when a folder's other files are deleted.
        QTest::newRow("a peer's name of a preview") << "/elsewhere/x.png" << "cat_preview.png" << ".bin"
                                                    << "cat_preview_.png";
        // Two rules meet here: the blank name falls back to the source's file name, which is the
        // blob's reserved name, and so the underscore is added.
        QTest::newRow("the blob is never the copy") << "/cache/ref/encrypted-blob.talvo" << "" << ".bin"
                                                    << "encrypted-blob_.talvo";
    }

    // The target is worked out from the path strings alone, so neither /cache/ref nor the sources
    // have to exist.
    void keptCopyNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, target);
        QCOMPARE(MediaCacheNames::keptCopyTarget(QStringLiteral("/cache/ref"), source, name, extension),
                 QStringLiteral("/cache/ref/") + target);
    }

    // Keeping a copy deletes the folder's other files, but never a preview or the encrypted blob.
    void keepingACopySparesPreviewsAndTheBlob()
    {
        auto device = _world->newChatDevice();
        const QString folder = _folderOf(*device, QStringLiteral("r1"));
        for (const QString name : {"old.jpg", "old_preview.png", "encrypted-blob.talvo"}) {
            writeBytes(QDir(folder).filePath(name), "x");
        }
        const QString source = writeBytes(_file(QStringLiteral("new.jpg")), "jpeg");
        const QString kept = TestAsync::run(device->chat().core().mediaAccess->persistCachedMediaFile(
            QStringLiteral("r1"), source, QStringLiteral("a:b.jpg")));
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("a_b.jpg"));
        QCOMPARE(filesIn(folder), (QStringList{"a_b.jpg", "encrypted-blob.talvo", "old_preview.png"}));
    }

    // A send that cannot succeed is refused before anything is copied or queued: a huge file
    // costs no disk space and leaves no row to be tried again at every start.
    // A file a peer named like the encrypted blob is kept beside it, never in its place.
    void aKeptCopyNeverReplacesTheBlob()
    {
        auto device = _world->newChatDevice();
        const QString folder = _folderOf(*device, QStringLiteral("r2"));
        const QString blob = writeBytes(QDir(folder).filePath(MediaCacheNames::encryptedBlobName()), "sealed");
        const QString source = writeBytes(_file(QStringLiteral("plain.bin")), "plain");
        const QString kept = TestAsync::run(device->chat().core().mediaAccess->persistCachedMediaFile(
            QStringLiteral("r2"), source, MediaCacheNames::encryptedBlobName()));
        QVERIFY(!MediaCacheNames::samePath(kept, blob));
        QVERIFY(TestFiles::read(blob) == "sealed");
        QVERIFY(TestFiles::read(kept) == "plain");
    }

    // The unsupported formats are told by the file name, as these files hold only zero bytes. The
    // size rows stand at both edges: 0 bytes is refused as empty, and the limit plus 1 is the
    // smallest size that is too large.
    void sendsAreCheckedBeforeStaging_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("knownConversation");
        QTest::addColumn<QString>("error");
        const qint64 limit = MediaService::maxUploadBytes;
        QTest::newRow("gif") << "image" << "anim.gif" << 5LL << true << "unsupported_image_format";
        QTest::newRow("text as video") << "video" << "notes.txt" << 5LL << true << "unsupported_video_format";
        // The five zero bytes are no real picture, yet the error is about the conversation, so
        // that check comes before the image is decoded.
        QTest::newRow("unknown conversation") << "image" << "photo.png" << 5LL << false << "Conversation not found.";
        QTest::newRow("an empty file") << "file" << "empty.pdf" << 0LL << true << "empty_attachment";
        QTest::newRow("a byte over the limit") << "file" << "huge.zip" << limit + 1 << true << "attachment_too_large";
        QTest::newRow("a huge video") << "video" << "huge.mp4" << 4 * limit << true << "attachment_too_large";
        QTest::newRow("a huge voice note") << "voice" << "huge.wav" << limit + 1 << true << "attachment_too_large";
    }

    void sendsAreCheckedBeforeStaging()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, knownConversation);
        QFETCH(QString, error);
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        // The id 4242 is one that no roster sync has brought to the device.
        const qint64 group = knownConversation ? _group(*device, QStringLiteral("Team")) : 4242;
        // Sparse, because the rows go up to four times the upload limit and would otherwise fill
        // the disk and slow the run.
        const QString file = sparseFile(_file(name), size);
        _expectRefusedBeforeStaging(*device, group, kind, file, error);
    }

    // The encrypted blob of a private conversation is larger than the file by its framing, and
    // must fit the limit too.
    void anEncryptedSendLeavesRoomForTheBlob()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a1 = _world->network.startedChatDevice(accounts.a1);
        auto b1 = _world->network.startedChatDevice(accounts.b1);
        const qint64 pm = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;
        const qint64 tooLarge = MediaService::maxUploadBytes - E2eMediaBlob::overhead + 1;
        const QString file = sparseFile(_file(QStringLiteral("almost.zip")), tooLarge);
        _expectRefusedBeforeStaging(*a1, pm, QStringLiteral("file"), file, QStringLiteral("attachment_too_large"));
    }

    // A file to encrypt is read straight into the blob's frame: its bytes where the plaintext goes,
    // room for the framing around them, and nothing more.
    void aFileToEncryptIsReadIntoItsFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("two megabytes") << QByteArray(2 << 20, '\x3c');
    }

    // The exact frame size matters as much as the contents: the plaintext starts at plainOffset,
    // and the overhead covers all the framing, before and after it. The filler byte is not zero,
    // so a part of the frame that was never filled would differ from the expected bytes.
    void aFileToEncryptIsReadIntoItsFrame()
    {
        QFETCH(QByteArray, bytes);
        const QString file = writeBytes(_file(QStringLiteral("plain.bin")), bytes);
        const QByteArray frame = MediaAccess::readMediaFrame(file);
        QCOMPARE(frame.size(), bytes.size() + E2eMediaBlob::overhead);
        QCOMPARE(frame.sliced(E2eMediaBlob::plainOffset, bytes.size()), bytes);
    }

    // The reader enforces the limit itself and does not rely on the check made when a send starts,
    // since a staged file is read later and could have changed by then.
    void aFileTooLargeToSendIsNotRead()
    {
        const QString file = sparseFile(_file(QStringLiteral("huge.bin")), MediaService::maxUploadBytes + 1);
        QVERIFY_THROWS_EXCEPTION(MediaTransferException, MediaAccess::readMediaFrame(file));
    }

    // An upper-case extension is still an image; the sent file stays in the cache under the new
    // reference, with its preview, and nothing of the staging stays behind.
    void aPlainImageIsUploadedKeptAndStored()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = writeImage(_file(QStringLiteral("Holiday.JPG")), QSize(800, 600), "JPEG");
        // The spaces around the caption are there to be trimmed: the stored message has "sea".
        TestAsync::run(device->chat().sendImage(QStringLiteral("  sea  "), group, file));

        QVERIFY(_pending(*device, group).isEmpty());
        const QList<LocalMessage> messages = _messages(*device, group);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().contentType(), 1);
        QCOMPARE(messages.first().textContent(), std::optional<QString>(QStringLiteral("sea")));
        const QString mediaRef = messages.first().mediaRef().value_or(QString());
        QVERIFY(_server().media().media(mediaRef));
        // Byte for byte the file on disk, so a plain image is uploaded without being encoded
        // again.
        QVERIFY(_server().media().mediaBytes(mediaRef) == TestFiles::read(file));
        QCOMPARE(filesIn(_folderOf(*device, mediaRef)), (QStringList{"Holiday.JPG", "Holiday_preview.png"}));
        QVERIFY(filesIn(QDir(_cacheRoot(*device)).filePath(QStringLiteral("outbox"))).isEmpty());
        // The line before lists files only, so an empty subfolder left behind by the staging would
        // escape it. This one counts folders too.
        QCOMPARE(QDir(QDir(_cacheRoot(*device)).filePath(QStringLiteral("outbox")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        const std::optional<LocalMediaEntry> entry = TestAsync::run(device->chat().getMediaEntry(mediaRef));
        QVERIFY(entry);
        QCOMPARE(entry->imageWidth(), std::optional(800));
        // The load gives back the path in the entry, which is the sender's own kept copy, so
        // showing a sent image needs no second file.
        QCOMPARE(TestAsync::run(device->chat().loadImageFile(mediaRef)), *entry->localPath());
    }

    void voiceNotesGoPlainOutsidePrivateConversations_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("saved messages") << "saved";
        QTest::newRow("group") << "group";
        QTest::newRow("channel") << "channel";
    }

    // Saved messages and channels are made through the device, the group through the server. In
    // all three the server must hold the same bytes as the file and a type other than
    // application/octet-stream, which is the type an encrypted blob is uploaded with.
    void voiceNotesGoPlainOutsidePrivateConversations()
    {
        QFETCH(QString, where);
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        qint64 id = 0;
        if (where == QLatin1String("saved")) {
            id = TestAsync::run(device->chat().startSavedMessages()).conversationId;
        } else if (where == QLatin1String("group")) {
            id = _group(*device, QStringLiteral("Team"));
        } else {
            id = TestAsync::run(device->chat().createChannel(QStringLiteral("News"))).conversationId;
        }
        const QString file = writeBytes(_file(QStringLiteral("voice.wav")), "RIFF....WAVEfmt ");
        TestAsync::run(device->chat().sendVoiceNote(id, file));
        const LocalMessage sent = _messages(*device, id).first();
        QCOMPARE(sent.contentType(), 4);
        QVERIFY(_server().media().mediaBytes(*sent.mediaRef()) == TestFiles::read(file));
        QVERIFY(_server().media().media(*sent.mediaRef())->mimeType != QByteArray("application/octet-stream"));
    }

    // A send that gets no answer counts as queued and not as failed: the task succeeds, while the
    // row and its staged copy wait for a flush. This differs from a refusal, where the server does
    // answer and the send ends in an error.
    void aBrokenConnectionKeepsTheMediaRowForTheNextFlush()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = writeBytes(_file(QStringLiteral("report.pdf")), "%PDF-1.4");
        // Set before the send starts, so that not even the first request can be answered.
        _server().scriptSilence(RequestType::sendMessage);
        auto send = PendingTask<>(device->chat().sendFile(group, file));
        _letTheRequestTimeOut(send);
        QVERIFY2(send.succeeded(), qPrintable(send.errorText()));
        const QList<OutboxMessage> rows = _pending(*device, group);
        QCOMPARE(rows.size(), 1);
        // The reconnect's flush may already have started a second attempt, counted as it starts.
        QVERIFY2(rows.first().retryCount() >= 1, qPrintable(QString::number(rows.first().retryCount())));
        // A file message carries the file's name as its text.
        QCOMPARE(rows.first().textContent(), QStringLiteral("report.pdf"));
        // Until the upload is delivered the row refers to its media by a local reference with this
        // prefix. The server's own reference takes its place in the delivered message.
        QVERIFY(rows.first().mediaRef()->startsWith(QStringLiteral("outbox:")));
        // The pending message shows from its staged copy.
        QVERIFY(TestFiles::read(TestAsync::run(device->chat().loadMediaFile(*rows.first().mediaRef(), "x"))) == "%PDF-1.4");

        // Must come before the flushes below, or their requests would go unanswered as well.
        _server().clearScripts();
        // The reconnect's own flush may be the one that delivers it, or it may have sent while the
        // server was still silent and wait out its reply time first.
        for (int round = 0; round < 3 && !_pending(*device, group).isEmpty(); ++round) {
            TestAsync::run(device->chat().core().outbox->flushOutbox());
            QTest::qWaitFor([&] { return _pending(*device, group).isEmpty(); }, 2000);
            // Expires an attempt that went out while the server was silent, so that the next round
            // can try again. Real waiting would not help, because reply times run on the fake
            // clock.
            _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        }
        QTRY_VERIFY(_pending(*device, group).isEmpty());
        // Several attempts may have been made by now, and they must still add up to one message.
        QCOMPARE(_messages(*device, group).size(), 1);
        QCOMPARE(_messages(*device, group).first().contentType(), 3);
    }

    // Without the right to send, the server answers with an error. The send reports it, but the
    // row and the staged file stay, so the user can retry later without picking the file again.
    void aRefusedMediaSendKeepsItsRowAndStagedCopy()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Announcements"));
        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = false;
        const QString file = writeBytes(_file(QStringLiteral("voice.wav")), "RIFF....WAVE");
        auto send = PendingTask<>(device->chat().sendVoiceNote(group, file));
        QTRY_VERIFY(send.isDone());
        QCOMPARE(send.errorCode(), std::optional<int>(12));
        const QList<OutboxMessage> rows = _pending(*device, group);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().contentType(), 4);
        const std::optional<LocalMediaEntry> staged =
            TestAsync::run(device->store().getMediaEntry(*rows.first().mediaRef()));
        QVERIFY(staged && QFile::exists(*staged->localPath()));

        // Giving the permission back does not send anything by itself; the retry below does. Once
        // it is delivered, both the row and the staged file are gone.
        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = true;
        TestAsync::run(device->chat().retryOutboxMessage(rows.first().clientMessageId()));
        QVERIFY(_pending(*device, group).isEmpty());
        QVERIFY(!QFile::exists(*staged->localPath()));
    }

    // A pending video plays from its staged copy, which stays where the upload expects it.
    void aPendingVideoPlaysWithoutTakingItsStagedFile()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Announcements"));
        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = false;
        const QByteArray movie(5000, 'v');
        const QString file = writeBytes(_file(QStringLiteral("clip.mp4")), movie);
        auto send = PendingTask<>(device->chat().sendVideo(group, file));
        QTRY_VERIFY(send.isDone());
        const OutboxMessage row = _pending(*device, group).first();
        const QString staged = *TestAsync::run(device->store().getMediaEntry(*row.mediaRef()))->localPath();

        const QString played = TestAsync::run(device->chat().loadPlayableVideoFile(*row.mediaRef(), "clip.mp4"));
        QVERIFY(TestFiles::read(played) == movie);
        QVERIFY(TestFiles::read(staged) == movie);
        // The entry must still point at the staged file, because the retry below uploads from that
        // path. Had playback moved the file or changed the entry, the row could no longer be
        // delivered.
        QCOMPARE(TestAsync::run(device->store().getMediaEntry(*row.mediaRef()))->localPath(), std::optional(staged));

        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = true;
        TestAsync::run(device->chat().retryOutboxMessage(row.clientMessageId()));
        QVERIFY(_pending(*device, group).isEmpty());
        const QString mediaRef = *_messages(*device, group).first().mediaRef();
        QVERIFY(_server().media().mediaBytes(mediaRef) == movie);
        // Playing made no cache folder of the staged reference, and the delivered row's staged
        // copy has gone with it.
        const QDir cache(_cacheRoot(*device));
        // The pattern needs a percent sign after "outbox", so it matches folders made from a
        // staged reference and not the outbox folder itself, which is checked two lines below.
        QVERIFY(cache.entryList({QStringLiteral("outbox%*")}, QDir::AllEntries).isEmpty());
        QVERIFY(cache.exists(mediaRef));
        QVERIFY(QDir(cache.filePath(QStringLiteral("outbox"))).isEmpty());
    }

    void aStagedFileDeletedBeforeTheFlushRemovesTheRow()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = writeBytes(_file(QStringLiteral("notes.txt")), "text");
        // A refused send keeps its row, and flushes leave it alone until it is retried.
        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = false;
        auto send = PendingTask<>(device->chat().sendFile(group, file));
        QTRY_VERIFY(send.isDone());
        // Given back before the retry, so that the error can come only from the deleted file and
        // not from a second refusal.
        _server().store().conversations().find(group)->member(device->uin().toLongLong())->canSend = true;
        const OutboxMessage row = _pending(*device, group).first();
        const std::optional<LocalMediaEntry> staged = TestAsync::run(device->store().getMediaEntry(*row.mediaRef()));
        QVERIFY(QFile::remove(*staged->localPath()));

        auto retry = PendingTask<>(device->chat().retryOutboxMessage(row.clientMessageId()));
        QTRY_VERIFY(retry.isDone());
        QVERIFY(retry.errorText().contains(QStringLiteral("Pending media file is missing from local storage.")));
        // The row is dropped because its bytes are gone and no later attempt could succeed. A
        // refused row, in contrast, is kept.
        QVERIFY(_pending(*device, group).isEmpty());
    }

    // A flush that starts during the send (a reconnect's bootstrap) leaves the row in flight alone.
    void aFlushDuringTheSendDoesNotDeliverItTwice()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        const qint64 group = _group(*device, QStringLiteral("Team"));
        const QString file = writeBytes(_file(QStringLiteral("a.zip")), "PK");
        _server().scriptSilence(RequestType::sendMessage);
        auto send = PendingTask<>(device->chat().sendFile(group, file));
        // Waits until the request is on its way, so that the flush below really meets a row in
        // flight.
        QTRY_COMPARE(_server().frameCount(RequestType::sendMessage), 1);
        _server().clearScripts();
        TestAsync::run(device->chat().core().outbox->flushOutbox());
        // The server answers again by now, so a second attempt would have been counted and
        // delivered. The unchanged count shows that the flush passed the row over.
        QCOMPARE(_server().frameCount(RequestType::sendMessage), 1);
        // Expires the first, unanswered request. The queue then repeats it, and this time the
        // server replies, so the send succeeds with a single message.
        _world->fake.clock.advance(TalvoProtocolClient::replyWait);
        QTRY_VERIFY(send.isDone());
        QVERIFY2(send.succeeded(), qPrintable(send.errorText()));
        QCOMPARE(_messages(*device, group).size(), 1);
    }

    // Into a private conversation the file goes as an encrypted blob; every other device of both
    // accounts shows the plain picture, and the sender keeps one plain copy and its preview.
    void anEncryptedImageReachesEveryDevice()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a1 = _world->network.startedChatDevice(accounts.a1);
        auto a2 = _world->network.startedChatDevice(accounts.a2);
        auto b1 = _world->network.startedChatDevice(accounts.b1);
        auto b2 = _world->network.startedChatDevice(accounts.b2);
        const qint64 pm = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;
        const QString file = writeImage(_file(QStringLiteral("cat.png")), QSize(640, 480));
        TestAsync::run(a1->chat().sendImage(std::nullopt, pm, file));

        const LocalMessage sent = _messages(*a1, pm).first();
        const QString mediaRef = *sent.mediaRef();
        // The server sees neither the picture's type nor its bytes.
        QCOMPARE(_server().media().media(mediaRef)->mimeType, QByteArray("application/octet-stream"));
        QVERIFY(_server().media().mediaBytes(mediaRef) != TestFiles::read(file));
        // The list is exact, so it also proves that no encrypted blob stays in the sender's
        // folder.
        QCOMPARE(filesIn(_folderOf(*a1, mediaRef)), (QStringList{"cat.png", "cat_preview.png"}));
        QVERIFY(TestFiles::read(TestAsync::run(a1->chat().loadImageFile(mediaRef))) == TestFiles::read(file));

        // The other devices use the same reference as the sender, including the sender's own
        // second device. Messages arrive on their own time, so each device is given a while before
        // its first load.
        for (ChatTestDevice *other : {a2.get(), b1.get(), b2.get()}) {
            QTRY_VERIFY(!_messages(*other, pm).isEmpty());
            const QString shown = TestAsync::run(other->chat().loadImageFile(mediaRef));
            QVERIFY(TestFiles::read(shown) == TestFiles::read(file));
            QVERIFY(TestAsync::run(other->chat().loadImageBytes(mediaRef)) == TestFiles::read(file));
        }
    }

    // A played encrypted video is kept as a plain playback copy, which later loads return as it is.
    void anEncryptedVideoPlayedThenLoadedIsPlain()
    {
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a1 = _world->network.startedChatDevice(accounts.a1);
        auto b1 = _world->network.startedChatDevice(accounts.b1);
        auto a2 = _world->network.peer(accounts.a2);
        auto b2 = _world->network.peer(accounts.b2);
        a2->publishKeys();
        b2->publishKeys();
        const qint64 pm = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;
        const QByteArray movie = QByteArray(70'000, 'v');
        const QString file = writeBytes(_file(QStringLiteral("clip.mp4")), movie);
        TestAsync::run(a1->chat().sendVideo(pm, file));
        const QString mediaRef = *_messages(*a1, pm).first().mediaRef();

        QTRY_VERIFY(!_messages(*b1, pm).isEmpty());
        const QString played = TestAsync::run(b1->chat().loadPlayableVideoFile(mediaRef, QStringLiteral("video")));
        QVERIFY(TestFiles::read(played) == movie);
        // The playback copy lies in the entry's own cache folder, where the next load can find it.
        QCOMPARE(QFileInfo(played).absolutePath(), _folderOf(*b1, mediaRef));
        // After playing, an ordinary load must also give the plain movie and not the encrypted
        // bytes. Playing once more checks that the kept copy is not decrypted a second time.
        const QString loaded = TestAsync::run(b1->chat().loadMediaFile(mediaRef, QStringLiteral("video")));
        QVERIFY(TestFiles::read(loaded) == movie);
        QVERIFY(TestFiles::read(TestAsync::run(b1->chat().loadPlayableVideoFile(mediaRef, QStringLiteral("video")))) == movie);
    }

    // A recorded voice note is a WAV file: the receiving device keeps it under a name of that type,
    // whether its payload tells the type (private, encrypted) or only the server does (a group); and
    // once loaded it counts as being on the device.
    void aReceivedVoiceNoteIsKeptByItsTypeAndIsThenHere_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("private") << true;
        QTest::newRow("group") << false;
    }
    void aReceivedVoiceNoteIsKeptByItsTypeAndIsThenHere()
    {
        QFETCH(bool, encrypted);
        const ChatTestNetwork::TwoAccounts accounts = _world->network.twoAccounts();
        auto a1 = _world->network.startedChatDevice(accounts.a1);
        auto b1 = _world->network.startedChatDevice(accounts.b1);
        auto a2 = _world->network.peer(accounts.a2);
        auto b2 = _world->network.peer(accounts.b2);
        a2->publishKeys();
        b2->publishKeys();
        qint64 conversation = 0;
        if (encrypted) {
            conversation = TestAsync::run(a1->chat().startPm(b1->uin().toLongLong())).conversationId;
        } else {
            conversation = _server()
                               .store()
                               .conversations()
                               .createGroup(ServerConversation::group, QStringLiteral("Team"), 999'999,
                                            {a1->uin().toLongLong(), b1->uin().toLongLong()})
                               .id;
            // The group was made on the server, so both devices need a roster sync: a1 to be able
            // to send, b1 to know the conversation the note arrives in.
            TestAsync::run(a1->chat().syncConversationRoster());
            TestAsync::run(b1->chat().syncConversationRoster());
        }
        // The zero bytes are added as an array of their own, because a zero inside a string
        // literal would end it. The note is 4 + 4 + 8 + 200 = 216 bytes long, with the WAV markers
        // at the start.
        const QByteArray note = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " + QByteArray(200, 'n');
        TestAsync::run(a1->chat().sendVoiceNote(conversation, writeBytes(_file(QStringLiteral("voice-note-1.wav")), note)));
        QTRY_VERIFY(!_messages(*b1, conversation).isEmpty());
        const QString mediaRef = *_messages(*b1, conversation).first().mediaRef();
        // The message arrives without its media: until something loads the note, only the
        // reference is on the device.
        QVERIFY(!TestAsync::run(b1->chat().isMediaOnDevice(mediaRef)));

        // The name asked for has no extension, so the .wav in the result must come from the note's
        // type.
        const QString loaded = TestAsync::run(b1->chat().loadMediaFile(mediaRef, QStringLiteral("voice-note")));
        QVERIFY(TestFiles::read(loaded) == note);
        QVERIFY2(loaded.endsWith(QStringLiteral(".wav")), qPrintable(loaded));
        QVERIFY(TestAsync::run(b1->chat().isMediaOnDevice(mediaRef)));
        const auto entry = TestAsync::run(b1->chat().getMediaEntry(mediaRef));
        QVERIFY(entry && entry->fileName()->endsWith(QStringLiteral(".wav")));
    }

    // Counts the server's media requests to tell a download from a cache hit. Two loads started
    // together share one request, a third one after them makes none, and deleting the file brings
    // exactly one more.
    void imageLoadsAreSharedAndReusedWhileTheFileExists()
    {
        auto device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        QByteArray png;
        {
            // The inner scope closes the buffer before the bytes are used.
            QImage image(QSize(20, 10), QImage::Format_RGB32);
            image.fill(Qt::red);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        // Put on the server without any message, so no send or receive can have placed it in the
        // cache already.
        const QString mediaRef = _server().media().addMedia(png, "image/png");
        const int before = _server().media().requestCount();
        // Both loads are started before either is awaited; one after the other, the second would
        // merely find the cached file and prove nothing about sharing.
        auto first = PendingTask<QString>(device->chat().loadImageFile(mediaRef));
        auto second = PendingTask<QString>(device->chat().loadImageFile(mediaRef));
        QTRY_VERIFY(first.isDone() && second.isDone());
        QCOMPARE(_server().media().requestCount(), before + 1);
        QCOMPARE(first.value(), second.value());
        QCOMPARE(TestAsync::run(device->chat().loadImageFile(mediaRef)), first.value());
        QCOMPARE(_server().media().requestCount(), before + 1);

        // The entry still names this path, so the load has to check that the file exists and fetch
        // it again when it does not.
        QVERIFY(QFile::remove(first.value()));
        const QString again = TestAsync::run(device->chat().loadImageFile(mediaRef));
        QVERIFY(TestFiles::read(again) == png);
        QCOMPARE(_server().media().requestCount(), before + 2);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TALVO_TEST_GUILESS_MAIN(TestMediaMessages)
#include "tst_mediamessages.moc"
