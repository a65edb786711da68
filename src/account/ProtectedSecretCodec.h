#pragma once

#include "protocol/SecretFieldCodec.h"

// Secret values of the saved login under the user's data protection, as "protected:" followed by the
// base64 of the protected bytes.
class ProtectedSecretCodec : public SecretFieldCodec
{
public:
    QString protect(const QString &value) const override;

    // Throws FormatException for a text that is not a protected value and DataProtectionException when
    // the value cannot be unprotected.
    QString unprotect(const QString &stored) const override;
};
