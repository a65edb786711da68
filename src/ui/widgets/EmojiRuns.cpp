/*
 * Finds emoji in one pass over a text's code points. A position starts a run when it fits the
 * character classes below and the colour emoji font has a glyph for it; the run then grows over
 * modifiers, joined characters and a flag's second letter. The scan counts code points but Qt's
 * formats count UTF-16 units, so a table of offsets converts the ends.
 */
#include "ui/widgets/EmojiRuns.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringView>

#include <vector>

namespace {

constexpr char32_t variationText = 0xFE0E;
constexpr char32_t variationEmoji = 0xFE0F;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

// Symbols below the pictographic blocks that show as emoji without a variation selector.
bool isPresentedSymbol(char32_t c)
{
    return (c >= 0x2600 && c <= 0x27BF) // miscellaneous symbols, dingbats
        || c == 0x231A || c == 0x231B || (c >= 0x23E9 && c <= 0x23EC) || c == 0x23F0 || c == 0x23F3
        || (c >= 0x23F8 && c <= 0x23FA) || c == 0x2B1B || c == 0x2B1C || c == 0x2B50 || c == 0x2B55 || c == 0x3030
        || c == 0x303D || c == 0x3297 || c == 0x3299;
}

bool isPictographic(char32_t c)
{
    return c >= 0x1F000 && c <= 0x1FAFF;
}

// What may follow an emoji inside its sequence: selectors, keycap, skin tones, tags.
bool isModifier(char32_t c)
{
    // The joiner is missing here because it also takes in the character after it, which the scan
    // handles apart.
    return c == variationEmoji || c == keycap || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

bool isKeycapBase(char32_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*';
}

// Which characters the colour emoji font has, among those that may start or join an emoji: read once
// from the font, then only looked up, from any thread.
class EmojiFont
{
public:
    static const EmojiFont &current()
    {
        // Built at the first call; the language makes this initialisation safe across threads, and
        // the object is constant afterwards.
        static const EmojiFont font;
        return font;
    }
    bool installed() const { return _installed; }
    bool has(char32_t c) const
    {
        for (const Block &block : _blocks) {
            if (c >= block.first && c < block.first + char32_t(block.has.size())) {
                return block.has.at(c - block.first);
            }
        }
        return false;
    }

private:
    struct Block
    {
        char32_t first;
        std::vector<bool> has;
    };

    EmojiFont()
    {
        // Asked first because QFont would quietly substitute another font for a missing family,
        // and the glyph table would then describe the wrong one.
        if (!QFontDatabase::hasFamily(EmojiRuns::family())) {
            return;
        }
        QFont font(EmojiRuns::family());
        font.setPixelSize(16);
        const QRawFont raw = QRawFont::fromFont(font);
        _installed = raw.isValid();
        for (const auto &[first, last] : {std::pair<char32_t, char32_t>{0x20, 0x7F}, {0x2000, 0x33FF}, {0x1F000, 0x1FAFF}}) {
            // Both ends count, hence the added one: 0x20 to 0x7F makes 96 entries. That first
            // block is there for the keycap bases.
            Block block{first, std::vector<bool>(last - first + 1)};
            for (char32_t c = first; c <= last && _installed; ++c) {
                block.has[c - first] = raw.supportsCharacter(c);
            }
            _blocks.push_back(std::move(block));
        }
    }

    bool _installed = false;
    std::vector<Block> _blocks;
};

} // namespace

QString EmojiRuns::family()
{
    return QStringLiteral("Noto Color Emoji");
}

QList<std::pair<int, int>> EmojiRuns::of(const QString &text)
{
    QList<std::pair<int, int>> runs;
    const EmojiFont &font = EmojiFont::current();
    if (!font.installed()) {
        return runs;
    }
    const QList<uint> points = text.toUcs4();
    // UTF-16 offsets of each code point, and of the end.
    QList<int> offsets;
    offsets.reserve(points.size() + 1);
    int offset = 0;
    for (const uint c : points) {
        offsets.append(offset);
        offset += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    offsets.append(offset);
    // Past the end this gives 0, which belongs to no class, so the scan can look ahead without
    // checking bounds.
    const auto at = [&points](qsizetype i) { return i < points.size() ? char32_t(points.at(i)) : char32_t(0); };

    for (qsizetype i = 0; i < points.size();) {
        const char32_t c = at(i);
        const char32_t next = at(i + 1);
        // A digit, # or * is ordinary text unless a keycap follows, directly or after U+FE0F.
        // Other symbols outside the listed ones, such as U+2122, need U+FE0F next. U+FE0E rules
        // out any start.
        const bool starts = next != variationText && font.has(c)
            && (isPictographic(c) || isPresentedSymbol(c) || (next == variationEmoji && !isKeycapBase(c))
                || (isKeycapBase(c) && (next == keycap || (next == variationEmoji && at(i + 2) == keycap))));
        if (!starts) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        for (;;) {
            if (isModifier(at(end))) {
                ++end;
            } else if (at(end) == zeroWidthJoiner && end + 1 < points.size()) {
                // Takes the joiner and the character after it, whatever that is. A joiner that
                // ends the text has nothing to join and stays outside the run.
                end += 2;
            } else if (isPictographic(c) && c >= 0x1F1E6 && c <= 0x1F1FF && end == i + 1 && at(end) >= 0x1F1E6
                       && at(end) <= 0x1F1FF) {
                // Allowed only directly after the first letter, so four such letters in a row make
                // two flags, not one run.
                ++end; // the second letter of a flag
            } else {
                break;
            }
        }
        // For "a", U+1F44D, U+1F3FD the offsets are 0, 1, 3, 5. The run covers points 1 to 2, so
        // it starts at 1 with length 5 - 1 = 4. A run at the text's end needs the extra last
        // offset.
        runs.append({offsets.at(i), offsets.at(end) - offsets.at(i)});
        i = end;
    }
    return runs;
}

QList<QTextLayout::FormatRange> EmojiRuns::formats(const QString &text)
{
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[start, length] : of(text)) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setFontFamilies(QStringList{family()});
        formats.append(range);
    }
    return formats;
}
