#pragma once

#include <QString>

namespace devserver {

// The server's random values: ids, tokens, secrets and codes, all from the secure random source.
class ServerSecrets
{
public:
    static QString uuid();  // lower-case UUID text
    static QString token(); // 64 hexadecimal digits
    // Sixteen characters of an unambiguous alphabet in groups of four: "ABCD-EFGH-JKMN-PQRS".
    static QString recoverySecret();
    // A number of `length` decimal digits, leading zeros kept.
    static QString digits(int length);
    // Compares secrets without revealing through timing how much of them matched.
    static bool equal(const QString &a, const QString &b);
};

} // namespace devserver
