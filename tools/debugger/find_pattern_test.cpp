// The find window's pattern: what typing into each field does, and what the fields show.

#include <gtest/gtest.h>

#include "find_pattern.h"

namespace {

using Bytes = std::array<uint8_t, FindPattern::kSize>;

TEST(FindPattern, TypingAbInTheTextUsesTwoBytesAndUntickingDropsThem)
{
    FindPattern p;
    EXPECT_FALSE(p.CanFind());
    EXPECT_EQ(p.Text(), " .   .   .   .   .   .   .   .");
    EXPECT_TRUE(p.TextEdited(" A   .   .   .   .   .   .   ."));
    EXPECT_TRUE(p.TextEdited(" A   B   .   .   .   .   .   ."));
    EXPECT_FALSE(p.TextEdited(" A   B   .   .   .   .   .   ."));
    EXPECT_EQ(p.Bytes()[0], 0x41);
    EXPECT_EQ(p.Bytes()[1], 0x42);
    EXPECT_TRUE(p.Used(0) && p.Used(1) && !p.Used(2));
    EXPECT_TRUE(p.CanFind());
    EXPECT_EQ(p.ValuesText(false), "#41 #42 #00 #00 #00 #00 #00 #00");
    EXPECT_EQ(p.MaskText(true), "255 255 000 000 000 000 000 000");
    p.SetUsed(0, false);
    EXPECT_TRUE(p.CanFind());
    p.SetUsed(1, false);
    EXPECT_FALSE(p.CanFind());
    EXPECT_EQ(p.Text(), " .   .   .   .   .   .   .   .");
    EXPECT_EQ(p.Bytes(), Bytes{});
}

TEST(FindPattern, ValuesAndMaskTakeOnePositionAtATime)
{
    FindPattern p;
    EXPECT_TRUE(p.ValuesEdited({0x30}));
    EXPECT_EQ(p.Mask()[0], 0xFF);
    EXPECT_EQ(p.Text(), " 0   .   .   .   .   .   .   .");
    EXPECT_TRUE(p.ValuesEdited({0x30, 0x00, 0x07}));   // an unprintable byte shows as "."
    EXPECT_EQ(p.Text(), " 0   .   .   .   .   .   .   .");
    EXPECT_TRUE(p.Used(2));
    // A mask byte changes the mask only; a partial mask is dropped with the mask box.
    EXPECT_TRUE(p.MaskEdited({0xF0, 0x00, 0xFF}));
    EXPECT_EQ(p.Mask()[0], 0xF0);
    EXPECT_TRUE(p.MaskEdited({0xF0, 0x0F, 0xFF}));
    EXPECT_TRUE(p.Used(1));
    EXPECT_EQ(p.Bytes()[1], 0x00);
    p.DropPartialMask();
    EXPECT_EQ(p.Mask()[0], 0xFF);
    EXPECT_EQ(p.Mask()[1], 0xFF);
    EXPECT_EQ(p.Mask()[3], 0x00);
    // Changing a used byte's value keeps its mask.
    EXPECT_TRUE(p.MaskEdited({0xF0, 0xFF, 0xFF}));
    EXPECT_TRUE(p.ValuesEdited({0x31, 0x00, 0x07}));
    EXPECT_EQ(p.Mask()[0], 0xF0);
}

TEST(FindPattern, TheDigitToMendInAGroupAbove255)
{
    EXPECT_EQ(TooLargeDigitColumn(0, 300), 0);
    EXPECT_EQ(TooLargeDigitColumn(2, 999), 8);
    EXPECT_EQ(TooLargeDigitColumn(2, 299), 9);
    EXPECT_EQ(TooLargeDigitColumn(2, 260), 9);
    EXPECT_EQ(TooLargeDigitColumn(2, 259), 10);
    EXPECT_EQ(TooLargeDigitColumn(7, 256), 30);
}

}  // namespace
