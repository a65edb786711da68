/*
 * Tests voice notes from the WAV bytes on disk up to the composer that sends them. WavWriter is
 * driven directly for headers, short writes and abandoned files, while the sheet's view model runs
 * on a FakeRecorder whose Script picks the outcome. For each test run init() makes a
 * ChatTestWorld, whose fake clock drives the sheet's elapsed time, and a temporary directory that
 * takes the recordings. The two composer tests drop that world first, since GroupPageFixture has
 * its own, and look for left-over files in the app's temp directory instead.
 */
#include "chat/ChatService.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/RequestReader.h"
#include "server/ServerConnection.h"
#include "settings/StoragePaths.h"
#include "GroupPageFixture.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/conversation/AudioRecorder.h"
#include "ui/conversation/ComposerState.h"
#include "ui/conversation/DialogScreenViewModel.h"
#include "ui/conversation/VoiceRecorderSheetViewModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;
using devserver::ServerConversation;

namespace {

// Records a fixed amount of silence into a real WAV file, or fails as told.
class FakeRecorder final : public AudioRecorder
{
public:
    // The defaults describe a recording that succeeds, so {} is the good case. failures() fills
    // the fields by position, so their order matters.
    struct Script
    {
        MicrophoneAccess access = MicrophoneAccess::granted;
        bool startFails = false;
        bool emptyFile = false;
    };
    explicit FakeRecorder(Script script) : _script(script) {}

    // Finishes without suspending, so a sheet may already be past its preparing state when start()
    // returns.
    QCoro::Task<MicrophoneAccess> ensurePermission() override { co_return _script.access; }
    void start(const QString &path) override
    {
        // Thrown before a writer exists, so a later stop() returns an empty path and release() has
        // nothing to finish.
        if (_script.startFails) {
            throw std::runtime_error("no microphone");
        }
        _writer = std::make_unique<WavWriter>(path, 16'000, 2);
        _writer->open();
        _path = path;
    }
    QCoro::Task<QString> stop() override
    {
        // Covers a recorder that was never started, failed to start, or was already stopped or
        // released.
        if (!_writer) {
            co_return QString();
        }
        if (!_script.emptyFile) {
            // One second of silence: 16,000 frames of 4 bytes (two channels of 16 bits) make
            // 64,000 bytes.
            _writer->write(QByteArray(16'000 * 4, '\0'));
        }
        _writer->finish();
        _writer.reset();
        // Only finish() puts the file at its final path, so it is emptied afterwards. The result
        // is a file of zero bytes, without even a header.
        if (_script.emptyFile) {
            QFile::resize(_path, 0);
        }
        co_return _path;
    }
    // As the system recorder: what was recorded stays as a finished file.
    void release() override
    {
        if (_writer) {
            _writer->finish();
        }
        _writer.reset();
    }

private:
    Script _script;
    std::unique_ptr<WavWriter> _writer;
    QString _path;
};

// The disk fills up at this file size while it lives (a write beyond it is cut short).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_before);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write merely comes up short or fails, as on a full disk. This has to be in
        // place before the limit is.
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = _before;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges. The limit holds for the whole process, so keep the
        // object's scope small.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit goes first and the signal handler second, so the default handler is never
        // active while the small limit still holds.
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
};

// WAV numbers are little-endian whatever the host is. Neither reader checks bounds, so check the
// size of the bytes before reading at an offset.
quint32 le32(const QByteArray &bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 le16(const QByteArray &bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

} // namespace

// The voice note recorder: its states with a fake recorder, its time, the WAV it writes, the
// limit, and what becomes of the file after the composer sent it.
class TestVoiceRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<QTemporaryDir> _dir;

    // The sheet comes back started but perhaps not yet recording, so callers wait for
    // sendEnabled() before they move the clock or send. Its files go to _dir.
    std::unique_ptr<VoiceRecorderSheetViewModel> _sheet(FakeRecorder::Script script)
    {
        auto sheet = std::make_unique<VoiceRecorderSheetViewModel>(std::make_unique<FakeRecorder>(script), _dir->path());
        sheet->start();
        return sheet;
    }

    // Records a note in the composer on the fixture's page and sends it from the sheet.
    void _recordAndSend(ComposerState &composer, GroupPageFixture &fixture)
    {
        composer.setDialog(fixture.page.get());
        // The composer builds its recorder through this factory, so no real microphone is touched
        // and each recording gets a new fake.
        composer.setRecorderFactory([] { return std::make_unique<FakeRecorder>(FakeRecorder::Script{}); });
        VoiceRecorderSheetViewModel *shown = nullptr;
        const QMetaObject::Connection showing = connect(&composer, &ComposerState::voiceSheetRequested, this,
                                                        [&shown](VoiceRecorderSheetViewModel *sheet) { shown = sheet; });
        // The slot writes to the local variable above, so the connection must end with this call,
        // also when one of the QTRY checks below returns early.
        const auto stopShowing = qScopeGuard([showing] { disconnect(showing); });
        composer.recordVoice();
        QTRY_VERIFY(shown);
        QTRY_VERIFY(shown->sendEnabled());
        shown->send();
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        _dir.reset();
        _world.reset();
    }

    // Negative times count as zero, and milliseconds are cut off, not rounded: 65,999 ms are 65
    // whole seconds and give 1:05, not 1:06. Minutes have no leading zero, seconds always have two
    // digits.
    void elapsedTimes_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5000) << "0:00";
        QTest::newRow("7 s") << qint64(7'000) << "0:07";
        QTest::newRow("65 s") << qint64(65'999) << "1:05";
        QTest::newRow("10 min") << qint64(600'000) << "10:00";
        QTest::newRow("12.5 min") << qint64(750'000) << "12:30";
    }

    void elapsedTimes()
    {
        QFETCH(qint64, ms);
        QTEST(VoiceRecorderSheetViewModel::formatElapsed(ms), "text");
    }

    void theWavHasACompleteHeader()
    {
        const QString path = _dir->filePath(QStringLiteral("note.wav"));
        WavWriter writer(path, 16'000, 2);
        writer.open();
        // Until finish() the bytes are in a ".part" file beside it, so a file at the final path is
        // a complete one.
        QVERIFY(!QFile::exists(path));
        writer.write(QByteArray(1000, '\x01'));
        writer.write(QByteArray(600, '\x02'));
        writer.finish();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 44 + 1600);
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own first 8 bytes: a 44-byte header minus 8 is 36, plus the
        // 1000 and 600 bytes written.
        QCOMPARE(le32(bytes, 4), quint32(36 + 1600));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(le16(bytes, 20), quint16(1));
        QCOMPARE(le16(bytes, 22), quint16(2));
        QCOMPARE(le32(bytes, 24), quint32(16'000));
        // Bytes per second: 16,000 frames of 2 channels with 2 bytes each. The next field is the
        // size of one frame, 2 * 2 = 4.
        QCOMPARE(le32(bytes, 28), quint32(64'000));
        QCOMPARE(le16(bytes, 32), quint16(4));
        QCOMPARE(le16(bytes, 34), quint16(16));
        QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
        QCOMPARE(le32(bytes, 40), quint32(1600));
        QVERIFY(!QFile::exists(path + ".part"));
    }

    // The disk fills up during the recording: the header states the whole frames that reached it.
    void aShortWriteIsStatedAsWritten()
    {
        const QString path = _dir->filePath(QStringLiteral("full.wav"));
        WavWriter writer(path, 16'000, 2);
        writer.open();
        {
            // Leaves room for 1002 bytes of sound after the header. The first write offers 1600,
            // so it is cut inside a frame: 1002 bytes are 250 frames of 4 bytes and 2 bytes over,
            // and 1000 is what the file must state and hold.
            const FileSizeLimit full(44 + 1002);
            writer.write(QByteArray(1600, '\x01'));
            writer.write(QByteArray(400, '\x02'));
        }
        writer.write(QByteArray(400, '\x03')); // would not line up with what came before
        writer.finish();
        const QByteArray bytes = TestFiles::read(path);
        QCOMPARE(bytes.size(), 44 + 1000);
        QCOMPARE(le32(bytes, 4), quint32(36 + 1000));
        QCOMPARE(le32(bytes, 40), quint32(1000));
        // Each write has its own byte value, so this shows that neither later write got in, not
        // even the one made when there was room again.
        QCOMPARE(bytes.mid(44), QByteArray(1000, '\x01'));
    }

    void anUnfinishedRecordingLeavesNoPartialFile()
    {
        const QString path = _dir->filePath(QStringLiteral("note.wav"));
        {
            // The inner scope destroys the writer without finish(), and it is the destructor that
            // must remove the partial file.
            WavWriter writer(path, 16'000, 2);
            writer.open();
            writer.write(QByteArray(400, '\x01'));
            QVERIFY(QFile::exists(path + QStringLiteral(".part")));
        }
        QCOMPARE(QDir(_dir->path()).entryList(QDir::Files), QStringList());
    }

    void recordingThenSending()
    {
        auto sheet = _sheet({});
        // Either state is right here, as it depends on how far the start got before start()
        // returned.
        QVERIFY(sheet->preparing() || sheet->sendEnabled());
        QTRY_VERIFY(sheet->sendEnabled());
        QCOMPARE(sheet->statusText(), QStringLiteral("0:00"));
        // Moves the fake clock only, so the test doesn't wait: 65 s show as 1:05.
        _world->fake.clock.advance(65s);
        QCOMPARE(sheet->statusText(), QStringLiteral("1:05"));
        QSignalSpy finished(sheet.get(), &VoiceRecorderSheetViewModel::finished);
        sheet->send();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(sheet->result());
        // More than the 44 header bytes means that sound was written too.
        QVERIFY(QFileInfo(*sheet->result()).size() > 44);
        QVERIFY(QFileInfo(*sheet->result()).fileName().startsWith(QStringLiteral("voice-note-")));
    }

    void failures_data()
    {
        // The access travels as an int and failures() casts it back. The first three rows fail
        // while starting, the empty file only once the recording is stopped.
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<bool>("emptyFile");
        QTest::addColumn<QString>("error");
        const int granted = int(MicrophoneAccess::granted);
        QTest::newRow("no permission") << int(MicrophoneAccess::refused) << false << false
                                       << "Microphone permission is required.";
        QTest::newRow("no microphone") << int(MicrophoneAccess::noDevice) << false << false << "No microphone was found.";
        QTest::newRow("start fails") << granted << true << false << "Couldn't record the voice message.";
        QTest::newRow("empty file") << granted << false << true << "Couldn't record the voice message.";
    }

    void failures()
    {
        QFETCH(int, access);
        QFETCH(bool, startFails);
        QFETCH(bool, emptyFile);
        auto sheet = _sheet({MicrophoneAccess(access), startFails, emptyFile});
        // The fake empties its file in stop(), so this recording looks healthy until it is sent.
        if (emptyFile) {
            QTRY_VERIFY(sheet->sendEnabled());
            sheet->send();
        }
        QTRY_VERIFY(!sheet->errorText().isEmpty());
        QTEST(sheet->errorText(), "error");
        QVERIFY(!sheet->sendEnabled());
        QVERIFY(sheet->cancelEnabled());
    }

    // At 8:00 the recording stops by itself and can still be sent.
    void recordingStopsAtTheLimit()
    {
        auto sheet = _sheet({});
        QTRY_VERIFY(sheet->sendEnabled());
        // Lands exactly on the limit. Stopping may take a few turns of the event loop, hence the
        // waits for the text and for the send button.
        _world->fake.clock.advance(8min);
        QTRY_COMPARE(sheet->statusText(), QStringLiteral("Maximum length reached."));
        QTRY_VERIFY(sheet->sendEnabled());
        _world->fake.clock.advance(1min);
        QCOMPARE(sheet->statusText(), QStringLiteral("Maximum length reached."));
        QSignalSpy finished(sheet.get(), &VoiceRecorderSheetViewModel::finished);
        sheet->send();
        QTRY_COMPARE(finished.size(), 1);
        // FakeRecorder answers a second stop() with an empty path, so the file found here has to
        // come from a single stop.
        QVERIFY(sheet->result() && QFile::exists(*sheet->result()));
    }

    void cancelDeletesButDismissKeeps()
    {
        auto cancelled = _sheet({});
        QTRY_VERIFY(cancelled->sendEnabled());
        cancelled->cancel();
        // The directory must be empty before the second sheet starts, or the count of one file
        // below would prove nothing.
        QTRY_VERIFY(QDir(_dir->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!cancelled->result());
        auto dismissed = _sheet({});
        QTRY_VERIFY(dismissed->sendEnabled());
        // The files are listed below without any wait, so dismiss() has to finish the recording
        // before it returns.
        dismissed->dismiss();
        QVERIFY(!dismissed->result());
        // The recording stays, finished: no partial file.
        const QStringList kept = QDir(_dir->path()).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().endsWith(QStringLiteral(".wav")));
        QVERIFY(TestFiles::read(_dir->filePath(kept.first())).startsWith("RIFF"));
    }

    // A sent note's file goes once the chat service holds its copy; a send refused before that
    // keeps it for "Retry", which sends it again.
    void theComposerRemovesTheRecordingOnlyWhenItWasTaken_data()
    {
        QTest::addColumn<bool>("knownConversation");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sent") << true << false;
        QTest::newRow("refused") << false << true;
    }

    void theComposerRemovesTheRecordingOnlyWhenItWasTaken()
    {
        QFETCH(bool, knownConversation);
        QFETCH(bool, kept);
        _world.reset(); // the fixture brings its own
        GroupPageFixture fixture;
        fixture.startDevice();
        // 4242 is an id this test never creates, so the send is refused before the service takes
        // the note.
        const qint64 conversation = knownConversation ? fixture.createGroup(QStringLiteral("Team")) : 4242;
        fixture.openPage(conversation);
        ChatService &chat = fixture.device->chat();
        ComposerState composer;
        QSignalSpy notices(&composer, &ComposerState::notice);
        QSignalSpy offers(&composer, &ComposerState::voiceRetryOffered);
        _recordAndSend(composer, fixture);
        QTRY_VERIFY(!composer.sending());
        const QString temp = TestAsync::run(StoragePaths::appTempRootDirectory());
        // Lists the directory anew at each call, so the QTRY checks can poll it while the file is
        // being removed.
        const auto leftovers = [&] { return QDir(temp).entryList({QStringLiteral("voice-note-*.wav")}, QDir::Files); };
        if (kept) {
            QTRY_COMPARE(offers.size(), 1);
            QCOMPARE(offers.first().at(1).toString(), QStringLiteral("Retry"));
            QVERIFY(!offers.first().at(0).toString().isEmpty());
            // A refusal comes as an offer with a text and a button label, not as a notice as well.
            QVERIFY(notices.isEmpty());
            QCOMPARE(leftovers().size(), 1);

            const qint64 group = fixture.createGroup(QStringLiteral("Team"));
            QVERIFY(fixture.openPage(group));
            // The kept recording goes to the dialog set at the time of the retry: the message
            // turns up in this new group, not in 4242.
            composer.setDialog(fixture.page.get());
            composer.retryVoice();
            QTRY_COMPARE(TestAsync::run(chat.getMessages(group, 10)).size(), 1);
            QTRY_VERIFY(leftovers().isEmpty());
            // Still the one offer from before, so the retry didn't fail and offer itself again.
            QCOMPARE(offers.size(), 1);
        } else {
            QTRY_COMPARE(TestAsync::run(chat.getMessages(conversation, 10)).size(), 1);
            QTRY_VERIFY(leftovers().isEmpty());
        }
    }

    // Whether the chat service kept the note is its own answer, not a count of the outbox: here an
    // older row goes first while the note waits behind it, and the note's delivery then fails
    // with the note kept.
    void aNoteTheServiceQueuedIsItsOwnWhateverElseTheOutboxDoes()
    {
        _world.reset(); // the fixture brings its own
        GroupPageFixture fixture;
        fixture.startDevice();
        const qint64 group = fixture.createGroup(QStringLiteral("Team"));
        QVERIFY(fixture.openPage(group));
        ChatService &chat = fixture.device->chat();
        // Written straight into the store, so this row is already waiting in the outbox when the
        // note joins it.
        TestAsync::run(fixture.device->store().enqueueOutboxMessage(
            OutboxMessage({.clientMessageId = QStringLiteral("older"), .conversationId = group,
                           .textContent = QStringLiteral("typed offline"),
                           .createdAtMs = fixture.world->fake.clock.nowMs()})));
        devserver::DevServer &server = fixture.world->network.server();
        devserver::ServerConnection *held = nullptr;
        QStringList sent;
        // Lets the older message through and holds back the answer to the note, which keeps the
        // note in flight until the test replies. Field 101 is the client message id that the
        // outbox row was given above.
        server.script(RequestType::sendMessage,
                      [&](devserver::ServerConnection &connection, const ProtocolFrame &frame) {
                          const QString id = devserver::RequestReader(frame.payload).optionalText(101).value_or(QString());
                          sent.append(id);
                          if (id == QStringLiteral("older")) {
                              server.serveOnce(connection, frame);
                          } else {
                              held = &connection;
                          }
                      });
        ComposerState composer;
        QSignalSpy notices(&composer, &ComposerState::notice);
        QSignalSpy offers(&composer, &ComposerState::voiceRetryOffered);
        _recordAndSend(composer, fixture);
        QTRY_VERIFY_WITH_TIMEOUT(held, 20'000);
        QCOMPARE(sent.first(), QStringLiteral("older"));
        // The older row is delivered and gone, so the one left is the note, still unanswered.
        QCOMPARE(TestAsync::run(chat.getPendingOutboxMessages(group)).size(), 1);
        // The refusal comes after the service took the note. The composer therefore shows a notice
        // and offers no retry, and its own file goes, while the note stays in the outbox.
        held->sendError(FrameType::error, 12, QStringLiteral("Permission denied."));
        QTRY_VERIFY(!composer.sending());
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(offers.size(), 0);
        const QString temp = TestAsync::run(StoragePaths::appTempRootDirectory());
        QCOMPARE(QDir(temp).entryList({QStringLiteral("voice-note-*.wav")}, QDir::Files), QStringList());
        const QList<OutboxMessage> waiting = TestAsync::run(chat.getPendingOutboxMessages(group));
        QCOMPARE(waiting.size(), 1);
        // Content type 4 is a voice note, so what waits is not the older text.
        QCOMPARE(waiting.first().contentType(), 4);
    }
};

TALVO_TEST_GUILESS_MAIN(TestVoiceRecorder)
#include "tst_voicerecorder.moc"
