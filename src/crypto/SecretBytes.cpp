#include "crypto/SecretBytes.h"

#include <openssl/crypto.h>

#include <cstring>

SecretBytes::SecretBytes(std::size_t size)
    : _data(size > 0 ? std::make_unique<unsigned char[]>(size) : nullptr), _size(size)
{}

SecretBytes::SecretBytes(QByteArrayView bytes) : SecretBytes(static_cast<std::size_t>(bytes.size()))
{
    if (_size > 0)
        std::memcpy(_data.get(), bytes.data(), _size);
}

SecretBytes::SecretBytes(const SecretBytes &other) : SecretBytes(other.view()) {}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : _data(std::move(other._data)), _size(other._size)
{
    other._size = 0;
}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        SecretBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        _wipe();
        _data = std::move(other._data);
        _size = other._size;
        other._size = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    _wipe();
}

QByteArrayView SecretBytes::view() const
{
    return QByteArrayView(reinterpret_cast<const char *>(_data.get()), static_cast<qsizetype>(_size));
}

SecretBytes SecretBytes::takeAndWipe(QByteArray &bytes)
{
    SecretBytes out{QByteArrayView(bytes)};
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
    return out;
}

QByteArray SecretBytes::toByteArray() const
{
    return view().toByteArray();
}

bool operator==(const SecretBytes &a, const SecretBytes &b)
{
    if (a._size != b._size)
        return false;
    return a._size == 0 || CRYPTO_memcmp(a._data.get(), b._data.get(), a._size) == 0;
}

void SecretBytes::_wipe()
{
    if (_data)
        OPENSSL_cleanse(_data.get(), _size);
    _data.reset();
    _size = 0;
}
