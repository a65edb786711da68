#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What a capture asks of the microphone and the camera.
struct MediaConstraints
{
    struct Audio
    {
        QString deviceId = QStringLiteral("default");
        bool echoCancellation = true;
        bool noiseSuppression = true;
        bool autoGainControl = true;
    };
    struct Video
    {
        QString facingMode = QStringLiteral("user");
        int idealWidth = 1280;
        int idealHeight = 720;
        int idealFrameRate = 15;
        int maxFrameRate = 24;
    };

    std::optional<Audio> audio;
    std::optional<Video> video;

    // The constraint map: "audio" and "video", each an object or false.
    QVariantMap toMap() const;
};
