#pragma once

#include "ui/message/WebLinkOpener.h"

#include <QList>
#include <QUrl>

// Keeps the links it is asked to open instead of opening them.
class RecordingOpener : public WebLinkOpener
{
public:
    QList<QUrl> opened;
    void open(const QUrl &link) override { opened.append(link); }
};
