#pragma once

#include "protocol/AccountSession.h"

#include <QString>

// An invite PIN made for somebody else's new account, with the login as the sign-in for it left it.
struct RegistrationInvite
{
    AccountSession session;
    QString pin;
    quint32 lifetimeSeconds = 0;

    friend bool operator==(const RegistrationInvite &, const RegistrationInvite &) = default;
};
