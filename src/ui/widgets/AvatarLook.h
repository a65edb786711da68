#pragma once

#include "ui/widgets/AppAvatarKind.h"

#include <QColor>
#include <QString>
#include <QStringView>

// How an avatar without a picture looks: its background colour, its initial and, for the kinds that
// show an icon instead, the icon's Material Icons code point.
namespace AvatarLook {

QColor background(QStringView name, AppAvatarKind::Value kind);

// The first UTF-16 code unit of the trimmed name, upper-cased; "?" when nothing is left.
QString initial(QStringView name);

// Empty for the kinds that show the initial.
QString iconGlyph(AppAvatarKind::Value kind);

} // namespace AvatarLook
