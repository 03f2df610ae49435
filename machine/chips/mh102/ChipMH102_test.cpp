/*
 * Checks the MH102 multiplier through its register interface. A table of operand pairs is written
 * in unsigned or signed mode, and both product bytes are read back. A separate test shows that a
 * read changes only the mode, while the product keeps the value from the last write.
 */
#include "ChipMH102.h"

#include <gtest/gtest.h>

namespace {

struct ProductCase {
    bool signedMode;
    uint8_t x, y;
    uint8_t wantLow, wantHigh;
};

class Mh102Product : public ::testing::TestWithParam<ProductCase> {};

TEST_P(Mh102Product, MultipliesInChosenMode)
{
    const ProductCase& tc = GetParam();
    ChipMH102 chip;
    int mode = tc.signedMode ? 2 : 0;
    chip.Write(mode, tc.x);
    chip.Write(mode | 1, tc.y);
    EXPECT_EQ(chip.Read(mode), tc.wantLow);
    EXPECT_EQ(chip.Read(mode | 1), tc.wantHigh);
}

// In the last signed row the magnitudes give 127 x 127 = 3F01h. The low seven bits 01h and the
// next seven 7Eh each gain the sign bit 80h, giving 81h and FEh.
INSTANTIATE_TEST_SUITE_P(Table, Mh102Product, ::testing::Values(
    ProductCase{false, 0xFF, 0xFF, 0x01, 0xFE},
    ProductCase{false, 0x12, 0x34, 0xA8, 0x03},
    ProductCase{false, 0x00, 0x99, 0x00, 0x00},
    ProductCase{true, 0x81, 0x02, 0x82, 0x80},    // -1 x 2 = -2
    ProductCase{true, 0x80, 0x05, 0x80, 0x80},    // magnitude 0, signs differ
    ProductCase{true, 0x85, 0x83, 0x0F, 0x00},    // -5 x -3 = 15
    ProductCase{true, 0x7F, 0x7F, 0x01, 0x7E},    // 127 x 127 = 3F01h = 7Eh << 7 | 01h
    ProductCase{true, 0xFF, 0x7F, 0x81, 0xFE}));

TEST(Mh102, ReadSwitchesModeButKeepsLastProduct)
{
    ChipMH102 chip;
    chip.Write(2, 0x81);
    chip.Write(3, 0x02);
    EXPECT_EQ(chip.Read(1), 0x80);   // unsigned high byte port, signed product
    EXPECT_FALSE(chip.SignedMode());
    // Before this write, the signed product 8082h from above is still held.
    chip.Write(0, 0x81);             // now recomputed unsigned: 81h x 02h
    EXPECT_EQ(chip.Read(0), 0x02);
    EXPECT_EQ(chip.Read(1), 0x01);
    EXPECT_EQ(chip.Peek(0), 0x02);
}

}  // namespace
