/*
 * Turns the body of a failed reply into a message, trying the text named in its JSON, then the
 * body as plain text, then a fixed code; the status is kept in each case.
 */
#include "media/MediaTransferException.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QString requestFailed = QStringLiteral("media_request_failed");

// The text a JSON error body names, or none when the body is not such a document.
std::optional<QString> jsonErrorText(const QByteArray &body)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict(body);
    if (strict.hasError()) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue message = object.value(QStringLiteral("message"));
    // Error is read only when message is missing or null: {"message":null,"error":"quota"} gives
    // "quota", while an empty message still wins over it.
    const QJsonValue value =
        message.isUndefined() || message.isNull() ? object.value(QStringLiteral("error")) : message;
    // Empty text differs from none: the body was a JSON object, so fromResponse uses the fixed
    // code instead of showing the raw JSON as a message.
    if (value.isUndefined() || value.isNull()) {
        return QString();
    }
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

MediaTransferException MediaTransferException::fromResponse(int statusCode, const QByteArray &body)
{
    if (body.isEmpty()) {
        return MediaTransferException(requestFailed, statusCode);
    }
    if (const auto text = jsonErrorText(body)) {
        return MediaTransferException(text->isEmpty() ? requestFailed : *text, statusCode);
    }
    const QString text = QString::fromUtf8(body).trimmed();
    return MediaTransferException(text.isEmpty() ? requestFailed : text, statusCode);
}
