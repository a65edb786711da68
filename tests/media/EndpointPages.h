#pragma once

#include "server/MediaEndpoint.h"

#include <QByteArray>

// The pages the link preview tests put on the development server's media endpoint.
namespace EndpointPages {

inline devserver::MediaEndpoint::Page page(const QByteArray &body, const QByteArray &contentType = "text/html", int status = 200)
{
    devserver::MediaEndpoint::Page page;
    page.body = body;
    page.contentType = contentType;
    page.status = status;
    return page;
}

inline devserver::MediaEndpoint::Page redirectTo(const QByteArray &location)
{
    devserver::MediaEndpoint::Page redirect = page({}, "text/html", 302);
    redirect.headers.append({"Location", location});
    return redirect;
}

} // namespace EndpointPages
