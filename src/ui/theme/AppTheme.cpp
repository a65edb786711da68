/*
 * Holds the colours in use and switches them when the theme mode resolves to the other brightness.
 * reload, run on each ThemeNotifier change, replaces the palette at once and emits changed, then
 * fades the chat colours to the new set, emitting chatColorsChanged along the way.
 */
#include "ui/theme/AppTheme.h"

#include "ui/theme/ThemeNotifier.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace {

bool paletteIsDark()
{
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

AppTheme::PlatformPrefersDark &platformPrefersDark()
{
    static AppTheme::PlatformPrefersDark source = paletteIsDark;
    return source;
}

ThemePalette paletteFor(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return ThemePalette::light();
    case ThemeMode::dark:
        return ThemePalette::dark();
    case ThemeMode::system:
        break;
    }
    return platformPrefersDark()() ? ThemePalette::dark() : ThemePalette::light();
}

} // namespace

AppTheme::AppTheme() : _palette(paletteFor(ThemeNotifier::instance().value())), _chatColors(_palette.chat)
{
    _chatColorsAnimation.setDuration(changeAnimationMs);
    _chatColorsAnimation.setStartValue(0.0);
    _chatColorsAnimation.setEndValue(1.0);
    connect(&ThemeNotifier::instance(), &ChangeNotifier::changed, this, &AppTheme::reload);
}

AppTheme &AppTheme::instance()
{
    // Never destroyed: its animation must not outlive the application object at exit.
    static auto *theme = new AppTheme;
    return *theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    auto &theme = instance();
    QJSEngine::setObjectOwnership(&theme, QJSEngine::CppOwnership);
    return &theme;
}

void AppTheme::setPlatformPrefersDark(PlatformPrefersDark source)
{
    // An empty source restores the palette check. The colours shown stay until the next reload.
    platformPrefersDark() = source ? std::move(source) : PlatformPrefersDark(paletteIsDark);
}

void AppTheme::reload()
{
    const ThemePalette next = paletteFor(ThemeNotifier::instance().value());
    // Going from dark to system on a dark platform, for example, changes nothing and starts no
    // fade.
    if (next.isDark == _palette.isDark) {
        return;
    }
    _palette = next;
    Q_EMIT changed();

    _chatColorsAnimation.stop();
    // Without this the former fade's handlers would run beside the new ones and pull towards the
    // old target. Starting from _chatColors lets an interrupted fade go on from the colours shown.
    _chatColorsAnimation.disconnect(this);
    const ChatColors from = _chatColors;
    const ChatColors to = next.chat;
    connect(&_chatColorsAnimation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &t) {
        _chatColors = from.lerp(to, t.toDouble());
        Q_EMIT chatColorsChanged();
    });
    connect(&_chatColorsAnimation, &QAbstractAnimation::finished, this, [this, to] {
        _chatColors = to;
        Q_EMIT chatColorsChanged();
    });
    _chatColorsAnimation.start();
}
