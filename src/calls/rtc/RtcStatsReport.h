#pragma once

#include <QString>
#include <QVariantMap>

// One statistics report of a peer connection, its keys in camelCase ("bytesReceived").
struct RtcStatsReport
{
    QString id;
    QString type;
    double timestamp = 0;
    QVariantMap values;

    friend bool operator==(const RtcStatsReport &, const RtcStatsReport &) = default;
};
