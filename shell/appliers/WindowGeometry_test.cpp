/*
 * Checks the geometry rules against worked numbers: pointer placement per display mode, client
 * sizes, and the fitting search on a fixed picture and chrome. It also checks that the size words
 * survive a round trip.
 */
#include "WindowGeometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct PointerCase {
    int displayMode;
    PointerGeometry expected;
};

class PointerGeometryTable : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerGeometryTable, PlacesThePictureBelowTheToolBarOrAtTheCorner)
{
    // Border 8 and tool bar 30 put the picture's top at 30 + 8 = 38 in every windowed mode.
    EXPECT_EQ(PointerGeometryFor(GetParam().displayMode, 8, 30), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, PointerGeometryTable,
                         ::testing::Values(PointerCase{0, {1, 8, 38}}, PointerCase{1, {2, 8, 38}},
                                           PointerCase{2, {3, 8, 38}}, PointerCase{3, {2, 0, 0}}));

TEST(ClientSize, BorderOfEightAddsEighteenPixelsAcross)
{
    // 200 %: a picture of 576 x 512
    EXPECT_EQ(ClientSizeFor(576, 512, 8, 20, 30), (ClientSize{594, 512 + 20 + 30 + 16}));
    // With no border the two extra pixels still widen the width: 288 becomes 290.
    EXPECT_EQ(ClientSizeFor(288, 256, 0, 0, 0), (ClientSize{290, 256}));
}

struct FitCase {
    const char* name;
    int wanted;
    ClientSize available;
    int size;
};

// The row's name alone is printed when a row fails.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class LargestFitting : public ::testing::TestWithParam<FitCase> {};

// A 288 x 256 picture inside a border of 8, 90 pixels of menu, tool bar, panel and frame below
// and above it, 2 beside it: 300 % needs 884 x 874, 200 % 596 x 618, 100 % 308 x 362.
TEST_P(LargestFitting, GivesWayToTheLargestSizeThatFits)
{
    const FitCase& c = GetParam();
    // The view at 300 % is 882 x 784, so chrome {2, 90} makes 884 x 874 the exact limit; one pixel
    // less either way drops to 200 %.
    EXPECT_EQ(LargestFittingSize(c.wanted, {288, 256}, 8, {2, 90}, c.available), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargestFitting,
    ::testing::Values(FitCase{"TripleOnALargeScreen", 2, {1280, 1024}, 2},
                      FitCase{"TripleExactlyFits", 2, {884, 874}, 2},
                      FitCase{"TripleAPixelTooTall", 2, {884, 873}, 1},
                      FitCase{"TripleAPixelTooWide", 2, {883, 874}, 1},
                      FitCase{"TripleAtAQuarterMoreScale", 2, {1024, 819}, 1},
                      FitCase{"DoubleKeptOnALargeScreen", 1, {1280, 1024}, 1},
                      FitCase{"OnlySingleFits", 2, {600, 500}, 0},
                      FitCase{"NothingFits", 2, {200, 200}, 0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(WindowSizeText, ReadsTheStoredWordsAndWritesThemBack)
{
    // Each size written as text and read back must give the same size.
    for (int size = 0; size < 3; ++size)
        EXPECT_EQ(WindowSizeFromText(WindowSizeText(size)), size);
    EXPECT_EQ(WindowSizeFromText("anything"), 2);
    // 3 lies outside the switch, so the default empty view comes back.
    EXPECT_TRUE(WindowSizeText(3).empty());
}

}  // namespace
