/*
 * Runs transcription jobs against a test server and a recogniser that is this same executable
 * started a second time. The test process hands a message to the jobs, which fetch its media,
 * start the worker and store a transcript row under the message id; the worker process takes one
 * JSON request on stdin and writes one encoded reply to stdout. Each test builds a new world,
 * device, recogniser and jobs in that order, since each step uses the earlier ones. Tests then
 * compare the stored row with the error text of the task.
 */
#include "chat/ChatCore.h"
#include "chat/TranscriptionJobs.h"
#include "media/MediaService.h"
#include "server/MediaEndpoint.h"
#include "support/ChatAnnouncements.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "transcription/LocalTranscriptionRequest.h"
#include "transcription/RecognizerWorkerReply.h"
#include "transcription/TranscriptionException.h"
#include "transcription/TranscriptionService.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <cstdio>

using devserver::MediaEndpoint;

namespace {

// The stand-in recogniser worker: this executable started as `--fake-chat-recognizer`. It answers
// with the name of the file it was given, so that tests see which file went to recognition.
int runFakeRecognizer()
{
    QFile input;
    // The request has no length or end mark here: readAll() returns once the parent closes its end
    // of the pipe.
    input.open(stdin, QIODevice::ReadOnly);
    const LocalTranscriptionRequest request =
        LocalTranscriptionRequest::fromJson(QJsonDocument::fromJson(input.readAll()).object());
    // The file name goes in the text field, so a transcript of "voice-note.wav" proves which file
    // was passed on.
    const QByteArray reply = RecognizerWorkerReply::encodeResult(
        {QFileInfo(request.wavePath).fileName(), request.modelPaths.engineLabel, QStringLiteral("ru")});
    std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
    return 0;
}

// The variable exists for its initialiser, which registers the command during static
// initialisation, ahead of the lookup at start-up.
const bool fakeRecognizerRegistered =
    TestRegistry::addCommand("--fake-chat-recognizer", [](int, char **) { return runFakeRecognizer(); });

// Half a second of 16 kHz mono silence as a WAV file.
QByteArray silence()
{
    QByteArray data(16000, '\0');
    QByteArray wave;
    QDataStream header(&wave, QIODevice::WriteOnly);
    // RIFF numbers are little-endian, while QDataStream writes big-endian by default. The tags go
    // through writeRawData because it adds no length prefix.
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36, so 16000 data
    // bytes give 16036.
    header << quint32(36 + data.size());
    header.writeRawData("WAVEfmt ", 8);
    // A 16-byte PCM format block: one channel, 16000 samples a second, 32000 bytes a second, 2
    // bytes a sample, 16 bits. At that rate 16000 bytes last half a second.
    header << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2) << quint16(16);
    header.writeRawData("data", 4);
    header << quint32(data.size());
    return wave + data;
}

// The fixed ids matter elsewhere: transcripts are read back by message 501, and announcements are
// expected for conversation 77.
LocalMessage transcribedMessage(int contentType, std::optional<QString> mediaRef)
{
    LocalMessage::Fields fields;
    fields.messageId = 501;
    fields.conversationId = 77;
    fields.contentType = contentType;
    fields.mediaRef = std::move(mediaRef);
    return LocalMessage(std::move(fields));
}

} // namespace

// Voice notes and videos transcribed on the device, with the fake recogniser worker.
class TestTranscriptionJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;
    std::unique_ptr<TranscriptionService> _recognizer;
    // Shared, because the disposal test also stores it in the chat core. Its getter holds a raw
    // pointer to _recognizer, which must therefore outlive it.
    std::shared_ptr<TranscriptionJobs> _jobs;

    void _installModel()
    {
        // The folder lies under the profile of this test's world, so a model installed by one test
        // is not there for the next. Placeholder contents are enough, as the fake worker never
        // opens these files.
        const QString folder = _world->profile.root() + QStringLiteral("/transcription-models/zipformer-ru-small-int8");
        QVERIFY(QDir().mkpath(folder));
        for (const char *name :
             {"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx", "bpe.model"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
    }

    std::optional<LocalMessageTranscript> _transcript()
    {
        return TestAsync::run(_jobs->getMessageTranscript(501));
    }

    // As stored, read past the chat service (which refuses reads once disposed).
    std::optional<LocalMessageTranscript> _storedTranscript()
    {
        return TestAsync::run(_device->store().getMessageTranscript(501));
    }

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->network.startedChatDevice(_world->network.createAccount(QStringLiteral("Desk")));
        TranscriptionService::Dependencies dependencies = TranscriptionService::Dependencies::defaults();
        dependencies.recognizerProgram = QCoreApplication::applicationFilePath();
        dependencies.recognizerArguments = {QStringLiteral("--fake-chat-recognizer")};
        _recognizer = std::make_unique<TranscriptionService>(dependencies);
        ChatCore &core = _device->chat().core();
        TranscriptionService *recognizer = _recognizer.get();
        _jobs = std::make_shared<TranscriptionJobs>(core.context, core.mediaAccess,
                                                    [recognizer]() -> TranscriptionService & { return *recognizer; });
    }

    void cleanup()
    {
        // The jobs go before the recogniser they point to. The device goes before it too, because
        // its core may still hold a reference to the same jobs.
        _jobs.reset();
        _device.reset();
        _recognizer.reset();
        _world.reset();
    }

    void onlyVoiceNotesAndVideosWithMedia_data()
    {
        QTest::addColumn<int>("contentType");
        QTest::addColumn<bool>("withMedia");
        QTest::newRow("text") << 0 << false;
        QTest::newRow("image") << 1 << true;
        QTest::newRow("file") << 3 << true;
        // The type alone would be accepted here; the missing media reference is what gets it
        // refused, with the same error code as a wrong type.
        QTest::newRow("voice note without media") << 4 << false;
    }

    void onlyVoiceNotesAndVideosWithMedia()
    {
        QFETCH(int, contentType);
        QFETCH(bool, withMedia);
        auto job = PendingTask<>(
            _jobs->transcribeMessageMedia(transcribedMessage(contentType, withMedia ? std::optional(QStringLiteral("m")) : std::nullopt)));
        QTRY_VERIFY(job.isDone());
        QCOMPARE(job.errorText(), QStringLiteral("transcription_media_unsupported"));
        // A refused message leaves no row at all, not even one with an error.
        QVERIFY(!_transcript());
    }

    // Without a model the row ends in an error; with one, a later run replaces it by the text.
    void aVoiceNoteIsTranscribed()
    {
        const QString mediaRef = _world->network.server().media().addMedia(silence(), "audio/wav");
        ChatAnnouncements heard(_device->chat());
        auto failed = PendingTask<>(_jobs->transcribeMessageMedia(transcribedMessage(4, mediaRef)));
        QTRY_VERIFY(failed.isDone());
        // Only the start is compared, as the task's error may carry details after the code; the
        // row below must hold the bare code.
        QVERIFY(failed.errorText().startsWith(QStringLiteral("transcription_model_missing")));
        QCOMPARE(_transcript()->status(), QStringLiteral("error"));
        QCOMPARE(_transcript()->error(), std::optional<QString>(QStringLiteral("transcription_model_missing")));
        // The list is compared whole, so the failed run must announce its conversation exactly
        // twice.
        QCOMPARE(heard.messages, (QList<qint64>{77, 77}));

        _installModel();
        // Same message and same jobs object: the model is found although it was installed after
        // the first run, and the old error is cleared from the row.
        TestAsync::run(_jobs->transcribeMessageMedia(transcribedMessage(4, mediaRef)));
        const std::optional<LocalMessageTranscript> ready = _transcript();
        QVERIFY(ready->isReady());
        QCOMPARE(ready->text(), std::optional<QString>(QStringLiteral("voice-note.wav")));
        QCOMPARE(ready->error(), std::nullopt);
    }

    // A service disposed while a transcription runs leaves no transcript that claims to be running
    // with nothing left to finish it; the run's late end changes nothing.
    void aTranscriptionCutShortByDisposalEndsInAnError()
    {
        _installModel();
        MediaEndpoint &media = _world->network.server().media();
        const QString mediaRef = media.addMedia(silence(), "audio/wav");
        media.setDownloadCutOff(MediaEndpoint::CutOff{100, false});
        // Disposing the chat has to reach the running job, so the core is given the jobs object
        // this test started it on.
        _device->chat().core().transcription = _jobs;
        auto job = PendingTask<>(_jobs->transcribeMessageMedia(transcribedMessage(4, mediaRef)));
        // Waiting for the stall pins the job in mid-download, so the row is certain to be
        // "running" when disposal begins.
        QTRY_COMPARE(media.stalledDownloads(), 1);
        QCOMPARE(_storedTranscript()->status(), QStringLiteral("running"));

        TestAsync::run(_device->chat().dispose());
        QCOMPARE(_storedTranscript()->status(), QStringLiteral("error"));
        QCOMPARE(_storedTranscript()->error(), std::optional<QString>(QStringLiteral("transcription_failed")));

        // Moving the fake clock by the idle timeout ends the stalled download without real
        // waiting. The job then finishes after disposal, and the row must keep its error.
        _world->fake.clock.advance(MediaService::idleTimeout);
        QTRY_VERIFY(job.isDone());
        QCOMPARE(_storedTranscript()->status(), QStringLiteral("error"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestTranscriptionJobs)
#include "tst_transcriptionjobs.moc"
