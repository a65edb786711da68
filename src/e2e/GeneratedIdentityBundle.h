#pragma once

#include "e2e/LocalE2eIdentity.h"
#include "e2e/LocalOneTimePrekey.h"

#include <QList>

// A new device identity together with its first batch of one-time prekeys.
struct GeneratedIdentityBundle
{
    LocalE2eIdentity identity;
    QList<LocalOneTimePrekey> oneTimePrekeys;
};
