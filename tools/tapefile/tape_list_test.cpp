/*
 * Tests the block list helpers on small lists. The header blocks have start 2401h and length 99,
 * and the headless blocks have only a length. The cases cover captions, the DecimalAndHex format,
 * button states, moving and erasing runs, fault priority, the PMD order rule and the 1-based
 * numbering of rows.
 */
#include "tape_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TapeBlock Header(uint8_t number, uint8_t type, const char* name)
{
    TapeBlock block;
    // The block is filled through its PtpHeader base, so every header field, checksum included,
    // comes from MakePtpHeader, with the name padded by spaces.
    static_cast<PtpHeader&>(block) = MakePtpHeader(number, type, 0x2401, 99, name);
    block.hasHeader = true;
    return block;
}

TapeBlock Headless(uint16_t length)
{
    // Only the length is set; hasHeader keeps its default.
    TapeBlock block;
    block.length = length;
    return block;
}

TEST(BlockCaption, ShowsNumberTypeAndNameOrDots)
{
    EXPECT_EQ(BlockCaption(Header(5, '?', "GAME")), "05/? GAME    ");
    EXPECT_EQ(BlockCaption(Header(7, '>', "A")), "07/> A       ");
    EXPECT_EQ(BlockCaption(Header(42, 'C', "ABCDEFGH")), "42/C ABCDEFGH");
    // Numbers above 99 take three digits; two digits are only the minimum.
    EXPECT_EQ(BlockCaption(Header(200, 'C', "X")), "200/C X       ");
    TapeBlock zeros = Header(1, 'P', "AB");
    // Zeroing the third name byte ends the caption before the padding spaces.
    zeros.name[2] = 0;
    EXPECT_EQ(BlockCaption(zeros), "01/P AB") << "the name ends at a zero byte";
    EXPECT_EQ(BlockCaption(Headless(50)), "...");
}

TEST(DecimalAndHex, ShowsTheLow16BitsInHex)
{
    EXPECT_EQ(DecimalAndHex(9217), "9217 (2401h)");
    EXPECT_EQ(DecimalAndHex(32768), "32768 (8000h)");
    EXPECT_EQ(DecimalAndHex(0), "0 (0000h)");
    // The hexadecimal part is the low 16 bits of the two's complement.
    EXPECT_EQ(DecimalAndHex(-2), "-2 (FFFEh)");
}

struct ButtonsCase {
    bool editMode;
    std::vector<int> selected;
    int count;
    bool remove, up, down;
};

class ListButtonsTable : public ::testing::TestWithParam<ButtonsCase> {};

TEST_P(ListButtonsTable, FollowTheSelection)
{
    const ButtonsCase& c = GetParam();
    const ListButtonStates states = ListButtons(c.editMode, c.selected, c.count);
    EXPECT_EQ(states.remove, c.remove);
    EXPECT_EQ(states.up, c.up);
    EXPECT_EQ(states.down, c.down);
}

// {1, 3} is two runs, so only Delete is enabled. A single row that is both first and last cannot
// move. Outside edit mode nothing is enabled.
INSTANTIATE_TEST_SUITE_P(Table, ListButtonsTable,
                         ::testing::Values(ButtonsCase{true, {1, 3}, 5, true, false, false},
                                           ButtonsCase{true, {1, 2, 3}, 5, true, true, true},
                                           ButtonsCase{true, {0, 1}, 5, true, false, true},
                                           ButtonsCase{true, {4}, 5, true, true, false},
                                           ButtonsCase{true, {0}, 1, true, false, false},
                                           ButtonsCase{true, {}, 5, false, false, false},
                                           ButtonsCase{false, {2}, 5, false, false, false}));

std::vector<int> Numbers(const TapeBlockList& blocks)
{
    std::vector<int> numbers;
    for (const TapeBlock& block : blocks)
        numbers.push_back(block.number);
    return numbers;
}

TEST(MoveSelectedBlocks, TradesTheRunWithItsNeighbour)
{
    TapeBlockList blocks;
    for (uint8_t n = 0; n < 5; ++n)
        blocks.push_back(Header(n, '?', "X"));
    // Moving rows 1 and 2 down swaps them with block 3; moving them back up restores the order, as
    // Numbers shows.
    EXPECT_EQ(MoveSelectedBlocks(blocks, {1, 2}, true), (std::vector<int>{2, 3}));
    EXPECT_EQ(Numbers(blocks), (std::vector<int>{0, 3, 1, 2, 4}));
    EXPECT_EQ(MoveSelectedBlocks(blocks, {2, 3}, false), (std::vector<int>{1, 2}));
    EXPECT_EQ(Numbers(blocks), (std::vector<int>{0, 1, 2, 3, 4}));
    // A run at the top cannot go up, one at the bottom cannot go down, and a split selection
    // cannot move. Each returns the selection and leaves the list as it was.
    EXPECT_EQ(MoveSelectedBlocks(blocks, {0, 1}, false), (std::vector<int>{0, 1}));
    EXPECT_EQ(MoveSelectedBlocks(blocks, {3, 4}, true), (std::vector<int>{3, 4}));
    EXPECT_EQ(MoveSelectedBlocks(blocks, {1, 3}, true), (std::vector<int>{1, 3})) << "not one run";
    EXPECT_EQ(Numbers(blocks), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(EraseBlocks, RemovesTheRowsAndNamesTheSourcesTheyOwned)
{
    TapeBlockList blocks;
    for (uint8_t n = 0; n < 4; ++n) {
        // Block 1 reads from a file this program owns, block 2 from a file it does not own, and
        // the others from no source.
        TapeBlock block = Header(n, '?', "X");
        if (n == 1)
            block.source = MakeTapeSource("import-tmp.tmp", {}, true);
        else if (n == 2)
            block.source = MakeTapeSource("user.bin", {});
        blocks.push_back(block);
    }
    // Both rows are removed, but only the owned file is named.
    EXPECT_EQ(EraseBlocks(blocks, {1, 2}), std::vector<std::string>{"import-tmp.tmp"});
    EXPECT_EQ(Numbers(blocks), (std::vector<int>{0, 3}));
}

TEST(FaultOf, MarksTheFirstFault)
{
    TapeBlock block = Header(1, '?', "A");
    EXPECT_EQ(FaultOf(block), BlockFault::kNone);
    // Each flag is set on top of the earlier ones, so each check is shown to outrank those after
    // it.
    block.bodySumBad = true;
    EXPECT_EQ(FaultOf(block), BlockFault::kBodySum);
    // Bodies found other than the header says: none (a PMD header with no body after it, a PTP
    // body record of no byte), one byte, some bytes.
    for (const int32_t found : {-2, -1, 0}) {
        // A copy, so the body-length flags do not carry into the header-sum check below.
        TapeBlock cut = block;
        cut.actualLength = found;
        cut.bodyDisagrees = true;
        EXPECT_EQ(FaultOf(cut), BlockFault::kBodyLength) << found;
    }
    block.actualLength = 0;
    block.headerSumBad = true;
    EXPECT_EQ(FaultOf(block), BlockFault::kHeaderSum);
    // A headless block gets no mark.
    EXPECT_EQ(FaultOf(Headless(5)), BlockFault::kNone);
}

TEST(CanSaveAsPmd, NeedsAHeaderFirstAndHeadlessDataOnlyAtTheEnd)
{
    // header, header, headless, headless, header
    TapeBlockList blocks;
    for (bool header : {true, true, false, false, true})
        blocks.push_back(header ? Header(1, '?', "A") : Headless(50));
    // {0, 2} and {0, 1, 2, 3} have headless data only at the end. {0, 2, 4} has a header after
    // headless data, and {2, 4} does not start with a header.
    EXPECT_TRUE(CanSaveAsPmd(blocks, {0, 2}));
    EXPECT_TRUE(CanSaveAsPmd(blocks, {0, 1, 2, 3}));
    EXPECT_FALSE(CanSaveAsPmd(blocks, {0, 2, 4}));
    EXPECT_FALSE(CanSaveAsPmd(blocks, {2, 4}));
    EXPECT_FALSE(CanSaveAsPmd(blocks, {}));
}

TEST(BlockNumbers, CountFromOneInRunsAndStopAfterTheLastRunTold)
{
    EXPECT_EQ(BlockNumbers({0}), "1");
    // The runs are {1, 2}, {4–6} and {9}; a run of two is written with a comma.
    EXPECT_EQ(BlockNumbers({1, 2, 4, 5, 6, 9}), "2, 3, 5–7, 10");
    // With mostRuns 2 the third run is replaced by "…".
    EXPECT_EQ(BlockNumbers({0, 2, 4, 6}, nullptr, 2), "1, 3, …");
    // a selection of rows 3, 8, 9 and 10 saved: its second and third blocks are rows 8 and 9
    const RowRuns selected({2, 7, 8, 9});
    EXPECT_EQ(BlockNumbers({1, 2}, &selected), "8, 9");
}

}  // namespace
