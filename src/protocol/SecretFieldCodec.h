#pragma once

#include <QString>

// Turns a secret value into the text that is stored in its place, and back.
class SecretFieldCodec
{
public:
    virtual ~SecretFieldCodec() = default;

    virtual QString protect(const QString &value) const = 0;

    // Throws when the stored text is not one that protect() made for this user.
    virtual QString unprotect(const QString &stored) const = 0;
};
