/*
 * Maps between the stored settings texts and the index numbers the settings window works with, for
 * models and colours, and picks which row of attribute colours the pickers show. Lookups by text
 * compare exactly, so case matters, and any text that matches nothing falls back to a fixed
 * default rather than failing. Colour numbers index kColorTable and kColorNames in parallel. Row 4
 * of the attribute rows starts as zeros and is meant to be overwritten from the settings before it
 * is shown.
 */
#include "settings/logic/settings_tables.h"

#include <algorithm>

bool HasChange(const ChangeList& list, int code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

const std::array<const char*, kModelCount> kModelKeys{"Model-1",    "Model-2",    "Model-2A",    "Model-3",
                                                      "Model-Mato", "Model-Alfa", "Model-Alfa2", "Model-C2717"};

const std::array<const char*, kModelCount> kModelCaptions{"PMD 85-1", "PMD 85-2",      "PMD 85-2A",       "PMD 85-3",
                                                       "Maťo",     "Didaktik Alfa", "Didaktik Alfa 2", "Consul 2717"};

// The last key is never compared: the loop stops one short and the fallback returns kModelC2717
// both for "Model-C2717" and for any unmatched text, such as "model-1".
int ModelIndexFromKey(std::string_view key) {
    for (int i = 0; i < kModelCount - 1; ++i)
        if (key == kModelKeys[i]) return i;
    return kModelC2717;
}

bool IsPmd85Model(int model) { return model >= kModel1 && model <= kModel3; }

const std::array<Rgb, kColorCount> kColorTable{{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    {0xDF, 0xDF, 0xDF},
}};

const std::array<const char*, kColorCount> kColorNames{
    "black", "maroon", "green", "olive", "navy", "purple", "teal", "gray", "silver",
    "red", "lime", "yellow", "blue", "fuchsia", "aqua", "white", "lightgray"};

int ColorFromName(std::string_view name) {
    // White is skipped here because the fallback already returns it, so "white" and every unknown
    // name both give 15.
    for (int i = 0; i < kColorCount; ++i)
        if (i != kColorWhite && name == kColorNames[i]) return i;
    return kColorWhite;
}

std::string ColorToName(int color) {
    // Negative and too-large numbers both give "white", so a bad stored number round-trips to
    // colour 15.
    if (color < 0 || color >= kColorCount) return kColorNames[kColorWhite];
    return kColorNames[color];
}

AttributeRows InitialAttributeRows() {
    return {{
        {15, 15, 15, 15},  // mono and ColorAce
        {15, 8, 15, 8},    // standard
        {10, 9, 12, 13},   // colour, RGB output
        {15, 2, 9, 1},     // colour, video output
        {0, 0, 0, 0},      // colour, own palette: read from the settings
        {15, 16, 8, 7},    // grey shades of the PMD 85-3
        {7, 8, 16, 15},    // grey shades of the Didaktik Alfa
    }};
}

int AttributeRowFor(int colorProfile, int palette) {
    switch (colorProfile) {
    case 0: return 0;
    case 1: return 1;
    // The colour profile spreads over three rows by palette: palette 0 gives row 2 (RGB), 1 gives
    // row 3 (video), 2 gives row 4 (own colours). A palette of 7 clamps to 2 and shows row 4, and
    // -1 clamps to 0 and shows row 2.
    case 2: return std::clamp(palette, 0, 2) + 2;
    // Profile 3 shares row 0 with mono, all four attributes white.
    case 3: return 0;
    case 4: return 5;
    case 5: return 6;
    // Unknown profiles show the standard row.
    default: return 1;
    }
}
