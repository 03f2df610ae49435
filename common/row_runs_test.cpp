/*
 * Tests that rows become the fewest runs whatever their order or repeats, that added runs merge
 * and keep the count, and that Within, Shifted and At give the rows they should, also for runs of
 * millions of rows.
 */
#include "common/row_runs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using Runs = std::vector<RowRuns::Run>;

struct RunsCase {
    std::vector<int> rows;
    Runs wantRuns;
    std::vector<int> wantRows;
};

// Prints the case's rows so a failed row of the table shows its input.
std::ostream& operator<<(std::ostream& out, const RunsCase& c)
{
    for (int row : c.rows)
        out << row << ' ';
    return out;
}

class RowRunsOf : public ::testing::TestWithParam<RunsCase> {};

TEST_P(RowRunsOf, KeepNeighbouringRowsAsOneRun)
{
    const RunsCase& c = GetParam();
    const RowRuns runs(c.rows);
    EXPECT_EQ(runs.Runs(), c.wantRuns);
    EXPECT_EQ(runs.Rows(), c.wantRows);
    EXPECT_EQ(runs.size(), c.wantRows.size());
}

INSTANTIATE_TEST_SUITE_P(Table, RowRunsOf, ::testing::Values(
    RunsCase{{}, {}, {}},
    RunsCase{{4}, {{4, 4}}, {4}},
    RunsCase{{3, 1, 2}, {{1, 3}}, {1, 2, 3}},
    RunsCase{{5, 1, 2, 2, 7, 6}, {{1, 2}, {5, 7}}, {1, 2, 5, 6, 7}},
    RunsCase{{0, 2, 4}, {{0, 0}, {2, 2}, {4, 4}}, {0, 2, 4}}));

// Runs added in any order join the runs they touch or overlap, and the count stays right.
TEST(RowRuns, AddedRunsJoinTheRunsTheyTouch)
{
    RowRuns runs;
    runs.Add(10, 19);
    runs.Add(0, 4);
    runs.Add(30, 39);
    runs.Add(5, 9);      // touches both sides
    EXPECT_EQ(runs.Runs(), (Runs{{0, 19}, {30, 39}}));
    runs.Add(15, 32);    // overlaps both
    EXPECT_EQ(runs.Runs(), (Runs{{0, 39}}));
    EXPECT_EQ(runs.size(), 40u);
    runs.Add(7, 3);      // nothing
    EXPECT_EQ(runs.size(), 40u);
}

TEST(RowRuns, KeepOnlyTheRowsOfAListAndMoveByPlaces)
{
    // Within(9) drops -2 and -1 before row 0 and keeps 8, the last of nine rows.
    RowRuns runs({-2, -1, 0, 1, 5, 8, 9});
    EXPECT_EQ(runs.Within(9).Runs(), (Runs{{0, 1}, {5, 5}, {8, 8}}));
    EXPECT_TRUE(runs.Within(0).empty());
    EXPECT_EQ(RowRuns({1, 2, 3}).Shifted(-1), RowRuns({0, 1, 2}));
    // millions of rows are one run
    RowRuns all;
    // One run of 8388607 rows: size comes from its ends, not from rows stored.
    all.Add(0, 8388606);
    EXPECT_EQ(all.size(), 8388607u);
    EXPECT_EQ(all.Shifted(1).back(), 8388607);
}

TEST(RowRuns, TellThePlacesOfAListMadeOfThemAsTheirRows)
{
    const RowRuns chosen({2, 3, 4, 9, 11, 12});
    EXPECT_EQ(chosen.At({0}), RowRuns({2}));
    EXPECT_EQ(chosen.At({1, 2, 3, 4}), RowRuns({3, 4, 9, 11}));
    // Place 5 is row 12; 6 and 40 lie past the six rows.
    EXPECT_EQ(chosen.At({5, 6, 40}), RowRuns({12})) << "places past the last row are none";
    EXPECT_TRUE(RowRuns().At({0}).empty());
    RowRuns all;
    all.Add(10, 8388606);
    RowRuns places;
    places.Add(1, 8388590);
    // Place 1 is row 11 and place 8388590 row 8388600, all in the one run from 10.
    EXPECT_EQ(all.At(places).Runs(), (Runs{{11, 8388600}}));
}

}  // namespace
