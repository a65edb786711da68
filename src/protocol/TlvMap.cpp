#include "protocol/TlvMap.h"

#include "platform/FormatException.h"
#include "protocol/TalvoProtocolException.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint64 headerSize = 6;

} // namespace

std::optional<QByteArrayView> TlvMap::value(quint16 tag) const
{
    if (const auto *entry = _find(tag)) {
        return _view(*entry);
    }
    return std::nullopt;
}

QList<quint16> TlvMap::tags() const
{
    QList<quint16> tags;
    tags.reserve(qsizetype(_entries.size()));
    for (const auto &entry : _entries) {
        tags.append(entry.tag);
    }
    return tags;
}

QByteArrayView TlvMap::requireField(quint16 tag) const
{
    if (const auto *entry = _find(tag)) {
        return _view(*entry);
    }
    throw TalvoProtocolException(QStringLiteral("Server response is missing required tag %1.").arg(tag),
                                 TalvoProtocolException::protocolViolation);
}

TlvMap TlvMap::nested(QByteArrayView value) const
{
    const char *begin = _payload.constData();
    const char *end = begin + _payload.size();
    if (value.data() >= begin && value.data() + value.size() <= end) {
        return _decode(_payload, value.data() - begin, value.size());
    }
    const QByteArray copy = value.toByteArray();
    return _decode(copy, 0, copy.size());
}

TlvMap TlvMap::_decode(const QByteArray &buffer, qsizetype start, qsizetype size)
{
    TlvMap map;
    map._payload = buffer;
    const auto *bytes = reinterpret_cast<const uchar *>(buffer.constData()) + start;
    const quint64 total = quint64(size);
    // Room for a typical record set at once, instead of growing one record at a time.
    map._entries.reserve(size_t(std::min<quint64>(total / headerSize, 24)));
    quint64 offset = 0;
    while (offset < total) {
        if (total - offset < headerSize) {
            throw FormatException(QStringLiteral("Truncated TLV header"));
        }
        const quint16 tag = qFromBigEndian<quint16>(bytes + offset);
        const quint32 length = qFromBigEndian<quint32>(bytes + offset + 2);
        if (offset + headerSize + length > total) {
            throw FormatException(QStringLiteral("TLV value exceeds payload bounds"));
        }
        // Senders write tags mostly in ascending order, so the insertion point is usually the end.
        auto at = map._entries.end();
        if (!map._entries.empty() && map._entries.back().tag >= tag) {
            at = std::lower_bound(map._entries.begin(), map._entries.end(), tag,
                                  [](const Entry &e, quint16 t) { return e.tag < t; });
        }
        if (at != map._entries.end() && at->tag == tag) {
            throw FormatException(QStringLiteral("Duplicate TLV tag: ") + QString::number(tag));
        }
        map._entries.insert(at, Entry{tag, quint32(quint64(start) + offset + headerSize), length});
        offset += headerSize + length;
    }
    return map;
}

const TlvMap::Entry *TlvMap::_find(quint16 tag) const
{
    const auto it = std::lower_bound(_entries.begin(), _entries.end(), tag,
                                     [](const Entry &e, quint16 t) { return e.tag < t; });
    return it != _entries.end() && it->tag == tag ? &*it : nullptr;
}
