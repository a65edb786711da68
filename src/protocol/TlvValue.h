#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// The value encodings shared by every request, reply and push. Numbers are big-endian. Readers
// insist on the exact width of their kind: a short or oversized value throws
// TalvoProtocolException with code 8 instead of reading past it or silently ignoring bytes.
class TlvValue
{
public:
    static QByteArray uint8(quint8 value);
    static QByteArray uint16(quint64 value); // the low 16 bits
    static QByteArray uint32(quint64 value); // the low 32 bits
    static QByteArray uint64(quint64 value);
    static QByteArray int64(qint64 value);
    // Ids, sequence numbers and UINs: the bits of the signed integer sent as an unsigned 64-bit value.
    static QByteArray id(qint64 value);
    static QByteArray flag(bool value);
    static QByteArray time(const QDateTime &value); // milliseconds since the epoch
    static QByteArray string(const QString &value);

    static quint8 readUint8(QByteArrayView value);
    static quint16 readUint16(QByteArrayView value);
    static quint32 readUint32(QByteArrayView value);
    // Ids, sequence numbers and UINs: the 8 bytes kept in a signed 64-bit integer with the same bits.
    static qint64 readUint64(QByteArrayView value);
    static qint64 readInt64(QByteArrayView value);
    // True only for the byte 1.
    static bool readFlag(QByteArrayView value);
    // A local date-time; a time more than 100,000,000 days from the epoch is malformed (code 8).
    static QDateTime readTime(QByteArrayView value);
    // UTF-8 with malformed sequences replaced by U+FFFD.
    static QString readString(QByteArrayView value);
    static QByteArray readBytes(QByteArrayView value);

    // Device ids: the 16 raw bytes of a UUID on the wire, lower-case 8-4-4-4-12 text in code.
    // A text that is not 32 hexadecimal digits (dashes anywhere are ignored) throws "Invalid UUID string." (code 8).
    static QByteArray uuidToBytes(const QString &text);
    // A value that is not 16 bytes throws "Server returned an invalid UUID payload." (code 8).
    static QString bytesToUuid(QByteArrayView value);

    // An embedded list: items each preceded by a 4-byte length.
    static QByteArray encodeEmbeddedList(const QList<QByteArray> &items);
    // The items of an embedded list as views into the value. Fewer than 4 trailing bytes, or a last
    // item that claims more bytes than remain, end the list without an error.
    static QList<QByteArrayView> parseEmbeddedList(QByteArrayView value);

    // A list of 64-bit numbers: their 8-byte encodings back to back, no count.
    static QByteArray encodeUint64List(const QList<qint64> &values);
    // A length that is not a multiple of 8 throws "Server returned an invalid uint64 list payload." (code 8).
    static QList<qint64> parseUint64List(QByteArrayView value);
};
