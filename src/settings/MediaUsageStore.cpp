/*
 * Adds transferred bytes to stored totals, loading the file before each addition so that a count
 * extends the saved total.
 */
#include "settings/MediaUsageStore.h"

#include <limits>

MediaUsageStore &MediaUsageStore::instance()
{
    static MediaUsageStore store;
    return store;
}

MediaUsageStore::MediaUsageStore() : JsonSettingsStore(QStringLiteral("media-usage-stats.json")) {}

namespace {

// A counter read from a hand-edited file may sit near the limit: stop there rather than wrap.
qint64 addSaturating(qint64 counter, qint64 count)
{
    qint64 sum = 0;
    // Callers pass only counts above 0, so an overflow can only be upward and the maximum is the
    // right stop.
    return __builtin_add_overflow(counter, count, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

} // namespace

QCoro::Task<> MediaUsageStore::recordUploadedBytes(qint64 count)
{
    if (count <= 0) {
        co_return;
    }
    co_await load();
    // Nothing suspends between reading the total and save making the new one current, so
    // overlapping calls do not lose each other's counts.
    MediaUsageStats next = current().copyWith({.uploadedBytes = addSaturating(current().uploadedBytes, count)});
    co_await save(std::move(next));
}

QCoro::Task<> MediaUsageStore::recordDownloadedBytes(qint64 count)
{
    if (count <= 0) {
        co_return;
    }
    co_await load();
    MediaUsageStats next = current().copyWith({.downloadedBytes = addSaturating(current().downloadedBytes, count)});
    co_await save(std::move(next));
}

QCoro::Task<> MediaUsageStore::reset()
{
    return save(MediaUsageStats{});
}
