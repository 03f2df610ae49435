#include "WindowGeometry.h"

#include <gtest/gtest.h>

namespace {

struct PointerCase {
    int displayMode;
    PointerGeometry expected;
};

class PointerGeometryTable : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerGeometryTable, PlacesThePictureBelowTheToolBarOrAtTheCorner)
{
    EXPECT_EQ(PointerGeometryFor(GetParam().displayMode, 8, 30), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerGeometryTable,
                         ::testing::Values(PointerCase{0, {1, 8, 38}}, PointerCase{1, {2, 8, 38}},
                                           PointerCase{2, {3, 8, 38}}, PointerCase{3, {2, 0, 0}}));

TEST(ClientSize, BorderOfEightAddsEighteenPixelsAcross)
{
    // 200 %: a picture of 576 x 512
    EXPECT_EQ(ClientSizeFor(576, 512, 8, 20, 30), (ClientSize{594, 512 + 20 + 30 + 16}));
    EXPECT_EQ(ClientSizeFor(288, 256, 0, 0, 0), (ClientSize{290, 256}));
}

TEST(WindowSizeText, ReadsTheStoredWordsAndWritesThemBack)
{
    for (int size = 0; size < 3; ++size)
        EXPECT_EQ(WindowSizeFromText(WindowSizeText(size)), size);
    EXPECT_EQ(WindowSizeFromText("anything"), 2);
    EXPECT_TRUE(WindowSizeText(3).empty());
}

}  // namespace
