#pragma once

#include <QObject>
#include <QTimer>

// The C library keeps what the program frees for reuse, in one pool per thread that allocated it.
// After a page's thousands of objects are gone, or pictures were decoded on workers, the pools stay
// as large as they were at their peak. This hands the free parts of them back to the system.
//
// One process-wide instance, on the interface thread. Does nothing where the C library offers no
// way to do it.
class FreedMemory final : public QObject
{
    Q_OBJECT

public:
    static FreedMemory &instance();

    // Blocks of 128 KiB and more (decoded pictures, file buffers) get pages of their own, returned
    // the moment they are freed, rather than leaving holes in a pool that only grows. Call once, at
    // start.
    static void keepLargeBlocksApart();
    // Hands every pool's free pages back now. Takes a few milliseconds for a heap of tens of MB.
    static void returnNow();

    // Hands them back once the program has done nothing of the kind for a second: many calls in a
    // row (a page's transition, then its teardown) cost one return.
    void returnSoon();

private:
    FreedMemory();

    QTimer _quiet;
};
