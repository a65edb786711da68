#include "support/RemoteDesktopTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

namespace RemoteDesktopTestFiles {

RdFileRootsSource rootsIn(const QString &profile, std::shared_ptr<std::function<void()>> onRead)
{
    for (const char *folder : {"Desktop", "Documents", "Downloads"}) {
        QDir().mkpath(profile + u'/' + QLatin1String(folder));
    }
    return {[profile, onRead] {
                if (onRead && *onRead) {
                    std::exchange(*onRead, nullptr)();
                }
                return std::optional(profile);
            },
            [profile] { return QStringList{profile + "/.talvo"}; }};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator{seed ? seed : quint32(size)};
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace RemoteDesktopTestFiles
