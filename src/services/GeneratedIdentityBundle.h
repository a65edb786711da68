#pragma once

#include "models/LocalE2eIdentity.h"
#include "models/LocalOneTimePrekey.h"

#include <QList>

// A new device identity together with its first batch of one-time prekeys.
struct GeneratedIdentityBundle
{
    LocalE2eIdentity identity;
    QList<LocalOneTimePrekey> oneTimePrekeys;
};
