#pragma once

#include <QString>
#include <QStringList>

// The media sections of a session description by their mid, and their direction attributes
// ("a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive"). Line endings are kept as they are.
namespace SdpMediaDirections {

// The a=mid values of the media sections, in order; an empty text for a section without one.
QStringList mids(const QString &sdp);
// The mids of the media sections whose direction is `direction` ("inactive", say).
QStringList midsWith(const QString &sdp, const QString &direction);
// The description with the direction `from` of the media sections named in `mids` turned into `to`.
QString rewrite(const QString &sdp, const QStringList &mids, const QString &from, const QString &to);

} // namespace SdpMediaDirections
