#pragma once
// The Centronics printer's character shapes: 224 glyphs for the characters 32 to 255, 12 rows
// each from the top, bits 5 to 0 of a row the six dots from left to right (bits 7 and 6 are 0).
// Row 10 is the underline row and no letter uses it.
//   32-127    letters, digits and signs
//   128-191   2 x 3 block mosaics: for character 128 + n, band b (rows 4b to 4b+3) has its left
//             three dots set when bit 2b of n is set and its right three when bit 2b+1 is
//   192-250   the alternate set's letters: lower-case accented letters from 192, capitals from 224
//   251       every dot set
//   252-255   blank

#include <array>
#include <cstdint>

constexpr int kPrinterFontGlyphs = 224;
constexpr int kPrinterGlyphRows = 12;
using PrinterGlyph = std::array<uint8_t, kPrinterGlyphRows>;

const std::array<PrinterGlyph, kPrinterFontGlyphs>& PrinterFont();
const PrinterGlyph& PrinterGlyphFor(int character);   // characters 32 to 255
