#pragma once

#include <QByteArray>

// The browser that the link preview requests name, so that sites answer them with the page a
// person's browser gets.
inline QByteArray linkPreviewUserAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/146.0.0.0 Safari/537.36 Edg/146.0.0.0");
}
