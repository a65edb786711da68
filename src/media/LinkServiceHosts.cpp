/*
 * Supplies the table of service host names in a real and a test variant, and the one rule by which
 * a host is matched to a table entry. Callers receive the table as a value or reference and pass
 * its fields to isHostOrSubdomain, so swapping the table redirects the matching without touching
 * the matching code.
 */
#include "media/LinkServiceHosts.h"

const LinkServiceHosts &LinkServiceHosts::real()
{
    // Built on the first call and kept until the program ends, so the reference may be held. The
    // port is not set here and stays -1, which QUrl reads as no explicit port.
    static const LinkServiceHosts hosts{
        .youTubeMain = QStringLiteral("youtube.com"),
        .youTubeShort = QStringLiteral("youtu.be"),
        .youTubeWww = QStringLiteral("www.youtube.com"),
        .youTubeThumbnail = QStringLiteral("i.ytimg.com"),
        .ruTube = QStringLiteral("rutube.ru"),
        .vkMain = QStringLiteral("vk.com"),
        .vkVideo = QStringLiteral("vkvideo.ru"),
        .vkMobileVideo = QStringLiteral("m.vkvideo.ru"),
        .vkLogin = QStringLiteral("login.vk.com"),
        .vkImageServers = QStringLiteral("userapi.com"),
        .soundCloudMain = QStringLiteral("soundcloud.com"),
        .ok = QStringLiteral("ok.ru"),
        .kinopoisk = QStringLiteral("kinopoisk.ru"),
        .kinopoiskImages = QStringLiteral("st.kp.yandex.net"),
        .yandexMusic = QStringLiteral("music.yandex.ru"),
        .appleMusic = QStringLiteral("music.apple.com"),
        .spotify = QStringLiteral("spotify.com"),
        .yandexSso = QStringLiteral("sso.yandex.ru"),
        .yandexSignIn = QStringLiteral("passport.yandex.ru"),
    };
    return hosts;
}

// Returns a fresh copy, so a test can set the port of its own server without affecting other
// users.
LinkServiceHosts LinkServiceHosts::forTests()
{
    // Hosts that lookups connect to have one label under talvo.test, as the test certificate's
    // wildcard covers only those.
    const auto test = [](const char *name) { return QString::fromLatin1(name) + QStringLiteral(".talvo.test"); };
    return LinkServiceHosts{
        .youTubeMain = test("youtube"),
        .youTubeShort = test("yt"),
        .youTubeWww = test("youtube-www"),
        .youTubeThumbnail = test("ytimg"),
        .ruTube = test("rutube"),
        .vkMain = test("vk"),
        .vkVideo = test("vkvideo"),
        .vkMobileVideo = test("m-vkvideo"),
        .vkLogin = test("login.vk"),
        .vkImageServers = test("userapi"),
        .soundCloudMain = test("soundcloud"),
        .ok = test("ok"),
        .kinopoisk = test("kinopoisk"),
        .kinopoiskImages = test("kpimages"),
        .yandexMusic = test("music.yandex"),
        .appleMusic = test("music.apple"),
        .spotify = test("spotify"),
        .yandexSso = test("sso.yandex"),
        .yandexSignIn = test("passport.yandex"),
    };
}

// Compares letter case exactly, so the host must be lower-cased beforehand, as isWrapperLink does.
bool LinkServiceHosts::isHostOrSubdomain(const QString &host, const QString &domain)
{
    // Without this an empty domain would match an empty host and any host ending in a full stop.
    if (domain.isEmpty()) {
        return false;
    }
    // Without building "." + domain: this runs for every known service on every link shown.
    const qsizetype dot = host.size() - domain.size() - 1;
    // For "m.vkvideo.ru" and "vkvideo.ru" dot is 12 - 10 - 1 = 1, where the full stop stands, so
    // they match. For "notvk.com" and "vk.com" it is 2, the letter "t", so they do not. A host too
    // short for a subdomain gives a negative index, which must be ruled out before at().
    return host == domain || (dot >= 0 && host.at(dot) == QLatin1Char('.') && host.endsWith(domain));
}
