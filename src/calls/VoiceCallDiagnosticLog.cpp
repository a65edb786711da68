/*
 * Stamps events, appends them to a bounded list and renders them as JSON.
 */
#include "calls/VoiceCallDiagnosticLog.h"

#include "platform/Clock.h"

OrderedJsonObject VoiceCallDiagnosticEntry::toJson() const
{
    OrderedJsonObject json;
    json.insert(u"timestamp", timestamp.toUTC().toString(Qt::ISODateWithMs))
        .insert(u"type", type)
        .insert(u"data", data);
    return json;
}

void VoiceCallDiagnosticLog::record(const QString &type, const QJsonObject &data)
{
    _entries.append({Clock::instance().now().toUTC(), type, data});
    // The 201st event pushes out the first, so the list stays oldest first.
    while (_entries.size() > capacity) {
        _entries.removeFirst();
    }
}
