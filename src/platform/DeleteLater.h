#pragma once

#include <QObject>

#include <memory>

// Owns a QObject that may be in the middle of emitting a signal when its owner lets go of it:
// the object is deleted on the next turn of its event loop instead of at once.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object) {
            object->deleteLater();
        }
    }
};

template<typename T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;
