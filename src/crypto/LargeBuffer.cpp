#include "crypto/LargeBuffer.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>

#include <cstdint>
#endif

QByteArray LargeBuffer::allocate(qsizetype size)
{
    QByteArray buffer(size, Qt::Uninitialized);
#ifdef Q_OS_LINUX
    if (size >= hugePageThreshold) {
        constexpr std::uintptr_t hugePage = 2u << 20;
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
        const std::uintptr_t last = (start + static_cast<std::uintptr_t>(size)) & ~(hugePage - 1);
        // Advice only: where the kernel declines, the buffer is simply backed by small pages.
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return buffer;
}
