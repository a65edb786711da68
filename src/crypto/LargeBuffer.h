#pragma once

#include <QByteArray>

// Output buffers of media size. Filling fresh memory costs a page fault per 4 KiB page, which on
// virtualised hosts outweighs AES-GCM itself by an order of magnitude; buffers of several
// megabytes therefore ask the kernel for huge pages before they are first written.
class LargeBuffer
{
public:
    static constexpr qsizetype hugePageThreshold = 4 << 20;

    // Uninitialised bytes of the given size.
    static QByteArray allocate(qsizetype size);
};
