/*
 * Drives TranscriptionService through real child processes. In most tests the recogniser is this
 * same executable started with --fake-recognizer, and the converter is a shell script or the
 * installed ffmpeg. The fake worker saves the request it reads from standard input and answers on
 * standard output as its mode says; the script logs its arguments. The tests then judge by the
 * result, the saved request and the log which steps ran and with what. Before each test init()
 * empties the profile and writes a short 16 kHz sample. Tests that need real tools, the library or
 * a model skip or fail with a hint when these are absent.
 */
#include "platform/FileSystemException.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "transcription/RecognizerWorkerReply.h"
#include "transcription/SherpaOnnxLibrary.h"
#include "transcription/SpeechRecognizerException.h"
#include "transcription/TranscriptionException.h"
#include "transcription/TranscriptionService.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// --- The stand-in recogniser worker: this test executable started with --fake-recognizer -----------

// Reads the channel count, sample rate and bit depth of a canonical WAV header.
QString describeWave(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("unreadable");
    }
    // The last field wanted, the bit depth, takes bytes 34 and 35, so 36 bytes are enough, and a
    // shorter file is reported as no wave.
    const QByteArray header = file.read(36);
    if (header.size() < 36 || !header.startsWith("RIFF") || header.mid(12, 4) != "fmt ") {
        return QStringLiteral("not a wave");
    }
    QDataStream in(header);
    in.setByteOrder(QDataStream::LittleEndian);
    // The channel count follows 22 bytes: the RIFF tag, file size, WAVE tag, "fmt " tag and chunk
    // size at 4 bytes each, then 2 for the format code.
    in.skipRawData(22);
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    in >> channels >> rate;
    // Skips the byte rate (4 bytes) and the block size (2 bytes) that stand between the sample
    // rate and the bit depth.
    in.skipRawData(6);
    in >> bits;
    return QStringLiteral("rate=%1 channels=%2 bits=%3").arg(rate).arg(channels).arg(bits);
}

// The request is saved before the mode is looked at, so the saved file shows that the worker was
// started, whatever it answers. A mode that matches none of the branches gives an empty reply and
// exit code 1, as the starting values say.
int runFakeRecognizer(const QString &mode, const QString &requestCopy)
{
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    // Returns only at the end of input, so the service has to close the worker's standard input
    // after sending the request.
    const QByteArray requestBytes = input.readAll();
    QFile copy(requestCopy);
    if (copy.open(QIODevice::WriteOnly)) {
        copy.write(requestBytes);
    }
    const QJsonObject request = QJsonDocument::fromJson(requestBytes).object();
    QByteArray reply;
    int exitCode = 1;
    if (mode == QLatin1String("echo")) {
        // This line precedes the reply in the same stream, so the tests that use this mode pass
        // only if the service can pick the reply out of other output.
        std::fputs("library chatter before the reply\n", stdout);
        const LocalTranscriptionRequest parsed = LocalTranscriptionRequest::fromJson(request);
        // The text describes the wave file that the worker was given, and the engine label is
        // taken from the request. A test can thus tell from the result which file arrived and that
        // the model paths came along.
        reply = RecognizerWorkerReply::encodeResult(
            {describeWave(parsed.wavePath), parsed.modelPaths.engineLabel, QStringLiteral("ru")});
        exitCode = 0;
    } else if (mode == QLatin1String("decode-failed")) {
        reply = RecognizerWorkerReply::encodeFailure(
            std::make_exception_ptr(TranscriptionException(TranscriptionException::audioDecodeFailed)));
    } else if (mode == QLatin1String("rejected")) {
        reply = RecognizerWorkerReply::encodeFailure(std::make_exception_ptr(
            SpeechRecognizerException(QStringLiteral("The speech recogniser rejected the model files."))));
    } else if (mode == QLatin1String("crash")) {
        std::fputs("terminate called after throwing an instance of 'Ort::Exception'\n", stderr);
        // abort() does not promise to flush streams, and the test expects this message in the
        // failure text.
        std::fflush(stderr);
        std::abort();
    } else if (mode == QLatin1String("garbage")) {
        // Neither this text nor the exit code 3 is a valid outcome; the expected failure names the
        // code but does not quote the text.
        reply = "Segmentation hint: not a reply\n";
        exitCode = 3;
    }
    // Uses the same buffered stream as the chatter above, so the order of the two is kept. The
    // length is passed because the reply need not be free of zero bytes.
    std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
    return exitCode;
}

// --- Fixtures ---------------------------------------------------------------------------------------

void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    // Fixtures lie in folders that init() has removed or that were not there yet, so the parents
    // are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // Ends the whole run, since this helper is no test function and a missing fixture would
        // only make later checks misleading.
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(bytes);
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
}

// A 16-bit PCM WAV file: a tone when frequency is above zero, else silence.
void writeWave(const QString &path, int sampleRate, int channels, int frames, double frequency = 440)
{
    // The samples are built before the header, because the header holds their total size.
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < frames; ++i) {
        // The peak of 8000 is about a quarter of the 16-bit range, so nothing clips. All channels
        // of a frame get the same sample.
        const auto sample = qint16(frequency > 0 ? 8000 * std::sin(2 * M_PI * frequency * i / sampleRate) : 0);
        for (int c = 0; c < channels; ++c) {
            out << sample;
        }
    }
    QByteArray wave;
    QDataStream header(&wave, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    // This field counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for the
    // head of the data chunk make 36, plus the samples. With no frames the file is 44 bytes long.
    header << quint32(36 + data.size());
    header.writeRawData("WAVEfmt ", 8);
    // A format chunk of 16 bytes with format 1, plain PCM. For 44100 Hz and two channels the byte
    // rate is 44100 * 2 * 2 = 176400 and the block size 4.
    header << quint32(16) << quint16(1) << quint16(channels) << quint32(sampleRate)
           << quint32(sampleRate * channels * 2) << quint16(channels * 2) << quint16(16);
    header.writeRawData("data", 4);
    header << quint32(data.size());
    writeFile(path, wave + data);
}

// A converter stand-in: records its arguments and writes a 16 kHz mono WAV to its last argument.
QByteArray fakeConverter(const QString &argumentLog, const QString &waveToCopy)
{
    // The empty loop runs through the arguments and leaves the final one in $last. cp has a full
    // path because some tests point PATH at a folder without it. Both paths are put in by one
    // arg() call, so a percent sign in the first is not taken for a place marker.
    return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nfor last; do :; done\n/bin/cp '%2' \"$last\"\n")
        .arg(argumentLog, waveToCopy)
        .toUtf8();
}

QString realWorkerPath()
{
    // Relies on the layout of the build tree: the worker's folder is found from the one holding
    // this test.
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../src/app/") + TranscriptionService::recognizerWorkerName);
}

bool recognizerLibraryInstalled()
{
    for (const QString &path : SherpaOnnxLibrary::candidatePaths()) {
        // Only looks for a file at one of the places; whether it can be loaded shows when a test
        // uses it.
        if (QFileInfo(path).isFile()) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestTranscription : public QObject
{
    Q_OBJECT

private:
    TemporaryProfile _profile;

    QString dataRoot() const { return _profile.root(); }
    // Has to be the folder that the service itself looks in. The test without a model compares
    // this path with the one in the service's message.
    QString modelFolder() const { return dataRoot() + QStringLiteral("/transcription-models/zipformer-ru-small-int8"); }
    QString toolsFolder() const { return dataRoot() + QStringLiteral("/transcription-tools"); }
    QString requestCopy() const { return _profile.filePath(QStringLiteral("request.json")); }
    QString converterLog() const { return _profile.filePath(QStringLiteral("converter-arguments.txt")); }
    QString sample16k() const { return _profile.filePath(QStringLiteral("fixtures/converted.wav")); }

    TranscriptionService service(const QString &mode) const
    {
        // The child sees the flag, the mode and the path as arguments 1 to 3, which is how the
        // command registered at the end of the file reads them.
        return workerService(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--fake-recognizer"), mode, requestCopy()});
    }

    static TranscriptionService workerService(const QString &program, const QStringList &arguments)
    {
        // Only the recogniser's program and arguments are replaced, so the search for models and
        // for the converter works as by default.
        TranscriptionService::Dependencies dependencies = TranscriptionService::Dependencies::defaults();
        dependencies.recognizerProgram = program;
        dependencies.recognizerArguments = arguments;
        return TranscriptionService(dependencies);
    }

    void installModelFiles(const QByteArray &content = "model")
    {
        // The fake worker does not open these files, so any content will do for it. The real
        // worker does get to read them in realWorkerOutcomes(), which passes text that is no
        // model.
        for (const char *name :
             {"tokens.txt", "encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx", "bpe.model"}) {
            writeFile(modelFolder() + QLatin1Char('/') + QLatin1String(name), content);
        }
    }

    // Turns the outcome into one string that begins with the exception's class, so a data row can
    // state class and message together. The general handler stands last so that it cannot take the
    // two special ones, and a task that succeeds gives "no failure" instead of passing unseen.
    static QString failureOf(QCoro::Task<LocalTranscriptionResult> task)
    {
        try {
            TestAsync::run(std::move(task));
        } catch (const TranscriptionException &e) {
            return QStringLiteral("TranscriptionException ") + e.describe();
        } catch (const SpeechRecognizerException &e) {
            return QStringLiteral("SpeechRecognizerException ") + e.describe();
        } catch (const std::exception &e) {
            return QStringLiteral("other ") + QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }

private Q_SLOTS:
    void init()
    {
        // Models, tools and converted files of the previous test go away here, so a test that
        // installs no converter or model really has none in the profile.
        QDir(_profile.root()).removeRecursively();
        QVERIFY(QDir().mkpath(_profile.root()));
        // 1600 frames at 16 kHz are a tenth of a second. The fake converter copies this file as
        // its output, and the real one gets it as its source.
        writeWave(sample16k(), 16000, 1, 1600);
    }

    void withoutModelFailsBeforeAnyConversion()
    {
        // A working converter is installed so that the missing model is the only possible cause;
        // its log then shows whether it was called.
        writeFile(toolsFolder() + QStringLiteral("/ffmpeg"), fakeConverter(converterLog(), sample16k()), true);
        // voice.m4a is not created. The failure must still name the model, so the model is looked
        // for first.
        const QString failure = failureOf(
            service(QStringLiteral("echo")).transcribeMediaFile(_profile.filePath(QStringLiteral("voice.m4a"))));
        QCOMPARE(
            failure,
            QStringLiteral("TranscriptionException transcription_model_missing: Put ONNX ASR model files under %1.")
                .arg(modelFolder()));
        QVERIFY(!QFile::exists(converterLog()));
        QVERIFY(!QFile::exists(requestCopy()));
    }

    void waveFilesGoToTheRecognizerUnconverted()
    {
        installModelFiles();
        writeFile(toolsFolder() + QStringLiteral("/ffmpeg"), fakeConverter(converterLog(), sample16k()), true);
        // The upper-case ending checks that a wave file is recognised whatever the case of its
        // extension.
        const QString voice = _profile.filePath(QStringLiteral("VOICE-NOTE.WAV"));
        // A rate and channel count that conversion would change to 16000 and 1, so the result
        // shows that the original file was read.
        writeWave(voice, 44100, 2, 4410);

        const LocalTranscriptionResult result =
            TestAsync::run(service(QStringLiteral("echo")).transcribeMediaFile(voice));

        // The inner parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(result,
                 (LocalTranscriptionResult{QStringLiteral("rate=44100 channels=2 bits=16"),
                                           QStringLiteral("zipformer_ru/sherpa_onnx"), QStringLiteral("ru")}));
        QVERIFY(!QFile::exists(converterLog()));
        const LocalTranscriptionRequest request =
            LocalTranscriptionRequest::fromJson(QJsonDocument::fromJson(TestFiles::read(requestCopy())).object());
        QCOMPARE(request.wavePath, voice);
        QCOMPARE(request.language, QStringLiteral("ru"));
        // Must come before the fields are read through the pointer-like member; on failure the
        // test returns here.
        QVERIFY(request.modelPaths.transducer);
        QCOMPARE(request.modelPaths.transducer->encoder, modelFolder() + QStringLiteral("/encoder.int8.onnx"));
        QCOMPARE(request.modelPaths.transducer->bpeModel,
                 std::optional<QString>(modelFolder() + QStringLiteral("/bpe.model")));
    }

    void otherMediaIsConvertedByTheProfilesConverterFirst()
    {
        installModelFiles();
        writeFile(toolsFolder() + QStringLiteral("/ffmpeg"), fakeConverter(converterLog(), sample16k()), true);
        const QString voice = _profile.filePath(QStringLiteral("voice note.m4a"));
        writeFile(voice, "aac");

        TranscriptionService transcription = service(QStringLiteral("echo"));
        const LocalTranscriptionResult first = TestAsync::run(transcription.transcribeMediaFile(voice));
        // Has to be read before the second run, because the script overwrites its log each time.
        const QStringList firstArguments =
            QString::fromUtf8(TestFiles::read(converterLog())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const LocalTranscriptionResult second = TestAsync::run(transcription.transcribeMediaFile(voice));
        const QStringList secondArguments =
            QString::fromUtf8(TestFiles::read(converterLog())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        QCOMPARE(first.text, QStringLiteral("rate=16000 channels=1 bits=16"));
        // Fourteen fixed arguments and the output path, which is checked separately because its
        // number differs between runs.
        QCOMPARE(firstArguments.size(), 15);
        // The protocol and format lists come before -i, since ffmpeg applies options to the next
        // file named. The later ones ask for 16 kHz mono 16-bit samples without video.
        QCOMPARE(
            firstArguments.mid(0, 14),
            (QStringList{"-y", "-protocol_whitelist", "file", "-format_whitelist", "wav,ogg,mp3,aac,mov,matroska,flac",
                         "-i", voice, "-vn", "-ac", "1", "-ar", "16000", "-acodec", "pcm_s16le"}));
        const QString output = firstArguments.last();
        QCOMPARE(QFileInfo(output).absolutePath(), dataRoot() + QStringLiteral("/temp/transcription-audio"));
        QVERIFY(
            QFileInfo(output).fileName().contains(QRegularExpression(QStringLiteral("^transcription-\\d+\\.wav$"))));
        // Converted files stay; each conversion writes a file of its own.
        QVERIFY(secondArguments.last() != output);
        QVERIFY(QFile::exists(output) && QFile::exists(secondArguments.last()));
        // The worker overwrites the saved request too, so at this point it belongs to the second
        // run.
        QCOMPARE(
            LocalTranscriptionRequest::fromJson(QJsonDocument::fromJson(TestFiles::read(requestCopy())).object()).wavePath,
            secondArguments.last());
        Q_UNUSED(second);
    }

    void converterIsFoundOnTheSearchPathWhenTheProfileHasNone()
    {
        installModelFiles();
        QTemporaryDir bin;
        writeFile(bin.filePath(QStringLiteral("ffmpeg")), fakeConverter(converterLog(), sample16k()), true);
        // The search path now holds nothing but the fake converter, so an installed ffmpeg cannot
        // be used by mistake. The script still runs, as it needs only shell built-ins and full
        // paths.
        ScopedEnv path("PATH", bin.path().toUtf8());
        // clip.mp4 does not exist, and the fake converter does not read it; the service is
        // expected to leave that check to the converter.
        const LocalTranscriptionResult result = TestAsync::run(
            service(QStringLiteral("echo")).transcribeMediaFile(_profile.filePath(QStringLiteral("clip.mp4"))));
        QCOMPARE(result.text, QStringLiteral("rate=16000 channels=1 bits=16"));
        QVERIFY(QFile::exists(converterLog()));
    }

    void converterFailures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no converter anywhere
        QTest::addColumn<QString>("expected");
        // An expected text ending in ": " is only a beginning, and some detail has to follow it.
        // The others must match in full.
        QTest::newRow("no converter") << QByteArray()
                                      << QStringLiteral("TranscriptionException transcription_ffmpeg_missing: ");
        // The spaces around the script's message must be trimmed before it is added to the
        // failure.
        QTest::newRow("exit code 1") << QByteArray(
            "#!/bin/sh\necho '  Invalid data found when processing input  ' >&2\nexit 1\n")
                                     << QStringLiteral("TranscriptionException transcription_audio_extract_failed: "
                                                       "Invalid data found when processing input");
        // Exit code 0 is not enough: without an output file the conversion has failed, and with no
        // message nothing follows the code.
        QTest::newRow("no output, no message")
            << QByteArray("#!/bin/sh\nexit 0\n")
            << QStringLiteral("TranscriptionException transcription_audio_extract_failed");
        // A file that is there but cannot be run is reported like a converter that is absent.
        QTest::newRow("not executable") << QByteArray("not a program")
                                        << QStringLiteral("TranscriptionException transcription_ffmpeg_missing: ");
    }

    void converterFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        installModelFiles();
        QTemporaryDir emptyBin;
        // With an empty folder as the search path, a converter installed on the machine cannot
        // step in for the missing one.
        ScopedEnv path("PATH", emptyBin.path().toUtf8());
        if (!script.isEmpty()) {
            // The row whose script begins with "not" is written without the right to execute; the
            // real scripts get it.
            writeFile(toolsFolder() + QStringLiteral("/ffmpeg"), script, !script.startsWith("not"));
        }
        const QString failure = failureOf(
            service(QStringLiteral("echo")).transcribeMediaFile(_profile.filePath(QStringLiteral("voice.ogg"))));
        QVERIFY2(expected.endsWith(QLatin1String(": "))
                     ? failure.startsWith(expected) && failure.size() > expected.size()
                     : failure == expected,
                 qPrintable(failure));
        // The worker saves its request as soon as it runs, so no file means that it was not
        // started after the failed conversion.
        QVERIFY(!QFile::exists(requestCopy()));
        // A failed conversion leaves no file behind.
        QCOMPARE(QDir(dataRoot() + QStringLiteral("/temp/transcription-audio")).entryList(QDir::Files), QStringList());
    }

    void recognizerOutcomes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no samples") << "decode-failed"
                                    << QStringLiteral("TranscriptionException transcription_audio_decode_failed");
        QTest::newRow("model rejected")
            << "rejected"
            << QStringLiteral("SpeechRecognizerException The speech recogniser rejected the model files.");
        // What the worker wrote to standard error before it died is added behind the service's own
        // sentence, with the line break removed.
        QTest::newRow("worker crashed") << "crash"
                                        << QStringLiteral(
                                               "SpeechRecognizerException The speech recogniser stopped abnormally. "
                                               "terminate called after throwing an instance of 'Ort::Exception'");
        QTest::newRow("no reply")
            << "garbage"
            << QStringLiteral("SpeechRecognizerException The speech recogniser ended with exit code 3 and no result.");
    }

    void recognizerOutcomes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        installModelFiles();
        const QString voice = _profile.filePath(QStringLiteral("voice.wav"));
        // A wave file needs no conversion, so no converter is installed and the outcome depends on
        // the worker alone.
        writeWave(voice, 16000, 1, 1600);
        QCOMPARE(failureOf(service(mode).transcribeMediaFile(voice)), expected);
    }

    void missingWorkerMeansTheRecognizerIsUnavailable()
    {
        installModelFiles();
        // The sample is a wave file that exists, so starting the worker is the first step that can
        // fail.
        const QString failure = failureOf(
            workerService(_profile.filePath(QStringLiteral("no-such-worker")), {}).transcribeMediaFile(sample16k()));
        QVERIFY2(
            failure.startsWith(QLatin1String("SpeechRecognizerException Speech recogniser unavailable: cannot start")),
            qPrintable(failure));
    }

    void realConverterMakes16kMonoFromSpeech()
    {
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (espeak.isEmpty() || ffmpeg.isEmpty()) {
            QSKIP("espeak-ng and ffmpeg are needed (scripts/install-deps.sh installs both)");
        }
        installModelFiles();
        const QString speech = _profile.filePath(QStringLiteral("speech.wav"));
        const QString voice = _profile.filePath(QStringLiteral("voice-note.m4a"));
        QCOMPARE(QProcess::execute(espeak,
                                   {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), speech,
                                    QStringLiteral("привет, это голосовое сообщение")}),
                 0);
        // Made stereo at 44.1 kHz on purpose: both the rate and the channel count have to be
        // changed for the check below to pass.
        QCOMPARE(QProcess::execute(ffmpeg,
                                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                    QStringLiteral("-i"), speech, QStringLiteral("-ac"), QStringLiteral("2"),
                                    QStringLiteral("-ar"), QStringLiteral("44100"), voice}),
                 0);

        const LocalTranscriptionResult result =
            TestAsync::run(service(QStringLiteral("echo")).transcribeMediaFile(voice));
        QCOMPARE(result.text, QStringLiteral("rate=16000 channels=1 bits=16"));
    }

    // Each container that voice and video notes come in, made by the real converter from a tone.
    void realConverterReadsVoiceAndVideoNoteFormats_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("encoding"); // converter arguments that make the file from the tone
        // The codec is named where the row is about that codec, so the outcome does not hang on
        // the default ffmpeg picks for the extension.
        QTest::newRow("ogg opus") << "voice.ogg" << QStringList{"-c:a", "libopus"};
        QTest::newRow("opus") << "voice.opus" << QStringList{};
        QTest::newRow("oga vorbis") << "voice.oga" << QStringList{"-c:a", "libvorbis"};
        QTest::newRow("mp3") << "voice.mp3" << QStringList{};
        QTest::newRow("m4a") << "voice-note.m4a" << QStringList{};
        QTest::newRow("aac") << "voice.aac" << QStringList{};
        QTest::newRow("flac") << "voice.flac" << QStringList{};
        // Adds a generated picture as a second input, so the file has a video stream beside the
        // sound. The picture lasts one second and the tone a tenth; -shortest ends the file with
        // the tone.
        QTest::newRow("mp4 video") << "video.mp4"
                                   << QStringList{"-f", "lavfi", "-i", "color=size=64x64:duration=1", "-shortest"};
        QTest::newRow("mov video") << "video.mov"
                                   << QStringList{"-f", "lavfi", "-i", "color=size=64x64:duration=1", "-shortest"};
        QTest::newRow("webm video") << "video.webm"
                                    << QStringList{"-f", "lavfi", "-i", "color=size=64x64:duration=1", "-shortest"};
        QTest::newRow("mkv video") << "video.mkv"
                                   << QStringList{"-f", "lavfi", "-i", "color=size=64x64:duration=1", "-shortest"};
    }

    void realConverterReadsVoiceAndVideoNoteFormats()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, encoding);
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed (scripts/install-deps.sh installs it)");
        const QString input = _profile.filePath(fileName);
        // The row's arguments have to stand between the tone and the output: ffmpeg applies a
        // codec to the file named next, and an extra input must come before the output.
        QCOMPARE(QProcess::execute(ffmpeg,
                                   QStringList{"-loglevel", "error", "-y", "-i", sample16k()} + encoding
                                       + QStringList{input}),
                 0);
        installModelFiles();
        const LocalTranscriptionResult result =
            TestAsync::run(service(QStringLiteral("echo")).transcribeMediaFile(input));
        QCOMPARE(result.text, QStringLiteral("rate=16000 channels=1 bits=16"));
    }

    // A peer chooses the file's bytes and its name: nothing in it may make the converter read
    // another file, reach the network or use a container that no voice or video note comes in.
    void realConverterRefusesOtherFormatsAndReferences_data()
    {
        QTest::addColumn<QByteArray>("content"); // TONE and SERVER are replaced; empty: the tone as Sun audio
        // The sound itself is fine here; only its container is not among those allowed.
        QTest::newRow("audio in another container") << QByteArray();
        QTest::newRow("playlist of a local file")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\nTONE\n#EXT-X-ENDLIST\n");
        QTest::newRow("playlist of an address")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\nhttp://SERVER/tone.mp3\n#EXT-X-ENDLIST\n");
        QTest::newRow("concat list of a local file") << QByteArray("ffconcat version 1.0\nfile 'TONE'\n");
        QTest::newRow("concat list of an address")
            << QByteArray("ffconcat version 1.0\nfile 'http://SERVER/tone.mp3'\n");
    }

    void realConverterRefusesOtherFormatsAndReferences()
    {
        QFETCH(QByteArray, content);
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed (scripts/install-deps.sh installs it)");
        // A real listener makes a request by the converter observable. The system picks a free
        // port, which is put into the rows that name an address.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The referenced tone sits beside the note, under a name that ffmpeg's own checks let through.
        QCOMPARE(
            QProcess::execute(ffmpeg, {"-loglevel", "error", "-y", "-i", sample16k(), _profile.filePath("tone.mp3")}),
            0);
        const QString voice = _profile.filePath(QStringLiteral("voice.m4a"));
        // Sun audio is forced with -f because the name ends in m4a. The same name is used for the
        // playlists, so the extension says nothing about what is inside.
        if (content.isEmpty()) {
            QCOMPARE(QProcess::execute(ffmpeg, {"-loglevel", "error", "-y", "-i", sample16k(), "-f", "au", voice}), 0);
        } else {
            // The search is case-sensitive, so "tone.mp3" inside the addresses is left alone and
            // only the upper-case words are filled in.
            content.replace("TONE", "tone.mp3")
                .replace("SERVER", "127.0.0.1:" + QByteArray::number(server.serverPort()));
            writeFile(voice, content);
        }
        installModelFiles();
        const QString failure = failureOf(service(QStringLiteral("echo")).transcribeMediaFile(voice));
        // Only the beginning is compared, as ffmpeg's own message may follow and differs between
        // rows.
        QVERIFY2(failure.startsWith(QLatin1String("TranscriptionException transcription_audio_extract_failed")),
                 qPrintable(failure));
        QVERIFY(!QFile::exists(requestCopy()));
        QVERIFY(!server.waitForNewConnection(0));
    }

    void realLibraryHasTheExpectedVersion()
    {
        if (!recognizerLibraryInstalled()) {
            QSKIP("sherpa-onnx library not installed (scripts/install-deps.sh installs it)");
        }
        const SherpaOnnxLibrary library = SherpaOnnxLibrary::load();
        // The exact version is pinned, so installing another one means changing this line too.
        QCOMPARE(library.version(), QStringLiteral("1.13.4"));
        QVERIFY(library.createOfflineRecognizer && library.readWave && library.destroyOfflineRecognizerResult);
    }

    void realWorkerOutcomes_data()
    {
        QTest::addColumn<QByteArray>("wave"); // "tone" or "header only"
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QString>("expected");
        // The model files are no models in this row either, yet the audio failure is expected: the
        // worker has to read the wave before it loads the model.
        QTest::newRow("header-only WAV") << QByteArray("header only") << QByteArray()
                                         << QStringLiteral("TranscriptionException transcription_audio_decode_failed");
        // Only the class is fixed here; the text behind it is left open.
        QTest::newRow("corrupt model") << QByteArray("tone") << QByteArray()
                                       << QStringLiteral("SpeechRecognizerException ");
        QTest::newRow("library missing")
            << QByteArray("tone") << QByteArray("/nonexistent/libsherpa-onnx-c-api.so")
            << QStringLiteral(
                   "SpeechRecognizerException Speech recogniser unavailable: libsherpa-onnx-c-api.so not found");
    }

    void realWorkerOutcomes()
    {
        QFETCH(QByteArray, wave);
        QFETCH(QByteArray, library);
        QFETCH(QString, expected);
        // A worker that was not built fails the test, while a missing library further down only
        // skips it.
        if (!QFileInfo(realWorkerPath()).isExecutable()) {
            QFAIL(qPrintable(QStringLiteral("recogniser worker not built at %1").arg(realWorkerPath())));
        }
        // The row with the library missing names a path of its own and needs no installed library,
        // so it runs everywhere.
        if (library.isEmpty() && !recognizerLibraryInstalled()) {
            QSKIP("sherpa-onnx library not installed (scripts/install-deps.sh installs it)");
        }
        // Set only in the row that names a library, and declared out here so that it lasts until
        // the worker has run.
        std::optional<ScopedEnv> override;
        if (!library.isEmpty()) {
            override.emplace("TALVO_SHERPA_ONNX_LIBRARY", library);
        }
        installModelFiles("not an onnx model");
        const QString voice = _profile.filePath(QStringLiteral("voice.wav"));
        // 16000 frames are one second of tone; 0 frames leave a header with an empty data chunk.
        writeWave(voice, 16000, 1, wave == "tone" ? 16000 : 0);

        const QString failure = failureOf(workerService(realWorkerPath(), {}).transcribeMediaFile(voice));
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
    }

    void realModelTranscribesSpeechAndSilence()
    {
        const QString modelDir = qEnvironmentVariable("TALVO_TEST_SPEECH_MODEL_DIR");
        if (modelDir.isEmpty()) {
            QSKIP("set TALVO_TEST_SPEECH_MODEL_DIR to a zipformer-ru model folder to run the real-model test");
        }
        if (!recognizerLibraryInstalled() || !QFileInfo(realWorkerPath()).isExecutable()) {
            QSKIP("sherpa-onnx library or recogniser worker missing");
        }
        // The parent of the model folder has to exist before the link can be made, and the folder
        // itself must not. init() has left both absent.
        QVERIFY(QDir().mkpath(QFileInfo(modelFolder()).absolutePath()));
        // The target is made absolute because a relative one would be resolved from the folder
        // holding the link, not from the working directory.
        QVERIFY(QFile::link(QFileInfo(modelDir).absoluteFilePath(), modelFolder()));
        TranscriptionService transcription = workerService(realWorkerPath(), {});
        QVERIFY(TestAsync::run(transcription.getDefaultModelStatus()).installed);

        const QString silence = _profile.filePath(QStringLiteral("silence.wav"));
        // A frequency of 0 writes zeros: two seconds of silence at 16 kHz.
        writeWave(silence, 16000, 1, 32000, 0);
        // Silence is a success with an empty text, not a failure, and still names the engine and
        // language.
        QCOMPARE(
            TestAsync::run(transcription.transcribeMediaFile(silence)),
            (LocalTranscriptionResult{QString(), QStringLiteral("zipformer_ru/sherpa_onnx"), QStringLiteral("ru")}));

        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        if (espeak.isEmpty()) {
            // The silence part has already been checked by now, though the test is listed as
            // skipped.
            QSKIP("espeak-ng missing: speech part skipped");
        }
        const QString speech = _profile.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(QProcess::execute(espeak,
                                   {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), speech,
                                    QStringLiteral("привет мир")}),
                 0);
        const LocalTranscriptionResult result = TestAsync::run(transcription.transcribeMediaFile(speech));
        // The words are printed but not compared, because they depend on the model; the check asks
        // only for some text.
        qInfo().noquote() << "recognised:" << result.text;
        QVERIFY(!result.text.isEmpty());
        QCOMPARE(result.engine, QStringLiteral("zipformer_ru/sherpa_onnx"));
    }
};

TALVO_TEST_GUILESS_MAIN(TestTranscription)

namespace {

// The executable started as `--fake-recognizer <mode> <request>` is the stand-in worker.
const bool fakeRecognizerRegistered = TestRegistry::addCommand("--fake-recognizer", [](int argc, char **argv) {
    // Four arguments are the program, the flag, the mode and the path. With fewer the exit code is
    // 2, which runFakeRecognizer() does not return, so a wrong call can be told from its outcomes.
    return argc >= 4 ? runFakeRecognizer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) : 2;
});

} // namespace

#include "tst_transcription.moc"
