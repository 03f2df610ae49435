/*
 * Turns tape blocks into the texts and fault marks of a list's rows, and carries out the list's
 * edits. The edits are removing rows, moving one run of rows by one place, checking whether a
 * selection can form a PMD file, and naming rows by 1-based numbers. ListButtons decides which
 * edits are offered. MoveSelectedBlocks asks it again, so a move happens only when its button
 * would be enabled.
 */
#include "tape_list.h"

#include <cstdio>

#include "common/text_encoding.h"

std::string BlockCaption(const TapeBlock& block)
{
    if (!block.hasHeader)
        return "...";
    // Eight bytes hold the widest number text, "255/", and its terminator.
    char number[8];
    std::snprintf(number, sizeof number, "%02u/", block.number);
    std::string text;
    // A zero type byte adds nothing, but the space before the name is always added.
    if (block.type != 0)
        text += static_cast<char>(block.type);
    text += ' ';
    for (uint8_t c : block.name) {
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    // Only the type and name are converted from Windows-1250; the number part is plain ASCII.
    return number + Cp1250ToUtf8(text);
}

BlockFault FaultOf(const TapeBlock& block)
{
    // A headless block is never marked, whatever its flags; for the rest the checks run in
    // priority order and the first that holds wins.
    if (!block.hasHeader)
        return BlockFault::kNone;
    if (block.headerSumBad)
        return BlockFault::kHeaderSum;
    if (block.BodyDisagrees())
        return BlockFault::kBodyLength;
    if (block.bodySumBad)
        return BlockFault::kBodySum;
    return BlockFault::kNone;
}

BlockRow RowOf(const TapeBlock& block)
{
    BlockRow row;
    row.file = RowText(block, kFileColumn);
    row.start = RowText(block, kStartColumn);
    row.length = RowText(block, kLengthColumn);
    row.stateImage = static_cast<int>(FaultOf(block));
    return row;
}

std::string RowText(const TapeBlock& block, int column)
{
    switch (column) {
    case kFileColumn:
        return BlockCaption(block);
    case kStartColumn:
        return block.hasHeader ? DecimalAndHex(block.start) : std::string();
    case kLengthColumn:
        // The length is shown for headless blocks too.
        return DecimalAndHex(block.length);
    default:
        return {};
    }
}

std::string DecimalAndHex(int value)
{
    char text[32];
    // Masking to 16 bits keeps the hexadecimal part at four digits for any value: 70000 shows as
    // "70000 (1170h)".
    std::snprintf(text, sizeof text, "%d (%04Xh)", value, static_cast<unsigned>(value) & 0xFFFF);
    return text;
}

ListButtonStates ListButtons(bool editMode, const RowRuns& selected, int count)
{
    ListButtonStates states;
    if (!editMode || selected.empty())
        return states;
    states.remove = true;
    if (selected.Runs().size() > 1)
        return states;   // not one run: neither up nor down
    // For rows {0, 1} of 5, up is false and down is true.
    states.up = selected.front() > 0;
    states.down = selected.back() < count - 1;
    return states;
}

std::vector<std::string> EraseBlocks(TapeBlockList& blocks, const RowRuns& rows)
{
    std::vector<std::string> ownedSources;
    // Of the sources Erase hands back, only those that own their file are named for deleting.
    for (const TapeSourcePtr& source : blocks.Erase(rows)) {
        if (source->ownsFile)
            ownedSources.push_back(source->name);
    }
    return ownedSources;
}

RowRuns MoveSelectedBlocks(TapeBlockList& blocks, const RowRuns& selected, bool down)
{
    const int count = static_cast<int>(blocks.size());
    const ListButtonStates buttons = ListButtons(true, selected, count);
    // An empty selection fails the button test before front() and back() are reached; the bounds
    // checks cover the end of the run that ListButtons does not test.
    if ((down ? !buttons.down : !buttons.up) || selected.front() < 0 || selected.back() >= count)
        return selected;
    blocks.MoveRun(static_cast<size_t>(selected.front()), selected.size(), down);
    // Moving rows {1, 2} down in five rows leaves them at {2, 3}.
    return selected.Shifted(down ? 1 : -1);
}

bool CanSaveAsPmd(const TapeBlockList& blocks, const RowRuns& rows)
{
    const auto valid = [&](int row) { return row >= 0 && static_cast<size_t>(row) < blocks.size(); };
    // The first row must exist and carry a header, since a PMD file begins with one.
    if (rows.empty() || !valid(rows.front()) || !blocks.HasHeader(static_cast<size_t>(rows.front())))
        return false;
    bool headlessSeen = false;
    // Once a headless block is seen, any later header block makes the order unsavable.
    for (int row : rows.Within(static_cast<int>(blocks.size()))) {
        if (!blocks.HasHeader(static_cast<size_t>(row)))
            headlessSeen = true;
        else if (headlessSeen)
            return false;
    }
    return true;
}

std::string BlockNumbers(const RowRuns& places, const RowRuns* rows, size_t mostRuns)
{
    // With rows given, each place is an index into the saved selection and is mapped to the list
    // row it came from.
    const RowRuns numbered = rows ? rows->At(places) : places;
    std::string text;
    for (const RowRuns::Run& run : numbered.Runs()) {
        if (!text.empty())
            text += ", ";
        // A run's index is its distance from the first run; when it reaches mostRuns, "…" replaces
        // the rest, so mostRuns 0 gives "…" alone.
        if (static_cast<size_t>(&run - numbered.Runs().data()) == mostRuns) {
            text += "…";
            break;
        }
        // Widening to 64 bits keeps the +1 from overflowing; a run of two shows as "3, 4" and a
        // longer run as "5–7".
        text += std::to_string(int64_t{run.first} + 1);
        if (run.last > run.first)
            text += (run.last == run.first + 1 ? ", " : "–") + std::to_string(int64_t{run.last} + 1);
    }
    return text;
}
