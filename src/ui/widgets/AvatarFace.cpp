/*
 * Holds a name and a kind and derives the colour, initial and icon from them through AvatarLook at
 * each read. Nothing derived is stored, so the one changed() signal is enough to refresh them all.
 */
#include "ui/widgets/AvatarFace.h"

#include "ui/widgets/AvatarLook.h"

void AvatarFace::setName(const QString &name)
{
    // An unchanged value emits nothing, which spares the bindings a needless update.
    if (name == _name) {
        return;
    }
    _name = name;
    Q_EMIT changed();
}

void AvatarFace::setKind(int kind)
{
    if (kind == _kind) {
        return;
    }
    // The number is kept as given, even out of range; only kindValue() maps it to a valid kind.
    _kind = kind;
    Q_EMIT changed();
}

AppAvatarKind::Value AvatarFace::kindValue() const
{
    // An out-of-range kind from QML draws like a person rather than an undefined enum value.
    return (_kind >= AppAvatarKind::Person && _kind <= AppAvatarKind::Bot) ? AppAvatarKind::Value(_kind)
                                                                             : AppAvatarKind::Person;
}

QColor AvatarFace::color() const
{
    return AvatarLook::background(_name, kindValue());
}

QString AvatarFace::initial() const
{
    return AvatarLook::initial(_name);
}

QString AvatarFace::iconGlyph() const
{
    return AvatarLook::iconGlyph(kindValue());
}
