/*
 * Turns secure random bytes into the text forms the server needs, and compares such texts in
 * constant time. Ids come from QUuid, the other values from SecureRandom.
 */
#include "server/ServerSecrets.h"

#include "crypto/SecureRandom.h"

#include <QUuid>

#include <openssl/crypto.h>

namespace devserver {

QString ServerSecrets::uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString ServerSecrets::token()
{
    return QString::fromLatin1(SecureRandom::instance().bytes(32).toHex());
}

QString ServerSecrets::recoverySecret()
{
    // 32 symbols, so that every random byte maps evenly onto one of them.
    static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    const QByteArray bytes = SecureRandom::instance().bytes(16);
    QString secret;
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 4 == 0) {
            secret.append(QLatin1Char('-'));
        }
        // The cast keeps a byte above 127 from becoming a negative index where char is signed.
        secret.append(QLatin1Char(alphabet[quint8(bytes[i]) % 32]));
    }
    return secret;
}

QString ServerSecrets::digits(int length)
{
    QString out;
    while (out.size() < length) {
        const quint8 byte = quint8(SecureRandom::instance().bytes(1)[0]);
        // Bytes 250 to 255 are drawn again; otherwise digits 0 to 5 would come up more often.
        if (byte < 250) { // 250 = 25 * 10: no digit is favoured
            out.append(QLatin1Char(char('0' + byte % 10)));
        }
    }
    return out;
}

bool ServerSecrets::equal(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Empty texts match nothing, not even each other. The sizes must agree first, since the
    // comparison reads that many bytes from both.
    return !x.isEmpty() && x.size() == y.size() && CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace devserver
