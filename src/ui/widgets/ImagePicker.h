#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// What a picked picture becomes before anything else sees it: an upright copy of at most
// 2048 x 2048 pixels, JPEG at quality 95, in the temporary root's "picked-images" folder. The
// caller deletes it when done (the crop page does, when it owns it).
namespace ImagePicker {

inline constexpr int largestSide = 2048;
inline constexpr int jpegQuality = 95;

// Throws StateError when the picture cannot be read or the copy not written.
QCoro::Task<QString> preparedCopy(QString pickedFile);
// Makes the copy for the crop page and hands it to `ready`, or the failure's text to `failed`. When
// `owner` went meanwhile the copy is deleted and neither is called.
QCoro::Task<> prepareForCrop(QString pickedFile, QPointer<QObject> owner, std::function<void(const QString &)> ready,
                             std::function<void(const QString &)> failed);
// The same, synchronously, into the given folder.
QString writeCopy(const QString &pickedFile, const QString &folder);
// Whether this system has a camera to take a photo with.
bool hasCamera();

} // namespace ImagePicker
