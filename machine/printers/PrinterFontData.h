#pragma once
// The drawings the printer font is made from (PrinterFontData.cpp).

#include <cstdint>

struct GlyphArt {
    uint8_t character;
    uint8_t top;        // the row of the first drawn row
    const char* rows;   // rows from the top one down, separated by blanks; "#" a dot
};

struct AccentArt {
    uint8_t character;
    char base;          // the letter under the accent
    uint8_t top;
    const char* rows;   // the accent, drawn over the letter; empty for a plain letter
};

extern const GlyphArt kPrinterShapes[];
extern const int kPrinterShapeCount;
extern const AccentArt kPrinterAccented[];
extern const int kPrinterAccentedCount;
