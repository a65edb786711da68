/*
 * Carries one theme's colours as a plain value that QML can read property by property. light() and
 * dark() fill the fields directly, and the property list exposes those same fields. A new colour
 * therefore needs a field, a property and an entry in both functions.
 */
#pragma once

#include "ui/theme/ChatColors.h"

#include <QColor>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

// The colours of one theme, light or dark. Immutable.
struct ThemePalette
{
    // Q_GADGET ends with private access, so the fields need the "public:" below; private fields
    // would also stop the designated initialisers in light() and dark() from compiling.
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor screenBackground MEMBER screenBackground CONSTANT)
    Q_PROPERTY(QColor titleBar MEMBER titleBar CONSTANT)
    Q_PROPERTY(QColor onTitleBar MEMBER onTitleBar CONSTANT)
    Q_PROPERTY(QColor floatingButton MEMBER floatingButton CONSTANT)
    Q_PROPERTY(QColor onFloatingButton MEMBER onFloatingButton CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor notice MEMBER notice CONSTANT)
    Q_PROPERTY(QColor noticeAction MEMBER noticeAction CONSTANT)
    Q_PROPERTY(QColor onNotice MEMBER onNotice CONSTANT)
    Q_PROPERTY(QColor titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(QColor bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(QColor bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(QColor labelSmall MEMBER labelSmall CONSTANT)
    Q_PROPERTY(ChatColors chat MEMBER chat CONSTANT)

public:
    // AppTheme::dark() answers from this flag.
    bool isDark = false;
    QColor primary;
    QColor onPrimary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    // In the light theme surface, background and screenBackground are all white, so mixing them up
    // shows only in the dark theme, where they are 0x212121, 0x121212 and 0x181818.
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    QColor background;
    QColor onBackground;
    QColor screenBackground;
    // Equal to primary in the light theme but a dark grey in the dark one.
    QColor titleBar;
    QColor onTitleBar;
    QColor floatingButton;
    QColor onFloatingButton;
    QColor divider;
    // The same dark colour in both themes, so onNotice is white in both.
    QColor notice;
    QColor noticeAction;
    QColor onNotice;
    QColor titleMedium;
    QColor bodyLarge;
    QColor bodyMedium;
    // Equal to bodyMedium in the light theme and darker than it in the dark one.
    QColor labelSmall;
    // The settled chat colours of this theme; AppTheme::chatColors() can lie between two themes'
    // values.
    ChatColors chat;

    static ThemePalette light();
    static ThemePalette dark();
};
Q_DECLARE_METATYPE(ThemePalette)
