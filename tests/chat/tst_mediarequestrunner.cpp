/*
 * Runs a media transfer that fails on cue and checks how often it was tried, how often the device
 * connected again and which error came out at the end. A data row gives the list of failures; the
 * transfer handed to the runner uses up one per call and succeeds once the list is empty. The list
 * and the call counter are shared between test and transfer, so the test can read the count after
 * the runner has finished.
 */
#include "chat/ChatCore.h"
#include "media/MediaTransferException.h"
#include "net/SocketException.h"
#include "support/ChatTestWorld.h"
#include "support/PendingTask.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

// The two numeric kinds become transfer exceptions with that status code; other text becomes the
// message of a socket exception, so a row can name a connection failure by its wording.
std::exception_ptr failure(const QString &kind)
{
    if (kind == QLatin1String("401")) {
        return std::make_exception_ptr(MediaTransferException(QStringLiteral("unauthorized"), 401));
    }
    if (kind == QLatin1String("500")) {
        return std::make_exception_ptr(MediaTransferException(QStringLiteral("media_request_failed"), 500));
    }
    return std::make_exception_ptr(SocketException(kind));
}

QCoro::Task<QString> attempt(std::shared_ptr<QStringList> failures, std::shared_ptr<int> attempts,
                             std::optional<QString> mediaBaseUrl)
{
    // Counted before the failure is thrown, so a failed call counts too: "401, then fine" ends at
    // 2.
    ++*attempts;
    if (!failures->isEmpty()) {
        // Thrown inside a coroutine, the exception ends up in the returned task and reaches the
        // runner when it awaits.
        std::rethrow_exception(failure(failures->takeFirst()));
    }
    co_return mediaBaseUrl.value_or(QStringLiteral("default"));
}

} // namespace

// Media transfers run beside the queue and get one more try after a reconnect when the access
// token or the connection failed them.
class TestMediaRequestRunner : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChatTestWorld> _world;
    std::unique_ptr<ChatTestDevice> _device;

private Q_SLOTS:
    void init()
    {
        _world = std::make_unique<ChatTestWorld>();
        _device = _world->newChatDevice();
        _device->attachOnly();
    }

    void cleanup()
    {
        // The device goes first because it was made by the world.
        _device.reset();
        _world.reset();
    }

    void retriesAfterAReconnect_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("reconnects");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("401, then fine") << QStringList{"401"} << 2 << 1 << "";
        QTest::newRow("401 twice") << QStringList{"401", "401"} << 2 << 1 << "unauthorized";
        QTest::newRow("reset mid-download") << QStringList{"Connection reset by peer"} << 2 << 1 << "";
        QTest::newRow("broken pipe") << QStringList{"Broken pipe"} << 2 << 1 << "";
        QTest::newRow("closed early") << QStringList{"Connection closed before the download was complete"} << 2 << 1
                                      << "";
        QTest::newRow("refused") << QStringList{"Connection refused"} << 1 << 0 << "Connection refused";
        QTest::newRow("server error") << QStringList{"500"} << 1 << 0 << "media_request_failed";
    }

    void retriesAfterAReconnect()
    {
        QFETCH(QStringList, failures);
        QFETCH(int, attempts);
        QFETCH(int, reconnects);
        QFETCH(QString, error);
        // Held by shared pointer because the transfer can be called twice and both calls must see
        // the same list and counter.
        const auto remaining = std::make_shared<QStringList>(failures);
        const auto made = std::make_shared<int>(0);
        const MediaRequestRunner::Transfer<QString> transfer = [remaining, made](AccountSession,
                                                                                 std::optional<QString> mediaBaseUrl) {
            return attempt(remaining, made, std::move(mediaBaseUrl));
        };
        auto result = PendingTask<QString>(_device->chat().core().media->run(transfer));
        QTRY_VERIFY(result.isDone());
        QCOMPARE(*made, attempts);
        QCOMPARE(_device->connects, reconnects);
        QCOMPARE(result.errorText(), error);
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRequestRunner)
#include "tst_mediarequestrunner.moc"
