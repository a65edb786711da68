#include "remote/RdMessageFraming.h"

#include "remote/RdPeerNumbers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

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
    // Slices as JSON string contents, each within what a part leaves for it, written in place.
    const qsizetype room = maxMessageBytes - envelopeBytes;
    QList<QByteArray> slices;
    QByteArray slice(room, Qt::Uninitialized);
    char *out = slice.data();
    qsizetype used = 0;
    const auto endSlice = [&] {
        slice.truncate(used);
        slices.append(std::exchange(slice, QByteArray(room, Qt::Uninitialized)));
        out = slice.data();
        used = 0;
    };
    std::array<char, 6> buffer;
    for (qsizetype i = 0; i < text.size();) {
        const auto c = uchar(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            if (used == room) {
                endSlice();
            }
            out[used++] = char(c);
            ++i;
            continue;
        }
        const qsizetype length = characterAt(text, i);
        const QByteArrayView escape = escapeOf(c, buffer);
        const QByteArrayView bytes = escape.isEmpty() ? QByteArrayView(text.constData() + i, length) : escape;
        if (used + bytes.size() > room) {
            endSlice();
        }
        std::memcpy(out + used, bytes.data(), size_t(bytes.size()));
        used += bytes.size();
        i += length;
    }
    slice.truncate(used);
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

namespace {

// What one received text holds: a part, a part that cannot be read, or no part at all.
struct Part
{
    quint64 messageId = 0;
    qsizetype index = 0;
    qsizetype count = 0;
    QString data;
};
enum class Reading { part, malformedPart, notAPart };

// The part's own keys, in the form the sending side writes them.
constexpr QStringView writtenHead = u"{\"t\":\"chunk\",\"id\":";

// A decimal number at i, moving i past it; none for no digits or too many.
std::optional<quint64> readNumber(QStringView text, qsizetype &i)
{
    const auto isDigit = [&text](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    quint64 value = 0;
    const qsizetype start = i;
    while (isDigit(i) && i - start < 15) {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    return i > start && !isDigit(i) ? std::optional(value) : std::nullopt;
}

bool readLiteral(QStringView text, qsizetype &i, QStringView literal)
{
    if (!text.sliced(i).startsWith(literal)) {
        return false;
    }
    i += literal.size();
    return true;
}

// A hexadecimal digit's value, or -1.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

// The escapes of one character after a backslash, and the character each stands for.
constexpr std::pair<char16_t, char16_t> shortEscapes[] = {{u'"', u'"'},  {u'\\', u'\\'}, {u'/', u'/'},  {u'b', u'\b'},
                                                          {u'f', u'\f'}, {u'n', u'\n'},  {u'r', u'\r'}, {u't', u'\t'}};

// The contents of a JSON string starting at i (after its opening quote), moving i past the
// closing quote; none for a string that does not end or an escape it does not know.
std::optional<QString> readString(QStringView text, qsizetype &i)
{
    QString out;
    out.reserve(text.size() - i);
    qsizetype plainFrom = i;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            out += text.sliced(plainFrom, i - plainFrom);
            ++i;
            return out;
        }
        if (c != u'\\') {
            ++i;
            continue;
        }
        out += text.sliced(plainFrom, i - plainFrom);
        if (i + 1 >= text.size()) {
            return std::nullopt;
        }
        const char16_t escaped = text[i + 1].unicode();
        i += 2;
        const auto shortEscape = std::find_if(std::begin(shortEscapes), std::end(shortEscapes),
                                              [escaped](const auto &pair) { return pair.first == escaped; });
        if (shortEscape != std::end(shortEscapes)) {
            out += QChar(shortEscape->second);
        } else if (escaped == u'u' && i + 4 <= text.size()) {
            char16_t unit = 0;
            for (const QChar digit : text.sliced(i, 4)) {
                const int value = hexValue(digit.unicode());
                if (value < 0) {
                    return std::nullopt;
                }
                unit = char16_t(unit * 16 + value);
            }
            out += QChar(unit);
            i += 4;
        } else {
            return std::nullopt;
        }
        plainFrom = i;
    }
    return std::nullopt;
}

// A part exactly as this side writes it, read without building a JSON document.
std::optional<Part> readWrittenPart(QStringView text)
{
    qsizetype i = 0;
    if (!readLiteral(text, i, writtenHead)) {
        return std::nullopt;
    }
    const auto id = readNumber(text, i);
    if (!id || !readLiteral(text, i, u",\"i\":")) {
        return std::nullopt;
    }
    const auto index = readNumber(text, i);
    if (!index || !readLiteral(text, i, u",\"n\":")) {
        return std::nullopt;
    }
    const auto count = readNumber(text, i);
    if (!count || !readLiteral(text, i, u",\"d\":\"")) {
        return std::nullopt;
    }
    auto data = readString(text, i);
    if (!data || text.sliced(i) != u"}") {
        return std::nullopt;
    }
    return Part{*id, qsizetype(*index), qsizetype(*count), std::move(*data)};
}

// Any other text, read as JSON.
Reading readAnyPart(const QString &text, Part &part)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("t")).toString() != QLatin1String("chunk")) {
        return Reading::notAPart;
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue index = message.value(QStringLiteral("i"));
    const QJsonValue count = message.value(QStringLiteral("n"));
    const QJsonValue data = message.value(QStringLiteral("d"));
    if (!id.isDouble() || !index.isDouble() || !count.isDouble() || !data.isString()) {
        return Reading::malformedPart;
    }
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const auto wholeId = RdPeerNumbers::exact(id.toDouble(), 0, most);
    const auto wholeIndex = RdPeerNumbers::exact(index.toDouble(), 0, most);
    const auto wholeCount = RdPeerNumbers::exact(count.toDouble(), 0, most);
    if (!wholeId || !wholeIndex || !wholeCount) {
        return Reading::malformedPart;
    }
    part = {quint64(*wholeId), qsizetype(*wholeIndex), qsizetype(*wholeCount), data.toString()};
    return Reading::part;
}

} // namespace

std::optional<QString> RdMessageAssembler::accept(const QString &text)
{
    _droppedTooLarge = false;
    Part part;
    Reading reading = Reading::part;
    if (auto written = readWrittenPart(text)) {
        part = std::move(*written);
    } else {
        reading = readAnyPart(text, part);
    }
    if (reading == Reading::notAPart) {
        reset();
        return text;
    }
    if (reading == Reading::malformedPart || part.count < 1) {
        reset();
        return std::nullopt;
    }
    if (part.index == 0) {
        reset();
        _messageId = part.messageId;
        _count = part.count;
        // Room for the whole text when the parts are alike, within what is ever joined.
        const qsizetype slice = std::max<qsizetype>(part.data.size(), 1);
        _joined.reserve(part.count > RdMessageFraming::maxJoinedBytes / slice ? RdMessageFraming::maxJoinedBytes
                                                                              : part.count * slice);
    } else if (_messageId != part.messageId || part.index != _nextIndex || part.count != _count) {
        reset();
        return std::nullopt;
    }
    _bytes += RdMessageFraming::utf8Length(part.data);
    if (_bytes > RdMessageFraming::maxJoinedBytes) {
        reset();
        _droppedTooLarge = true;
        return std::nullopt;
    }
    _joined += part.data;
    _nextIndex = part.index + 1;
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
