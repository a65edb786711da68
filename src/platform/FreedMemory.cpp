#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int quietMs = 1000;
constexpr int largeBlockBytes = 128 * 1024;

} // namespace

FreedMemory &FreedMemory::instance()
{
    static FreedMemory memory;
    return memory;
}

FreedMemory::FreedMemory()
{
    _quiet.setSingleShot(true);
    _quiet.setInterval(quietMs);
    connect(&_quiet, &QTimer::timeout, this, &FreedMemory::returnNow);
}

void FreedMemory::keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from raising it after each large block freed, which
    // is what sends decoded pictures into the pools.
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
#endif
}

void FreedMemory::returnNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void FreedMemory::returnSoon()
{
    _quiet.start();
}
