#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Hands a web link to the system's browser. Callers pass only links that LinkPreviewSource allows
// to open; tests put a recording opener in its place.
class WebLinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the screen or the test.")

public:
    using QObject::QObject;

    virtual void open(const QUrl &link);
};
