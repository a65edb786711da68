#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QQuickWindow;
class QVideoSink;

// What the host adds for calls: fake devices of one colour instead of the machine's, and the
// commands that look at video.
// - frames {target, path: ""}: how many frames the named VideoOutput's sink got since the first
//   time it was asked about (so the first answer is usually 0; ask until it grows).
// - pixel {target, path: ""}: the colour the window shows at the named item's centre, "#RRGGBB".
class HostMedia final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // From now on, calls capture a camera showing only this colour and a tone, and play what they
    // receive into a counting sink. Call before the program's root is built.
    static void installFakeDevices(quint32 argb);

    static bool handles(const QString &command);
    // {"ok": …} as HostCommands answers; not ok when the object is not what the command looks at.
    QJsonObject answer(const QString &command, QObject *object, QQuickWindow *window);

private:
    // None when the object has no video sink.
    std::optional<int> _framesOf(QObject *videoOutput);

    QHash<QVideoSink *, std::shared_ptr<int>> _frames;
};
