/*
 * Turns a secret into UTF-8, protected bytes, base64 and a marker, and undoes these layers in
 * reverse, checking the text form before unprotecting and the UTF-8 after it.
 */
#include "account/ProtectedSecretCodec.h"

#include "crypto/DataProtection.h"
#include "platform/FormatException.h"

#include <QStringDecoder>

namespace {

const QString prefix = QStringLiteral("protected:");

} // namespace

QString ProtectedSecretCodec::protect(const QString &value) const
{
    return prefix + QString::fromLatin1(DataProtection::protect(value.toUtf8()).toBase64());
}

QString ProtectedSecretCodec::unprotect(const QString &stored) const
{
    if (!stored.startsWith(prefix)) {
        throw FormatException(QStringLiteral("Saved secret is not a protected value."));
    }
    // Without the abort flag Qt skips characters outside base64, so damaged text would decode to
    // different bytes instead of being refused.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw FormatException(QStringLiteral("Saved secret is not valid base64."));
    }
    const QByteArray plain = DataProtection::unprotect(*decoded);
    // Stateless makes a sequence cut off at the end count as an error. The check has to follow the
    // assignment, which is what runs the decoding.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString value = utf8.decode(plain);
    if (utf8.hasError()) {
        throw FormatException(QStringLiteral("Saved secret is not valid UTF-8 text."));
    }
    return value;
}
