#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A decoded payload: tag -> value. Values are views into the payload, which the map keeps
// (a shared, not a deep, copy), so they stay valid for the map's life.
class TlvMap
{
public:
    TlvMap() = default;

    int size() const { return int(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }
    bool contains(quint16 tag) const { return _find(tag) != nullptr; }
    std::optional<QByteArrayView> value(quint16 tag) const;
    // Tags present, in ascending order.
    QList<quint16> tags() const;

    // The value of a tag the reader cannot do without; a missing one breaks the protocol (code 8).
    QByteArrayView requireField(quint16 tag) const;

    // Decodes a value of this payload (a nested record set or an embedded-list item) as a payload
    // of its own, sharing this map's buffer instead of copying the value.
    TlvMap nested(QByteArrayView value) const;

    // Reads a required field with one of the TlvValue readers.
    template<typename Reader>
    auto required(quint16 tag, Reader read) const
    {
        return read(requireField(tag));
    }

    // Reads an optional field; absent when the tag is.
    template<typename Reader>
    auto optional(quint16 tag, Reader read) const -> std::optional<std::decay_t<decltype(read(QByteArrayView()))>>
    {
        if (const auto *entry = _find(tag)) {
            return read(_view(*entry));
        }
        return std::nullopt;
    }

private:
    friend TlvMap tlvDecode(const QByteArray &payload);
    static TlvMap _decode(const QByteArray &buffer, qsizetype start, qsizetype size);

    struct Entry
    {
        quint16 tag;
        quint32 offset;
        quint32 length;
    };
    const Entry *_find(quint16 tag) const;
    QByteArrayView _view(const Entry &entry) const { return QByteArrayView(_payload.constData() + entry.offset, entry.length); }

    QByteArray _payload;
    std::vector<Entry> _entries; // sorted by tag
};
