#pragma once

#include <QString>
#include <QVariant>

// The methods of the clipboard channel ("talvo.desktop_clipboard/methods") over QClipboard: file
// lists as file URLs (text/uri-list, and x-special/gnome-copied-files for file managers that read
// only that), images as PNG bytes through QImage. Needs a QGuiApplication. A HostMethodChannel
// handler; a malformed argument is a host failure.
class QtClipboardHostHandler
{
public:
    QVariant operator()(const QString &method, const QVariant &argument) const;

private:
    static QVariant _filePaths();
    static bool _setFilePaths(const QVariant &argument);
    static QVariant _imagePng();
    static bool _setImagePng(const QVariant &argument);
};
