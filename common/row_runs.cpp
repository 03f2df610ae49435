/*
 * Keeps chosen rows as sorted runs that do not touch, with a running row count. Add merges a new
 * run with every run it touches or overlaps; Within, Shifted and At each build a new set by adding
 * runs in order to an empty one.
 */
#include "row_runs.h"

#include <algorithm>
#include <cstdint>

RowRuns::RowRuns(std::initializer_list<int> rows) : RowRuns(std::vector<int>(rows)) {}

RowRuns::RowRuns(const std::vector<int>& rows)
{
    std::vector<int> sorted = rows;
    // Sorted, each row lands at or next to the last run, so nothing is inserted in the middle;
    // repeats fall inside a run already there.
    std::sort(sorted.begin(), sorted.end());
    for (int row : sorted)
        Add(row, row);
}

void RowRuns::Add(int first, int last)
{
    if (first > last)
        return;
    // The runs from the first one that ends no sooner than the row before first, to the last
    // that begins no later than the row after last, become one with the rows added.
    const int64_t from = int64_t{first} - 1;
    const int64_t to = int64_t{last} + 1;
    // begin is the first run ending at or after first - 1: adding 5-9 to 0-4 and 10-19 starts at
    // 0-4.
    auto begin = std::lower_bound(runs_.begin(), runs_.end(), from,
                                  [](const Run& run, int64_t row) { return run.last < row; });
    auto end = begin;
    Run merged{first, last};
    for (; end != runs_.end() && end->first <= to; ++end) {
        merged.first = std::min(merged.first, end->first);
        merged.last = std::max(merged.last, end->last);
        // Each swallowed run's rows leave the count and the merged run's come back, so overlaps
        // are not counted twice.
        count_ -= static_cast<size_t>(int64_t{end->last} - end->first + 1);
    }
    count_ += static_cast<size_t>(int64_t{merged.last} - merged.first + 1);
    runs_.insert(runs_.erase(begin, end), merged);
}

RowRuns RowRuns::Within(int count) const
{
    RowRuns within;
    for (const Run& run : runs_) {
        const int first = std::max(run.first, 0);
        // With count 0 last is -1, so nothing is kept.
        const int last = std::min(run.last, count - 1);
        if (first <= last)
            within.Add(first, last);
    }
    return within;
}

RowRuns RowRuns::Shifted(int by) const
{
    RowRuns shifted;
    for (const Run& run : runs_)
        shifted.Add(run.first + by, run.last + by);
    return shifted;
}

RowRuns RowRuns::At(const RowRuns& places) const
{
    RowRuns rows;
    size_t run = 0;
    int64_t before = 0;   // the rows of the runs before that one
    for (const Run& place : places.runs_) {
        int64_t first = std::max(place.first, 0);
        while (first <= place.last && run < runs_.size()) {
            const int64_t length = int64_t{runs_[run].last} - runs_[run].first + 1;
            // Skips runs wholly before the place, before counting their rows; for places 1-4 among
            // 2-4, 9, 11-12, places 1-2 give 3-4, 3 gives 9, 4 gives 11.
            if (first >= before + length) {
                before += length;
                ++run;
                continue;
            }
            const int64_t last = std::min<int64_t>(place.last, before + length - 1);
            rows.Add(static_cast<int>(runs_[run].first + (first - before)),
                     static_cast<int>(runs_[run].first + (last - before)));
            first = last + 1;
        }
    }
    return rows;
}
