#include "remote/RdMessageFraming.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace RdMessageFraming {

namespace {

// Room for the part's own keys and numbers around its slice.
constexpr qsizetype envelopeBytes = 128;

// How many bytes at i make one character: the length its lead byte announces, but never more
// than the continuation bytes that follow it; a byte that leads nothing stands alone.
qsizetype characterAt(const QByteArray &text, qsizetype i)
{
    const auto lead = uchar(text[i]);
    const qsizetype wanted = lead >= 0xf8 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    qsizetype length = 1;
    while (length < wanted && i + length < text.size() && (uchar(text[i + length]) & 0xc0) == 0x80) {
        ++length;
    }
    return length;
}

// What a byte becomes inside a JSON string when it must be escaped; empty when it stands as is.
QByteArrayView escapeOf(uchar c, std::array<char, 6> &buffer)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (c >= 0x20) {
        return {};
    }
    static constexpr char hex[] = "0123456789abcdef";
    buffer = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
    return QByteArrayView(buffer.data(), qsizetype(buffer.size()));
}

} // namespace

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

QList<QByteArray> split(const QByteArray &text, quint64 messageId)
{
    if (text.size() <= maxMessageBytes) {
        return {text};
    }
    // Slices as JSON string contents, each within what a part leaves for it.
    const qsizetype room = maxMessageBytes - envelopeBytes;
    QList<QByteArray> slices;
    QByteArray slice;
    slice.reserve(room);
    std::array<char, 6> buffer;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = characterAt(text, i);
        const QByteArrayView escape = escapeOf(uchar(text[i]), buffer);
        const QByteArrayView bytes = escape.isEmpty() ? QByteArrayView(text.constData() + i, length) : escape;
        if (slice.size() + bytes.size() > room) {
            slices.append(std::exchange(slice, {}));
            slice.reserve(room);
        }
        slice += bytes;
        i += length;
    }
    slices.append(slice);
    QList<QByteArray> parts;
    parts.reserve(slices.size());
    const QByteArray tail = QByteArrayLiteral("\"}");
    for (qsizetype i = 0; i < slices.size(); ++i) {
        parts.append("{\"t\":\"chunk\",\"id\":" + QByteArray::number(messageId) + ",\"i\":" + QByteArray::number(i)
                     + ",\"n\":" + QByteArray::number(slices.size()) + ",\"d\":\"" + slices[i] + tail);
    }
    return parts;
}

} // namespace RdMessageFraming

std::optional<QString> RdMessageAssembler::accept(const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("t")).toString() != QLatin1String("chunk")) {
        reset();
        return text;
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue index = message.value(QStringLiteral("i"));
    const QJsonValue count = message.value(QStringLiteral("n"));
    const QJsonValue data = message.value(QStringLiteral("d"));
    if (!id.isDouble() || !index.isDouble() || !count.isDouble() || !data.isString() || count.toDouble() < 1) {
        reset();
        return std::nullopt;
    }
    const auto messageId = quint64(id.toDouble());
    const auto partIndex = qsizetype(index.toDouble());
    const auto partCount = qsizetype(count.toDouble());
    if (partIndex == 0) {
        reset();
        _messageId = messageId;
        _count = partCount;
    } else if (_messageId != messageId || partIndex != _nextIndex || partCount != _count) {
        reset();
        return std::nullopt;
    }
    const QString slice = data.toString();
    _bytes += RdMessageFraming::utf8Length(slice);
    if (_bytes > RdMessageFraming::maxJoinedBytes) {
        reset();
        return std::nullopt;
    }
    _joined += slice;
    _nextIndex = partIndex + 1;
    if (_nextIndex < _count) {
        return std::nullopt;
    }
    const QString joined = std::exchange(_joined, {});
    reset();
    return joined;
}

void RdMessageAssembler::reset()
{
    _messageId.reset();
    _nextIndex = 0;
    _count = 0;
    _bytes = 0;
    _joined.clear();
}
