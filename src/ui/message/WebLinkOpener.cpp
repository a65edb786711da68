/*
 * Opens links through the desktop's URL handler and ignores the result.
 */
#include "ui/message/WebLinkOpener.h"

#include <QDesktopServices>

void WebLinkOpener::open(const QUrl &link)
{
    QDesktopServices::openUrl(link);
}
