/*
 * Checks that freed heap memory goes back to the system, by comparing the process's resident size
 * before and after. The heap is built so that live blocks are scattered among the freed ones; one
 * test returns the memory at once, the other asks for it to happen later and waits. The live
 * blocks must stay allocated until the measuring is over, or freeing them would itself change the
 * result.
 */
#include "platform/FreedMemory.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t mib = 1024 * 1024;

// This process's resident memory in bytes, from the kernel.
std::size_t resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The second field counts resident pages: 1000 pages of 4096 bytes give 4,096,000 bytes.
    // Output that cannot be read gives 0.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? std::size_t(fields.at(1).toULongLong()) * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// A heap mostly free, with a live object in every 256 KiB of it, as after a page's teardown: the
// live ones, to free at the end.
std::vector<void *> holedHeap(std::size_t bytes)
{
    constexpr std::size_t block = 4096;
    std::vector<void *> live;
    std::vector<void *> freed;
    // For 48 MiB this makes 12288 blocks, of which 192 stay live and 12096 are freed.
    for (std::size_t i = 0; i < bytes / block; ++i) {
        void *const made = std::malloc(block);
        // Writing to the block makes its pages resident; untouched pages would not count in the
        // measurement.
        std::memset(made, int(i), block);
        (i % 64 == 0 ? live : freed).push_back(made);
    }
    for (void *each : freed) {
        std::free(each);
    }
    return live;
}

void freeAll(const std::vector<void *> &blocks)
{
    for (void *each : blocks) {
        std::free(each);
    }
}

} // namespace

class TestFreedMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        // Skipping here, in initTestCase, skips the whole class.
        QSKIP("the C library's own heap only");
#endif
    }

    void freedPagesAmongLiveObjectsGoBack()
    {
        const std::vector<void *> live = holedHeap(48 * mib);
        const std::size_t kept = resident();
        FreedMemory::returnNow();
        const std::size_t after = resident();
        freeAll(live);
        // Written as a sum because the sizes are unsigned: kept - after would wrap to a huge
        // number if memory had grown, and the test would pass. Of the roughly 47 MiB freed, 32
        // must go back, which leaves room for other changes in the process.
        QVERIFY2(after + 32 * mib < kept, qPrintable(QStringLiteral("%1 -> %2 MiB").arg(kept / mib).arg(after / mib)));
    }

    void returningSoonWaitsForQuiet()
    {
        FreedMemory &memory = FreedMemory::instance();
        memory.returnSoon();
        memory.returnSoon();
        // The heap is filled and freed after both requests, so its pages can go back only if the
        // work is done later, while the wait below runs the event loop.
        const std::vector<void *> live = holedHeap(32 * mib);
        const std::size_t kept = resident();
        QTRY_VERIFY2_WITH_TIMEOUT(resident() + 16 * mib < kept,
                                  qPrintable(QStringLiteral("%1 -> %2 MiB").arg(kept / mib).arg(resident() / mib)), 5000);
        freeAll(live);
    }
};

TALVO_TEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
