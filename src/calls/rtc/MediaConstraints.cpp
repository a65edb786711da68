/*
 * Builds one nested variant map from the two optionals and writes both keys in either case: a kind
 * that was not asked for appears as a plain false instead of being absent.
 */
#include "calls/rtc/MediaConstraints.h"

QVariantMap MediaConstraints::toMap() const
{
    QVariantMap map;
    if (audio) {
        map.insert(QStringLiteral("audio"),
                   QVariantMap{{QStringLiteral("deviceId"), audio->deviceId},
                               {QStringLiteral("echoCancellation"), audio->echoCancellation},
                               {QStringLiteral("noiseSuppression"), audio->noiseSuppression},
                               {QStringLiteral("autoGainControl"), audio->autoGainControl}});
    } else {
        map.insert(QStringLiteral("audio"), false);
    }
    if (video) {
        // Size and frame rate are nested maps holding an "ideal" wish, while facingMode is a bare
        // value. The frame rate alone also carries an upper bound: the default constraints give
        // {ideal: 15, max: 24}.
        map.insert(QStringLiteral("video"),
                   QVariantMap{{QStringLiteral("facingMode"), video->facingMode},
                               {QStringLiteral("width"), QVariantMap{{QStringLiteral("ideal"), video->idealWidth}}},
                               {QStringLiteral("height"), QVariantMap{{QStringLiteral("ideal"), video->idealHeight}}},
                               {QStringLiteral("frameRate"),
                                QVariantMap{{QStringLiteral("ideal"), video->idealFrameRate},
                                            {QStringLiteral("max"), video->maxFrameRate}}}});
    } else {
        map.insert(QStringLiteral("video"), false);
    }
    return map;
}
