/*
 * Runs a bare method channel, then the clipboard and remote host services over a recording host,
 * and checks how each kind of host answer reaches the caller. A test scripts the host first,
 * builds a service over its channel, runs each call to its end with TestAsync::run, then looks at
 * the result or the recorded calls. A failing or missing host ends in a neutral value, while an
 * answer of the wrong kind is thrown. Each test makes its own channel or host, so no answer or
 * recorded call carries over.
 */
#include "platform/FormatException.h"
#include "remote/DesktopClipboardService.h"
#include "remote/DesktopRemoteHostService.h"
#include "remote/HostMethodChannel.h"
#include "support/RecordingHostChannel.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

// The host code's call channels and the two services over them: a missing channel and a failing
// host give the neutral results; what the host answers is read as the channel's contract says.

class TestHostChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One channel goes through three states: no handler, a handler that fails, and a handler that
    // knows a single method. The first state and an unknown method in the last give the same
    // exception.
    void tellsAMissingChannelFromAHostFailure()
    {
        HostMethodChannel channel(QStringLiteral("talvo.test/methods"));
        QVERIFY_THROWS_EXCEPTION(HostChannelMissingException, TestAsync::run(channel.invoke(QStringLiteral("any"))));
        channel.setHandler([](const QString &, const QVariant &) -> QVariant {
            throw HostMethodException(QStringLiteral("host code failed"));
        });
        QVERIFY_THROWS_EXCEPTION(HostMethodException, TestAsync::run(channel.invoke(QStringLiteral("any"))));
        channel.setHandler([](const QString &method, const QVariant &argument) -> QVariant {
            if (method == QLatin1String("echo")) {
                return argument;
            }
            // Leaves by throwing, so the lambda needs no return here; the last check sees it as
            // HostChannelMissingException.
            HostMethodChannel::notImplemented(QStringLiteral("talvo.test/methods"), method);
        });
        QCOMPARE(TestAsync::run(channel.invoke(QStringLiteral("echo"), 5)), QVariant(5));
        QVERIFY_THROWS_EXCEPTION(HostChannelMissingException, TestAsync::run(channel.invoke(QStringLiteral("other"))));
    }

    void neutralResultsWithoutHostCode_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing channel") << true;
        QTest::newRow("host failure") << false;
    }

    void neutralResultsWithoutHostCode()
    {
        QFETCH(bool, missing);
        RecordingHostChannel host;
        if (missing) {
            host.goMissing();
        } else {
            host.failWith(QStringLiteral("clipboard busy"));
        }
        DesktopClipboardService clipboard(host.channel());
        QCOMPARE(TestAsync::run(clipboard.getClipboardFilePaths()), QStringList());
        QCOMPARE(TestAsync::run(clipboard.getClipboardImagePng()), std::nullopt);
        // The path list and the image bytes are not empty, because empty ones give false without
        // reaching the host and would not test its failure.
        QCOMPARE(TestAsync::run(clipboard.setClipboardFilePaths({QStringLiteral("/home/a.txt")})), false);
        QCOMPARE(TestAsync::run(clipboard.setClipboardImagePng(QByteArray("png"))), false);
        DesktopRemoteHostService remote(host.channel());
        TestAsync::run(remote.setCompanionInputEnabled(false));
        // A failing host has still recorded the five calls above, four for the clipboard and one
        // for the input setting; a missing channel has recorded none.
        QCOMPARE(host.calls().size(), missing ? 0 : 5);
    }

    void readsTheHostsAnswers()
    {
        RecordingHostChannel host;
        // Entries that are not strings are skipped, not converted: 7, the null and true go, and /a
        // and /b stay in their order.
        host.answer(QStringLiteral("getClipboardFilePaths"),
                    QVariantList{QStringLiteral("/a"), 7, QVariant(), QStringLiteral("/b"), true});
        host.answer(QStringLiteral("getClipboardImagePng"), QByteArray("\x89PNG"));
        host.answer(QStringLiteral("setClipboardFilePaths"), true);
        DesktopClipboardService clipboard(host.channel());
        QCOMPARE(TestAsync::run(clipboard.getClipboardFilePaths()),
                 (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
        QCOMPARE(TestAsync::run(clipboard.getClipboardImagePng()), std::optional(QByteArray("\x89PNG")));
        QCOMPARE(TestAsync::run(clipboard.setClipboardFilePaths({QStringLiteral("/a")})), true);
        // No answer counts as not set.
        QCOMPARE(TestAsync::run(clipboard.setClipboardImagePng(QByteArray("png"))), false);
        // A second answer for the same method replaces the first. Empty bytes count as no image,
        // not as an image of length 0.
        host.answer(QStringLiteral("getClipboardImagePng"), QByteArray());
        QCOMPARE(TestAsync::run(clipboard.getClipboardImagePng()), std::nullopt);
    }

    void emptyArgumentsDoNotCallTheHost()
    {
        RecordingHostChannel host;
        DesktopClipboardService clipboard(host.channel());
        QCOMPARE(TestAsync::run(clipboard.setClipboardFilePaths({})), false);
        QCOMPARE(TestAsync::run(clipboard.setClipboardImagePng(QByteArray())), false);
        // A host without an answer also gives false, so only the empty call list shows that the
        // service stopped before calling.
        QVERIFY(host.calls().isEmpty());
    }

    void anAnswerOfTheWrongKindIsTheCallersFailure()
    {
        RecordingHostChannel host;
        // A lone string is not taken as a list of one path.
        host.answer(QStringLiteral("getClipboardFilePaths"), QStringLiteral("/a"));
        host.answer(QStringLiteral("getClipboardImagePng"), 42);
        // QVariant would convert this text to true, and the 42 above to bytes, so the checks hold
        // only if the service looks at the kind before it reads the value.
        host.answer(QStringLiteral("setClipboardImagePng"), QStringLiteral("yes"));
        DesktopClipboardService clipboard(host.channel());
        QVERIFY_THROWS_EXCEPTION(FormatException, TestAsync::run(clipboard.getClipboardFilePaths()));
        QVERIFY_THROWS_EXCEPTION(FormatException, TestAsync::run(clipboard.getClipboardImagePng()));
        QVERIFY_THROWS_EXCEPTION(FormatException, TestAsync::run(clipboard.setClipboardImagePng(QByteArray("png"))));
    }

    void companionInputCallsTheHost()
    {
        RecordingHostChannel host;
        DesktopRemoteHostService remote(host.channel());
        TestAsync::run(remote.setCompanionInputEnabled(false));
        // Exactly one call is expected, its argument a map and not a bare bool.
        QCOMPARE(host.argumentsOf(QStringLiteral("configureHostCompanionInput")),
                 (QList<QVariantMap>{{{QStringLiteral("enabled"), false}}}));
    }
};

TALVO_TEST_GUILESS_MAIN(TestHostChannels)
#include "tst_hostchannels.moc"
