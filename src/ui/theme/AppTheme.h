#pragma once

#include "ui/theme/ChatColors.h"
#include "ui/theme/ThemePalette.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The theme of this run for QML: the light or dark palette as ThemeNotifier says ("system" asks
// the platform palette), which the root window hands to the Material style. The chat colours move
// to the new theme's over 200 ms when the theme changes.
//
// One process-wide instance on the interface thread.
class AppTheme final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The colours of the active theme.
    Q_PROPERTY(ThemePalette colors READ colors NOTIFY changed)
    // Whether the active theme is the dark one.
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    // The chat colours, part-way between the themes while a change animates.
    Q_PROPERTY(ChatColors chatColors READ chatColors NOTIFY chatColorsChanged)

public:
    static constexpr int changeAnimationMs = 200;
    // Whether the platform's palette is a dark one; tests install their own.
    using PlatformPrefersDark = std::function<bool()>;

    static AppTheme &instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);
    static void setPlatformPrefersDark(PlatformPrefersDark source);

    ThemePalette colors() const { return _palette; }
    bool dark() const { return _palette.isDark; }
    ChatColors chatColors() const { return _chatColors; }

    // Follows ThemeNotifier and the platform again.
    void reload();

Q_SIGNALS:
    void changed();
    void chatColorsChanged();

private:
    AppTheme();

    ThemePalette _palette;
    ChatColors _chatColors;
    QVariantAnimation _chatColorsAnimation;
};
