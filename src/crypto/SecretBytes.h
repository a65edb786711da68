#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>

// Key material that must not linger in memory: every copy owns its own buffer, wiped when it
// is freed or overwritten. QByteArray is implicitly shared and never wiped, so secrets stay
// out of it except at the storage boundary (toByteArray / the constructor from bytes).
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    explicit SecretBytes(QByteArrayView bytes);
    SecretBytes(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    std::size_t size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    const unsigned char *data() const { return _data.get(); }
    unsigned char *data() { return _data.get(); }
    QByteArrayView view() const;

    // Moves bytes that arrived in a QByteArray (a decrypted plaintext) into a wiped buffer and
    // wipes the source; the source must not be shared.
    static SecretBytes takeAndWipe(QByteArray &bytes);

    // A plain copy for the one place that must hold the bytes outside this type (the key store row).
    QByteArray toByteArray() const;

    // Constant time over the contents; sizes are not secret.
    friend bool operator==(const SecretBytes &a, const SecretBytes &b);

private:
    void _wipe();

    std::unique_ptr<unsigned char[]> _data;
    std::size_t _size = 0;
};
