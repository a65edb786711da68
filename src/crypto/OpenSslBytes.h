#pragma once

#include <QByteArrayView>

// The crypto library takes bytes as unsigned char, and its parameter builders take a pointer to
// non-const even for the bytes they only read.
namespace OpenSslBytes {

inline const unsigned char *of(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

inline void *forParam(QByteArrayView view)
{
    return const_cast<char *>(view.data());
}

} // namespace OpenSslBytes
