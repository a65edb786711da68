#pragma once

#include "platform/OrderedJsonObject.h"
#include "protocol/TalvoServerConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

struct AccountSession;

// What a person needs to get the account back on a new device: the UIN, the recovery secret and the
// server. It travels as a JSON document or as a five-line share text; both read back with parse().
struct RecoveryKit
{
    QString uin;
    QString recoverySecret;
    QString host;
    int port = 0;
    QDateTime exportedAt; // UTC

    TalvoServerConfig server() const { return {host, port}; }

    // A kit of the session's account and server, stamped now. Throws FormatException when the
    // session holds no recovery secret.
    static RecoveryKit fromSession(const AccountSession &session);

    OrderedJsonObject toJson() const;
    // The JSON document as written to the kit file, indented by two spaces.
    QByteArray toJsonString() const;
    QString toShareText() const;

    // Either text form. Throws FormatException with a text for the user when the kit is unreadable.
    static RecoveryKit parse(const QString &text);

    friend bool operator==(const RecoveryKit &, const RecoveryKit &) = default;
};

Q_DECLARE_METATYPE(RecoveryKit)
