#pragma once

#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace devserver {

// The fields of a client's request as the server reads them. A missing or malformed field refuses
// the request with code 8.
class RequestReader
{
public:
    explicit RequestReader(const QByteArray &payload);

    qint64 id(quint16 tag) const;
    int byte(quint16 tag) const;
    int uint16(quint16 tag) const;
    bool flag(quint16 tag) const;
    QString text(quint16 tag) const;
    QByteArray bytes(quint16 tag) const;
    qint64 timeMs(quint16 tag) const;
    QString deviceId(quint16 tag) const;
    QList<qint64> idList(quint16 tag) const;
    // An embedded list whose items are bare 64-bit numbers.
    QList<qint64> embeddedIds(quint16 tag) const;

    bool has(quint16 tag) const { return _fields.contains(tag); }
    std::optional<qint64> optionalId(quint16 tag) const;
    std::optional<int> optionalByte(quint16 tag) const;
    std::optional<int> optionalUint16(quint16 tag) const;
    std::optional<bool> optionalFlag(quint16 tag) const;
    std::optional<QString> optionalText(quint16 tag) const;
    std::optional<QByteArray> optionalBytes(quint16 tag) const;
    std::optional<qint64> optionalTimeMs(quint16 tag) const;

private:
    template<typename Read>
    auto _read(quint16 tag, Read read) const;
    template<typename Read>
    auto _optional(quint16 tag, Read read) const -> std::optional<decltype(read(QByteArrayView()))>;

    TlvMap _fields;
};

} // namespace devserver
