#include "remote/RdMessageFraming.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace RdMessageFraming {

namespace {

// Room for the part's own keys and numbers around its slice.
constexpr qsizetype envelopeBytes = 128;

// How much of the text at i makes one character, and its size in a JSON string's UTF-8 form.
struct Extent
{
    qsizetype units;
    qsizetype bytes;
};

Extent extentAt(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    switch (c) {
    case u'"':
    case u'\\':
    case u'\n':
    case u'\r':
    case u'\t':
        return {1, 2};
    default:
        break;
    }
    if (c < 0x20) {
        return {1, 6};
    }
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        return {2, 4};
    }
    // A lone surrogate goes out as the replacement character, as any UTF-8 conversion writes it.
    return {1, c < 0x80 ? 1 : c < 0x800 ? 2 : 3};
}

void appendEscaped(QString &out, const QString &text, qsizetype i, qsizetype units)
{
    const QChar c = text.at(i);
    switch (c.unicode()) {
    case u'"':
        out += QLatin1String("\\\"");
        return;
    case u'\\':
        out += QLatin1String("\\\\");
        return;
    case u'\n':
        out += QLatin1String("\\n");
        return;
    case u'\r':
        out += QLatin1String("\\r");
        return;
    case u'\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c.unicode() < 0x20) {
        out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        return;
    }
    out += QStringView(text).mid(i, units);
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

QStringList split(const QString &text, quint64 messageId)
{
    if (utf8Length(text) <= maxMessageBytes) {
        return {text};
    }
    // Slices as JSON string contents, each within what a part leaves for it.
    QStringList slices;
    QString slice;
    qsizetype sliceBytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Extent extent = extentAt(text, i);
        if (sliceBytes + extent.bytes > maxMessageBytes - envelopeBytes) {
            slices.append(std::exchange(slice, {}));
            sliceBytes = 0;
        }
        appendEscaped(slice, text, i, extent.units);
        sliceBytes += extent.bytes;
        i += extent.units;
    }
    slices.append(slice);
    QStringList parts;
    const QString head = QStringLiteral("{\"t\":\"chunk\",\"id\":%1,\"i\":%2,\"n\":%3,\"d\":\"");
    for (qsizetype i = 0; i < slices.size(); ++i) {
        parts.append(head.arg(messageId).arg(i).arg(slices.size()) + slices[i] + QStringLiteral("\"}"));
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
