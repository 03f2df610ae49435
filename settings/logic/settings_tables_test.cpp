// Colour names, model keys and the attribute rows the pickers show.

#include "settings/logic/settings_tables.h"

#include <gtest/gtest.h>

TEST(ColorNames, NamesCompareExactlyAndUnknownIsWhite) {
    // Every colour number round-trips through its name, including white, which ColorFromName only
    // reaches through its fallback.
    for (int i = 0; i < kColorCount; ++i) {
        EXPECT_EQ(ColorFromName(ColorToName(i)), i) << i;
    }
    // Matching is case-sensitive, so "Red" is unknown and gives white.
    EXPECT_EQ(ColorFromName("Red"), kColorWhite);
    EXPECT_EQ(ColorFromName(""), kColorWhite);
    EXPECT_EQ(ColorFromName("lightgray"), kColorLightGray);
    EXPECT_EQ(ColorToName(16), "lightgray");
    EXPECT_EQ(ColorToName(15), "white");
    EXPECT_EQ(ColorToName(99), "white");
    EXPECT_EQ(ColorToName(-1), "white");
    EXPECT_EQ(kColorTable[kColorLightGray], (Rgb{0xDF, 0xDF, 0xDF}));
}

TEST(ModelKeys, UnknownKeyIsConsul2717) {
    EXPECT_EQ(ModelIndexFromKey("Model-2A"), kModel2A);
    EXPECT_EQ(ModelIndexFromKey("Model-Alfa2"), kModelAlfa2);
    // Lower case does not match "Model-1", so the key falls back to the last model.
    EXPECT_EQ(ModelIndexFromKey("model-1"), kModelC2717);
    EXPECT_EQ(ModelIndexFromKey(""), kModelC2717);
}

struct RowCase { int profile, palette; AttributeRow shown; };
class AttributeRowShown : public ::testing::TestWithParam<RowCase> {};

TEST_P(AttributeRowShown, ForProfileAndPalette) {
    const RowCase& c = GetParam();
    AttributeRows rows = InitialAttributeRows();
    // Row 4 is filled with values that appear in no other row, so the own-palette case proves that
    // the row comes from the settings and not from the zero placeholder.
    rows[kDefinedAttributeRow] = {1, 2, 3, 4};
    EXPECT_EQ(rows[AttributeRowFor(c.profile, c.palette)], c.shown);
}

// Mono and ColorAce are given different palettes to show that the palette is ignored outside
// profile 2.
INSTANTIATE_TEST_SUITE_P(Table, AttributeRowShown, ::testing::Values(
    RowCase{0, 2, {15, 15, 15, 15}},     // mono
    RowCase{1, 0, {15, 8, 15, 8}},       // standard
    RowCase{2, 0, {10, 9, 12, 13}},      // colour, RGB
    RowCase{2, 1, {15, 2, 9, 1}},        // colour, video
    RowCase{2, 2, {1, 2, 3, 4}},         // colour, own palette
    RowCase{3, 1, {15, 15, 15, 15}},     // ColorAce
    RowCase{4, 2, {15, 16, 8, 7}},       // grey shades of the PMD 85-3
    RowCase{5, 0, {7, 8, 16, 15}}));     // grey shades of the Didaktik Alfa
