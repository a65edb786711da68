/*
 * Chooses what an avatar without a picture shows. People and groups get a colour picked from a
 * palette by their name, the other kinds a fixed colour and an icon. The functions keep no state,
 * so the same name and kind give the same look each time.
 */
#include "ui/widgets/AvatarLook.h"

#include "ui/widgets/NameHash.h"

#include <array>

namespace {

// The name selects a position here, so reordering or resizing a palette changes the colours of
// existing avatars.
constexpr std::array<QRgb, 8> personPalette{0xFFE57373, 0xFFFF8A65, 0xFF26A69A, 0xFF42A5F5,
                                             0xFF7E57C2, 0xFF66BB6A, 0xFFD4A017, 0xFF8D6E63};
constexpr std::array<QRgb, 8> groupPalette{0xFF8E24AA, 0xFF3949AB, 0xFF00897B, 0xFFEF6C00,
                                           0xFF6D4C41, 0xFF546E7A, 0xFFC62828, 0xFF2E7D32};

QRgb fromPalette(const std::array<QRgb, 8> &palette, QStringView name)
{
    // The index is used unchecked, so the bucket has to lie between 0 and 7 for these palettes.
    return palette[static_cast<size_t>(NameHash::bucket(name, int(palette.size())))];
}

} // namespace

QColor AvatarLook::background(QStringView name, AppAvatarKind::Value kind)
{
    switch (kind) {
    case AppAvatarKind::Person:
        return QColor::fromRgba(fromPalette(personPalette, name));
    case AppAvatarKind::Group:
        return QColor::fromRgba(fromPalette(groupPalette, name));
    // From here on the name plays no part: all channels share one colour, and so do all bots.
    case AppAvatarKind::Channel:
        return QColor::fromRgba(0xFF5E35B1);
    case AppAvatarKind::SavedMessages:
        return QColor::fromRgba(0xFF2AABEE);
    case AppAvatarKind::Bot:
        return QColor::fromRgba(0xFF0097A7);
    }
    // Reached only by a value that is none of the enumerators, which the quint8 enum can hold.
    return QColor::fromRgba(personPalette[0]);
}

QString AvatarLook::initial(QStringView name)
{
    const QStringView trimmed = name.trimmed();
    // Empty and blank names both end here; "  anna" is trimmed and gives "A".
    if (trimmed.isEmpty()) {
        return QStringLiteral("?");
    }
    return QString(trimmed.front()).toUpper();
}

QString AvatarLook::iconGlyph(AppAvatarKind::Value kind)
{
    switch (kind) {
    case AppAvatarKind::SavedMessages:
        // The glyphs are private-use characters, which show as icons only in the Material Icons
        // font.
        return QStringLiteral("\ue866"); // bookmark
    case AppAvatarKind::Bot:
        return QStringLiteral("\uf06c"); // smart_toy
    case AppAvatarKind::Channel:
        return QStringLiteral("\uef49"); // campaign
    case AppAvatarKind::Person:
    case AppAvatarKind::Group:
        break;
    }
    // An empty result tells the caller that this kind has no icon and shows its initial.
    return {};
}
