/*
 * Implements the profiler's entry check, its cycle texts, the per-instruction hook and the row
 * list. On the emulation thread, ProfileInstruction tests every item against the pc: it opens a
 * pass at the start address and closes it at the end address, adding to count, sum, min and max
 * and setting the changed mark. On the GUI thread, Add, Reset and Delete change items only through
 * WithMachine, so they run under the machine lock whenever one is set. TakeChangedRow turns a
 * marked item into eight grid cells. ReadProfilerEntry checks the edit texts before Add is called.
 */
#include "profiler.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "common/number_text.h"

namespace {

// Seconds per clock cycle at 2.048 MHz, as a double just above 1/2048000.
constexpr double kSecondsPerCycle = 4.8828125E-7;

// Strips blanks from both ends, so "  loop " becomes "loop"; text that is empty or all blanks
// gives an empty string.
std::string Trimmed(std::string_view text)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // The length runs from the first to the last non-blank inclusive; a last one exists because a
    // first one was found.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// The text cut after count characters (UTF-8 sequences kept whole).
std::string FirstCharacters(std::string text, int count)
{
    // i ends on a character boundary: each outer step passes one lead byte, then the inner loop
    // skips continuation bytes (10xxxxxx), so a two-byte µ counts as one character. A count of 0
    // or less gives an empty string.
    size_t i = 0;
    for (int n = 0; i < text.size() && n < count; ++n)
        for (++i; i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++i) {
        }
    text.resize(i);
    return text;
}

// An address field read in the radix: 0 and false when it is no address.
bool ReadAddress(std::string_view text, bool hex, int& address)
{
    // A negative result is taken as unreadable, and the field is then set to 0, so callers never
    // see the negative value.
    address = ParseHexWord(text, hex);
    if (address >= 0)
        return true;
    address = 0;
    return false;
}

}  // namespace

bool ReadProfilerEntry(std::string_view name, int type, std::string_view startText, std::string_view endText,
                       bool hex, ProfilerEntry& entry)
{
    entry.name = Trimmed(name);
    entry.type = type;
    bool valid = !entry.name.empty();
    // ReadAddress stands left of && so it runs, and fills the field, even when the name was
    // already found invalid.
    valid = ReadAddress(startText, hex, entry.start) && valid;
    if (type == ProfilerItem::kRange)
        valid = ReadAddress(endText, hex, entry.end) && valid;
    else
        entry.end = -1;
    // For a subroutine, end is -1 and start is at least 0, so this equality only rejects ranges
    // with start equal to end.
    return valid && entry.start != entry.end;
}

std::string FormatCycles(int64_t cycles, std::string_view decimalSeparator)
{
    if (cycles < 0)
        return "-";
    static const char* const kUnits[] = {"s", "ms", "\u00B5s", "ns"};
    // Scales by 1000 while the time is below 1, at most three times: 2048 cycles is 0.001 s, which
    // becomes 1.0 ms; 1 cycle ends at 488.281 ns. Times of a second or more stay in seconds.
    double t = double(cycles) * kSecondsPerCycle;
    int unit = 0;
    // The cap at index 3 keeps 0 cycles at "0.000ns" instead of looping forever.
    while (t < 1.0 && unit < 3) {
        t *= 1000.0;
        ++unit;
    }
    char digits[64];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, t, std::chars_format::fixed, 3);
    std::string time(digits, r.ptr);
    const size_t point = time.find('.');
    // Fixed format has one point at most; it is replaced by the whole separator string.
    if (point != std::string::npos)
        time.replace(point, 1, decimalSeparator);
    return std::to_string(cycles) + "T (" + time + kUnits[unit] + ")";
}

// ---- The hook ----

bool Profiler::WantsEveryInstruction() const
{
    // Per-instruction calls are only needed while the profiler is enabled and at least one row
    // exists.
    return enabled_ && !items_.empty();
}

void Profiler::ProfileInstruction(uint16_t pc, uint16_t wordAtSp, int32_t totalCycles)
{
    if (!enabled_)
        return;
    for (const std::unique_ptr<ProfilerItem>& row : items_) {
        ProfilerItem& item = *row;
        // The start test comes first, so a subroutine whose learned end equals its start only ever
        // reopens.
        if (item.start == pc) {
            // Arriving at the start again overwrites pending, which drops the open pass; for a
            // subroutine it also replaces the end, so recursion measures the innermost call.
            item.pending = totalCycles;
            if (item.type == ProfilerItem::kSubroutine)
                item.end = wordAtSp;
        } else if (item.end == pc && item.pending >= 0) {
            // Example of a restarted total: a pass opened at 0x7FFFFF00 and closed at 0x100 gives
            // -0x7FFFFE00, plus 0x7FFFFFFF, which is 0x1FF.
            int64_t cycles = int64_t(totalCycles) - item.pending;
            // The processor's total restarted near 0 meanwhile.
            if (cycles < 0)
                cycles += 0x7FFFFFFF;
            // The sum is 64-bit, so three passes of a billion cycles add up exactly past 2^31.
            item.sum = item.sum + cycles;
            if (cycles < item.min)
                item.min = int32_t(cycles);
            if (cycles > item.max)
                item.max = int32_t(cycles);
            item.count = item.count + 1;
            // Closing the pass means a second arrival at the end counts nothing.
            item.pending = -1;
            item.changed = true;
        }
    }
}

// ---- The rows ----

void Profiler::WithMachine(const std::function<void()>& action)
{
    // Without a lock, the action runs directly on the calling thread.
    if (lock_)
        lock_(action);
    else
        action();
}

void Profiler::Add(const ProfilerEntry& entry)
{
    auto item = std::make_unique<ProfilerItem>();
    item->name = FirstCharacters(entry.name, kMaxName);
    item->type = entry.type;
    item->start = entry.start;
    // A subroutine's end is forced to -1 whatever the entry holds; the hook learns it at the first
    // entry.
    item->end = entry.type == ProfilerItem::kRange ? entry.end : -1;
    // The item is fully built before the lock is taken; only the push_back runs under it.
    WithMachine([&] { items_.push_back(std::move(item)); });
}

void Profiler::Reset(int first, int last)
{
    // After clamping, first may exceed last (an empty list gives last -1), and then the loop does
    // nothing.
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    WithMachine([&] {
        for (int i = first; i <= last; ++i) {
            ProfilerItem& item = *items_[i];
            item.count = 0;
            item.sum = 0;
            item.min = ProfilerItem::kNoMin;
            item.max = ProfilerItem::kNoMax;
            // Dropping the open pass means a later arrival at the end counts nothing. end is left
            // alone, so a subroutine's learned return address survives.
            item.pending = -1;
            item.changed = true;
        }
    });
}

void Profiler::Delete(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    if (first > last)
        return;
    std::vector<std::unique_ptr<ProfilerItem>> removed;
    WithMachine([&] {
        auto begin = items_.begin() + first, end = items_.begin() + last + 1;
        // The owning pointers are moved out, so the items are destroyed when removed goes out of
        // scope, after the lock is released.
        removed.assign(std::make_move_iterator(begin), std::make_move_iterator(end));
        items_.erase(begin, end);
    });
    // The items are freed here, outside the lock: the hook no longer sees them.
}

bool Profiler::TakeChangedRow(int index, const ProfilerRowLook& look, Cells& cells)
{
    // index is not checked: the caller must pass 0..Count()-1.
    ProfilerItem& item = *items_[index];
    if (!item.changed.Exchange(false))
        return false;
    // Each counter is read once, so a "-" test and its text see the same value; sum is read later
    // and may belong to a newer pass.
    const int64_t count = item.count;
    const int32_t min = item.min, max = item.max;
    const std::string& separator = look.decimalSeparator;
    cells[0] = item.name;
    cells[1] = look.typeNames[item.type == ProfilerItem::kRange ? 1 : 0];
    cells[2] = FormatFieldNumber(item.start, look.hex);
    cells[3] = item.type == ProfilerItem::kRange ? FormatFieldNumber(item.end, look.hex) : "-";
    cells[4] = std::to_string(count);
    cells[5] = min == ProfilerItem::kNoMin ? "-" : FormatCycles(min, separator);
    // Integer division truncates: 7 cycles over 2 passes shows 3T. The count test keeps an empty
    // row from dividing by zero.
    cells[6] = count == 0 ? "-" : FormatCycles(item.sum / count, separator);
    cells[7] = max == ProfilerItem::kNoMax ? "-" : FormatCycles(max, separator);
    return true;
}
