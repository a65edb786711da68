/*
 * Fills in the complete light and dark palettes, each returned as a fresh value with its own flag
 * and the matching chat colours.
 */
#include "ui/theme/ThemePalette.h"

namespace {

// fromRgba() keeps the alpha byte, which the QColor(QRgb) constructor would replace with full
// opacity.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

} // namespace

// Designated initialisers must follow the order of the fields in ThemePalette. A colour left out
// would still compile and stay an invalid QColor, so a new one has to be added both here and in
// dark().
ThemePalette ThemePalette::light()
{
    return {
        .isDark = false,
        .primary = argb(0xFF00ACC1),
        .onPrimary = Qt::white,
        .onSecondary = Qt::black,
        .error = argb(0xFFE53935),
        .onError = Qt::white,
        .errorContainer = argb(0xFFFFDAD6),
        .onErrorContainer = argb(0xFF410002),
        // The secondary container is the toolkit's tone of the secondary colour.
        .secondaryContainer = argb(0xFFB2EBF2),
        .onSecondaryContainer = argb(0xFF002022),
        .surface = Qt::white,
        .onSurface = argb(0xFF222222),
        .surfaceContainerHighest = argb(0xFFF0F0F0),
        .background = Qt::white,
        .onBackground = Qt::black,
        .screenBackground = Qt::white,
        .titleBar = argb(0xFF00ACC1),
        .onTitleBar = Qt::white,
        .floatingButton = argb(0xFF00ACC1),
        .onFloatingButton = Qt::white,
        .divider = argb(0xFFE8E8E8),
        .notice = argb(0xFF1F2A33),
        .noticeAction = argb(0xFF00ACC1),
        .onNotice = Qt::white,
        .titleMedium = argb(0xFF222222),
        .bodyLarge = argb(0xFF222222),
        .bodyMedium = argb(0xFF8A8A8A),
        .labelSmall = argb(0xFF8A8A8A),
        .chat = ChatColors::light(),
    };
}

// The container colours of light(), 0xFFFFDAD6 and 0xFFB2EBF2, become onErrorContainer and
// onSecondaryContainer here. The title bar turns grey instead of following primary, while error
// and the notice background stay as in light().
ThemePalette ThemePalette::dark()
{
    return {
        .isDark = true,
        .primary = argb(0xFF4DD0E1),
        .onPrimary = Qt::white,
        .onSecondary = Qt::black,
        .error = argb(0xFFE53935),
        .onError = Qt::white,
        .errorContainer = argb(0xFF5C1B1B),
        .onErrorContainer = argb(0xFFFFDAD6),
        .secondaryContainer = argb(0xFF1F4F55),
        .onSecondaryContainer = argb(0xFFB2EBF2),
        .surface = argb(0xFF212121),
        .onSurface = argb(0xFFE0E0E0),
        .surfaceContainerHighest = argb(0xFF303030),
        .background = argb(0xFF121212),
        .onBackground = Qt::white,
        .screenBackground = argb(0xFF181818),
        .titleBar = argb(0xFF242424),
        .onTitleBar = Qt::white,
        .floatingButton = argb(0xFF4DD0E1),
        .onFloatingButton = Qt::white,
        .divider = argb(0xFF303030),
        .notice = argb(0xFF1F2A33),
        .noticeAction = argb(0xFF4DD0E1),
        .onNotice = Qt::white,
        .titleMedium = argb(0xFFE0E0E0),
        .bodyLarge = argb(0xFFE0E0E0),
        .bodyMedium = argb(0xFF8A8A8A),
        .labelSmall = argb(0xFF6A6A6A),
        .chat = ChatColors::dark(),
    };
}
