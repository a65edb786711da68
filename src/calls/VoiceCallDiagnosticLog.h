#pragma once

#include "platform/OrderedJsonObject.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// One event of the call engine's log.
struct VoiceCallDiagnosticEntry
{
    QDateTime timestamp; // UTC
    QString type;
    QJsonObject data;

    // {timestamp (ISO-8601 UTC with "Z"), type, data}
    OrderedJsonObject toJson() const;
};

// The call engine's event log: the newest 200 events, kept across calls.
class VoiceCallDiagnosticLog
{
public:
    static constexpr int capacity = 200;

    // Stamped with the process clock's time.
    void record(const QString &type, const QJsonObject &data);
    const QList<VoiceCallDiagnosticEntry> &entries() const { return _entries; }

private:
    QList<VoiceCallDiagnosticEntry> _entries;
};
