/*
 * Builds the 224-glyph printer font once, from drawings, and hands out its glyphs. Draw sets the
 * dots of a "#"/"." picture into one glyph, and BuildFont fills the table in a fixed order: the
 * plain shapes first, then the accented letters, each copied from its already drawn base letter
 * with the accent drawn on top. After those come the computed block mosaics and the full and blank
 * glyphs, which overwrite anything drawn at their codes. PrinterFont builds the table on first
 * use, and PrinterGlyphFor picks one glyph from it.
 */
#include "PrinterFont.h"

#include "PrinterFontData.h"

namespace {

// Draws rows of "#" and "." into the glyph from the given row down; column c is bit 5 - c.
void Draw(PrinterGlyph& glyph, int top, const char* rows)
{
    int row = top, column = 0;
    for (const char* p = rows; *p; ++p) {
        // A blank ends a drawn row, so the next character lands in column 0 of the row below.
        if (*p == ' ') {
            ++row;
            column = 0;
            continue;
        }
        // Dots past row 11 or column 5 are dropped, not wrapped. For example, "#" in column 2 sets
        // 0x20 >> 2 = 0x08.
        if (row < kPrinterGlyphRows && column < 6 && *p == '#')
            glyph[row] |= uint8_t(0x20 >> column);
        ++column;
    }
}

std::array<PrinterGlyph, kPrinterFontGlyphs> BuildFont()
{
    std::array<PrinterGlyph, kPrinterFontGlyphs> font{};
    for (int i = 0; i < kPrinterShapeCount; ++i)
        Draw(font[kPrinterShapes[i].character - 32], kPrinterShapes[i].top, kPrinterShapes[i].rows);
    for (int i = 0; i < kPrinterAccentedCount; ++i) {
        const AccentArt& a = kPrinterAccented[i];
        PrinterGlyph& glyph = font[a.character - 32];
        // The accented glyph starts as a copy of its base letter. The cast keeps a char above 127
        // from becoming a negative index.
        glyph = font[uint8_t(a.base) - 32];
        Draw(glyph, a.top, a.rows);
    }
    // Block mosaics: three bands of four rows, two halves of three dots each.
    for (int n = 0; n < 64; ++n) {
        // For n = 5 (bits 0 and 2), rows 0 to 3 and rows 4 to 7 get 0x38 (left half), and rows 8
        // to 11 stay 0.
        PrinterGlyph& glyph = font[128 + n - 32];
        for (int band = 0; band < 3; ++band) {
            uint8_t row = 0;
            if (n & (1 << (2 * band)))
                row |= 0x38;
            if (n & (1 << (2 * band + 1)))
                row |= 0x07;
            for (int r = 0; r < 4; ++r)
                glyph[4 * band + r] = row;
        }
    }
    // These run last, so they replace whatever an earlier drawing put at 251 to 255.
    font[251 - 32].fill(0x3F);
    for (int c = 252; c <= 255; ++c)
        font[c - 32].fill(0);
    return font;
}

}  // namespace

const std::array<PrinterGlyph, kPrinterFontGlyphs>& PrinterFont()
{
    // A function-local static, so BuildFont runs only on the first call; C++ makes that first
    // initialisation thread-safe.
    static const std::array<PrinterGlyph, kPrinterFontGlyphs> font = BuildFont();
    return font;
}

const PrinterGlyph& PrinterGlyphFor(int character)
{
    // Codes outside 32 to 255 get the glyph for 32, which keeps the index inside the table.
    if (character < 32 || character > 255)
        character = 32;
    return PrinterFont()[character - 32];
}
