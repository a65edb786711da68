#pragma once

#include "e2e/LocalE2eIdentity.h"
#include "protocol/PrekeyMessages.h"

#include <QList>
#include <QString>
#include <QStringList>

// What setting up the sessions with the devices of one UIN fetched from the server: every device
// the server lists, and the bundle of each listed device that had no session when asked, not yet
// verified. Opening the sessions from it needs no further request.
struct FetchedSessionBundles
{
    // The bundle the server gave for one device, under the id it was asked for.
    struct Bundle
    {
        QString deviceId;
        FetchedPrekeyBundle bundle;
    };

    QString uin;
    QStringList devices;
    LocalE2eIdentity identity;
    QList<Bundle> bundles;
};
