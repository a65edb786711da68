/*
 * Runs the shared update status store against a local TLS endpoint under a fake clock, to pin down
 * when a refresh reads the release feed and what it leaves in the store. Before each test, init()
 * publishes a 0.2.0 release and hands the store a service aimed at that endpoint. The tests then
 * move the clock by hand, run refreshes to completion and compare the store's current state with
 * the number of feed requests the endpoint recorded.
 */
#include "server/MediaEndpoint.h"
#include "server/ReleaseFeed.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"
#include "update/AppUpdateStatusStore.h"

#include <QTest>

using namespace std::chrono_literals;
using devserver::MediaEndpoint;
using devserver::ReleaseFeed;

class TestAppUpdateStatus : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScopedFakeClock> _fake;
    std::unique_ptr<MediaEndpoint> _media;
    QString _base;

    // The count is cumulative within a test and starts from zero, since init() builds a new
    // endpoint each time.
    int _feedReads() const
    {
        return int(std::count_if(_media->requests().begin(), _media->requests().end(),
                                 [](const MediaEndpoint::RecordedRequest &r) { return r.path.endsWith(QStringLiteral("release.json")); }));
    }
    static AppUpdateStatusStore &_store() { return AppUpdateStatusStore::instance(); }

private Q_SLOTS:
    void init()
    {
        _fake = std::make_unique<ScopedFakeClock>();
        _media = std::make_unique<MediaEndpoint>([](const QString &) { return false; });
        QVERIFY(_media->listenTls() != 0);
        const QByteArray installer("installer");
        _base = ReleaseFeed::publish(*_media, ReleaseFeed::feed(QStringLiteral("0.2.0"), 105, QStringLiteral("s.exe"), installer),
                                     QStringLiteral("s.exe"), installer);
        // The store is a singleton, so state left by an earlier test would otherwise carry over.
        _store().resetForTesting();
        _store().setService(std::make_shared<const AppUpdateService>(TestTls::clientConfiguration(), _base));
    }
    void cleanup()
    {
        // Reset while the endpoint and the fake clock still exist, as the store outlives both.
        _store().resetForTesting();
        _media.reset();
        _fake.reset();
    }

    void uncheckedRefreshesWaitHalfAnHour()
    {
        TestAsync::run(_store().refresh());
        QCOMPARE(_feedReads(), 1);
        QVERIFY(_store().current().newerAvailable());
        QCOMPARE(_store().current().lastCheckedAt, _fake->clock.now());
        // At 29:59 the count stays at 1; one more second makes exactly 30:00 and the feed is read,
        // so the limit is inclusive.
        _fake->clock.advance(29min + 59s);
        TestAsync::run(_store().refresh());
        QCOMPARE(_feedReads(), 1);
        _fake->clock.advance(1s);
        TestAsync::run(_store().refresh());
        QCOMPARE(_feedReads(), 2);
        // Forced, at once.
        TestAsync::run(_store().refresh(true));
        QCOMPARE(_feedReads(), 3);
    }

    void aRefreshDuringACheckDoesNothing()
    {
        // Started but not awaited: the flag is already set when refresh() returns, so even the
        // forced call below adds no read.
        auto first = _store().refresh();
        QVERIFY(_store().current().isChecking);
        TestAsync::run(_store().refresh(true));
        TestAsync::run(std::move(first));
        QCOMPARE(_feedReads(), 1);
        QVERIFY(!_store().current().isChecking);
    }

    void aFailedCheckKeepsTheResult()
    {
        TestAsync::run(_store().refresh());
        const auto result = _store().current().result;
        // Without this, the later comparison could pass on two empty results.
        QVERIFY(result);
        ReleaseFeed::publishBody(*_media, "not json");
        // Moves time on so that lastCheckedAt can match only if the failed check stamped it too.
        _fake->clock.advance(1s);
        TestAsync::run(_store().refresh(true));
        QVERIFY(_store().current().hasError);
        QCOMPARE(_store().current().result, result);
        QCOMPARE(_store().current().lastCheckedAt, _fake->clock.now());
        // A later good check clears the error.
        ReleaseFeed::publishBody(*_media, "{\"artifacts\":{\"windows\":{\"file\":\"s.exe\"}}}");
        TestAsync::run(_store().refresh(true));
        QVERIFY(!_store().current().hasError);
        // This feed names no version, so the 0.2.0 offer is gone.
        QVERIFY(!_store().current().newerAvailable());
    }
};

TALVO_TEST_MAIN(TestAppUpdateStatus)
#include "tst_appupdatestatus.moc"
