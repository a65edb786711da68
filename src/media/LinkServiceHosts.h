#pragma once

#include <QString>

// The host names of the services whose links get a labelled preview card and a remote lookup, and
// of the sign-in pages that wrap other links. One table, so that tests can swap in hosts of their
// own (`forTests`, under talvo.test) and everything else keeps the real ones.
struct LinkServiceHosts
{
    QString youTubeMain;      // and any subdomain
    QString youTubeShort;     // exactly
    QString youTubeWww;       // oEmbed endpoint
    QString youTubeThumbnail; // video thumbnails
    QString ruTube;
    QString vkMain;
    QString vkVideo;
    QString vkMobileVideo;
    QString vkLogin;          // sign-in wrapper, and any subdomain
    QString vkImageServers;   // numbered image servers live under this domain
    QString soundCloudMain;   // its short-link host is a subdomain
    QString ok;
    QString kinopoisk;
    QString kinopoiskImages;
    QString yandexMusic;
    QString appleMusic;
    QString spotify;          // its web player host is a subdomain
    QString yandexSso;        // sign-in wrapper
    QString yandexSignIn;     // any host under it (not the domain itself) is a sign-in wrapper
    int port = -1;            // of the URLs lookups build; tests point it at their local server

    static const LinkServiceHosts &real();
    static LinkServiceHosts forTests();

    // The host itself or any host that ends with "." and it.
    static bool isHostOrSubdomain(const QString &host, const QString &domain);
};
