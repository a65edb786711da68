#include "remote/QtClipboardHostHandler.h"

#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString pngType = QStringLiteral("image/png");

QClipboard &clipboard()
{
    return *QGuiApplication::clipboard();
}

QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

// "copy" or "cut", then one file URL a line.
QList<QUrl> gnomeUrls(const QByteArray &data)
{
    QList<QUrl> urls;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty()) {
            urls.append(QUrl::fromEncoded(line));
        }
    }
    return urls;
}

} // namespace

QVariant QtClipboardHostHandler::operator()(const QString &method, const QVariant &argument) const
{
    if (method == QLatin1String("getClipboardFilePaths")) {
        return _filePaths();
    }
    if (method == QLatin1String("setClipboardFilePaths")) {
        return _setFilePaths(argument);
    }
    if (method == QLatin1String("getClipboardImagePng")) {
        return _imagePng();
    }
    if (method == QLatin1String("setClipboardImagePng")) {
        return _setImagePng(argument);
    }
    HostMethodChannel::notImplemented(DesktopHostChannels::clipboardName, method);
}

QVariant QtClipboardHostHandler::_filePaths()
{
    const QMimeData *data = clipboard().mimeData();
    if (!data) {
        return {};
    }
    QStringList paths = data->hasUrls() ? localFiles(data->urls()) : QStringList();
    if (paths.isEmpty() && data->hasFormat(gnomeCopiedFiles)) {
        paths = localFiles(gnomeUrls(data->data(gnomeCopiedFiles)));
    }
    return paths.isEmpty() ? QVariant() : QVariant(QVariantList(paths.begin(), paths.end()));
}

bool QtClipboardHostHandler::_setFilePaths(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QVariantList && argument.typeId() != QMetaType::QStringList) {
        throw HostMethodException(QStringLiteral("setClipboardFilePaths takes a list of paths"));
    }
    QList<QUrl> urls;
    QByteArray gnome("copy");
    for (const QVariant &item : argument.toList()) {
        if (item.typeId() != QMetaType::QString || item.toString().isEmpty()) {
            throw HostMethodException(QStringLiteral("setClipboardFilePaths takes a list of paths"));
        }
        const QUrl url = QUrl::fromLocalFile(item.toString());
        urls.append(url);
        gnome += '\n' + url.toEncoded();
    }
    if (urls.isEmpty()) {
        return false;
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setData(gnomeCopiedFiles, gnome);
    clipboard().setMimeData(data);
    return true;
}

QVariant QtClipboardHostHandler::_imagePng()
{
    const QMimeData *data = clipboard().mimeData();
    if (!data) {
        return {};
    }
    if (data->hasFormat(pngType)) {
        return data->data(pngType);
    }
    const QImage image = clipboard().image();
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw HostMethodException(QStringLiteral("The clipboard image could not be written as PNG"));
    }
    return png;
}

bool QtClipboardHostHandler::_setImagePng(const QVariant &argument)
{
    if (argument.typeId() != QMetaType::QByteArray) {
        throw HostMethodException(QStringLiteral("setClipboardImagePng takes PNG bytes"));
    }
    const QByteArray png = argument.toByteArray();
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        return false;
    }
    auto *data = new QMimeData;
    data->setImageData(image);
    data->setData(pngType, png);
    clipboard().setMimeData(data);
    return true;
}
