#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <utility>

// Where a text holds emoji, so that they are drawn in the colour emoji font. A text's own font comes
// first wherever it has a glyph, and the usual text fonts have plain black ones for many emoji
// (faces, hearts, stars): without help those show in black beside coloured ones.
//
// An emoji is a picture character (the pictographic blocks, and the symbols and dingbats that phones
// offer as emoji), a symbol followed by the emoji variation selector, or a keycap, each with what
// joins or modifies it (skin tones, zero-width joiners, flags' tags). Only characters the colour
// emoji font has count; a character followed by the text variation selector never does.
namespace EmojiRuns {

// The colour emoji font's family.
QString family();
// The emoji sequences as [start, length) ranges in UTF-16 units; none where the colour emoji font
// is missing. Any thread.
QList<std::pair<int, int>> of(const QString &text);
// Formats that draw those ranges in the colour emoji font, for a QTextLayout of the text.
QList<QTextLayout::FormatRange> formats(const QString &text);

} // namespace EmojiRuns
