/*
 * Sends one kind of clipboard content per run, trying files, then an image, then text, and
 * stopping at the first kind found.
 */
#include "ui/remote/RdClipboardSender.h"

#include "remote/DesktopClipboardService.h"
#include "remote/TextClipboard.h"

RdClipboardSender::RdClipboardSender(DesktopClipboardService &clipboard, TextClipboard &text, SendControl sendControl,
                                     SendFiles sendFiles)
    : _clipboard(clipboard), _text(text), _sendControl(std::move(sendControl)), _sendFiles(std::move(sendFiles))
{}

QCoro::Task<> RdClipboardSender::send() const
{
    // Copies: the sender may be gone by the time a wait ends.
    const SendControl sendControl = _sendControl;
    const SendFiles sendFiles = _sendFiles;
    TextClipboard &text = _text;

    const QStringList paths = co_await _clipboard.getClipboardFilePaths();
    if (!paths.isEmpty()) {
        co_await sendFiles(paths);
        co_return;
    }
    const std::optional<QByteArray> png = co_await _clipboard.getClipboardImagePng();
    // A missing or empty image falls through to the text; an image over the limit does not, so
    // nothing is sent for it.
    if (png && !png->isEmpty()) {
        // The limit applies to the raw PNG bytes. Base64 adds a third, so 4,194,304 bytes become
        // 5,592,408 characters in the message.
        if (png->size() <= maxImageBytes) {
            sendControl(QJsonObject{{QStringLiteral("t"), QStringLiteral("clipboard_image")},
                                    {QStringLiteral("pngBase64"), QString::fromLatin1(png->toBase64())}});
        }
        co_return;
    }
    const QString plain = text.text();
    if (!plain.isEmpty()) {
        sendControl(QJsonObject{{QStringLiteral("t"), QStringLiteral("clipboard")},
                                {QStringLiteral("text"), plain.left(maxTextUnits)}});
    }
}
