#include "support/InMemoryClipboard.h"

#include "remote/DesktopHostChannels.h"

InMemoryClipboard::InMemoryClipboard()
{
    _channel = std::make_shared<HostMethodChannel>(
        DesktopHostChannels::clipboardName,
        [state = _state](const QString &method, const QVariant &argument) -> QVariant {
            if (method == QLatin1String("getClipboardFilePaths")) {
                return state->files.isEmpty() ? QVariant()
                                              : QVariant(QVariantList(state->files.begin(), state->files.end()));
            }
            if (method == QLatin1String("setClipboardFilePaths")) {
                state->files = argument.toStringList();
                return true;
            }
            if (method == QLatin1String("getClipboardImagePng")) {
                return state->png.isEmpty() ? QVariant() : QVariant(state->png);
            }
            if (method == QLatin1String("setClipboardImagePng")) {
                state->png = argument.toByteArray();
                return true;
            }
            HostMethodChannel::notImplemented(DesktopHostChannels::clipboardName, method);
        });
}

void InMemoryClipboard::setText(const QString &text)
{
    _state->text = text;
    _state->textsSet.append(text);
}
