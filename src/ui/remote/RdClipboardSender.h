#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>

#include <functional>

class DesktopClipboardService;
class TextClipboard;

// Sends the viewer's clipboard to the host: its files when it holds any, else its PNG image (none
// at all when the image is over 4 MiB), else its text cut to 65,536 UTF-16 code units.
// Event loop thread only.
class RdClipboardSender
{
public:
    using SendControl = std::function<void(const QJsonObject &)>;
    using SendFiles = std::function<QCoro::Task<>(QStringList)>;

    static constexpr qsizetype maxImageBytes = 4 * 1024 * 1024;
    static constexpr qsizetype maxTextUnits = 65'536;

    // The clipboards must outlive the sender's runs.
    RdClipboardSender(DesktopClipboardService &clipboard, TextClipboard &text, SendControl sendControl,
                      SendFiles sendFiles);

    QCoro::Task<> send() const;

private:
    DesktopClipboardService &_clipboard;
    TextClipboard &_text;
    SendControl _sendControl;
    SendFiles _sendFiles;
};
