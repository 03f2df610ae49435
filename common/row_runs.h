#pragma once
// Rows of a list chosen together, kept as runs of neighbouring rows in list order: a selection
// of millions of rows is a run or a few, where a number for each row would take megabytes to
// make and read at every click.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

class RowRuns {
public:
    struct Run {
        int first;
        int last;
        bool operator==(const Run&) const = default;
    };

    // The rows one after another, in list order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = int;

        const_iterator() = default;
        const_iterator(const std::vector<Run>* runs, size_t run, int row) : runs_(runs), run_(run), row_(row) {}
        int operator*() const { return row_; }
        const_iterator& operator++()
        {
            if (row_ < (*runs_)[run_].last) {
                ++row_;
            } else if (++run_ < runs_->size()) {
                row_ = (*runs_)[run_].first;
            } else {
                row_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return run_ == other.run_ && row_ == other.row_; }

    private:
        const std::vector<Run>* runs_ = nullptr;
        size_t run_ = 0;
        int row_ = 0;
    };

    RowRuns() = default;
    // The rows given, in any order, each as often as given.
    RowRuns(std::initializer_list<int> rows);
    RowRuns(const std::vector<int>& rows);

    // Adds the rows from first to last; runs that touch or overlap become one.
    void Add(int first, int last);

    const std::vector<Run>& Runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }
    // The rows counted.
    size_t size() const { return count_; }
    int front() const { return runs_.front().first; }
    int back() const { return runs_.back().last; }
    const_iterator begin() const { return {&runs_, 0, runs_.empty() ? 0 : runs_.front().first}; }
    const_iterator end() const { return {&runs_, runs_.size(), 0}; }
    // Every row, in list order.
    std::vector<int> Rows() const { return {begin(), end()}; }
    // The rows of a list of count rows, those past its ends left out.
    RowRuns Within(int count) const;
    // The same rows, each by places rows further on (before, where by is negative).
    RowRuns Shifted(int by) const;
    // The rows that stand at the places among these rows, 0 the first of them (a list made of the
    // rows chosen, told back as the rows it came from); places past the last row are none.
    RowRuns At(const RowRuns& places) const;

    bool operator==(const RowRuns& other) const { return runs_ == other.runs_; }

private:
    std::vector<Run> runs_;   // in list order, none touching another
    size_t count_ = 0;
};
