#include "tape_list.h"

#include <algorithm>
#include <cstdio>

#include "common/text_encoding.h"

std::string BlockCaption(const TapeBlock& block)
{
    if (!block.hasHeader)
        return "...";
    char number[8];
    std::snprintf(number, sizeof number, "%02u/", block.number);
    std::string text;
    if (block.type != 0)
        text += static_cast<char>(block.type);
    text += ' ';
    for (uint8_t c : block.name) {
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    return number + Cp1250ToUtf8(text);
}

BlockFault FaultOf(const TapeBlock& block, bool anyLengthMismatch)
{
    if (!block.hasHeader)
        return BlockFault::kNone;
    if (block.headerSumBad)
        return BlockFault::kHeaderSum;
    if (anyLengthMismatch ? block.actualLength != -1 : block.actualLength >= 0)
        return BlockFault::kBodyLength;
    if (block.bodySumBad)
        return BlockFault::kBodySum;
    return BlockFault::kNone;
}

BlockRow RowOf(const TapeBlock& block, bool anyLengthMismatch)
{
    BlockRow row;
    row.file = BlockCaption(block);
    if (block.hasHeader)
        row.start = DecimalAndHex(block.start);
    row.length = DecimalAndHex(block.length);
    row.stateImage = static_cast<int>(FaultOf(block, anyLengthMismatch));
    return row;
}

std::string DecimalAndHex(int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d (%04Xh)", value, static_cast<unsigned>(value) & 0xFFFF);
    return text;
}

ListButtonStates ListButtons(bool editMode, const std::vector<int>& selected, int count)
{
    ListButtonStates states;
    if (!editMode || selected.empty())
        return states;
    states.remove = true;
    for (size_t i = 1; i < selected.size(); ++i) {
        if (selected[i] != selected[i - 1] + 1)
            return states;   // not one run: neither up nor down
    }
    states.up = selected.front() > 0;
    states.down = selected.back() < count - 1;
    return states;
}

std::vector<std::string> EraseBlocks(TapeBlockList& blocks, const std::vector<int>& rows)
{
    std::vector<size_t> indices;
    for (int row : rows) {
        if (row >= 0 && static_cast<size_t>(row) < blocks.size())
            indices.push_back(static_cast<size_t>(row));
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<std::string> ownedSources;
    for (const TapeSourcePtr& source : blocks.Erase(indices)) {
        if (source->ownsFile)
            ownedSources.push_back(source->name);
    }
    return ownedSources;
}

std::vector<int> MoveSelectedBlocks(TapeBlockList& blocks, const std::vector<int>& selected, bool down)
{
    const ListButtonStates buttons = ListButtons(true, selected, static_cast<int>(blocks.size()));
    if (down ? !buttons.down : !buttons.up)
        return selected;
    blocks.MoveRun(static_cast<size_t>(selected.front()), selected.size(), down);
    std::vector<int> moved;
    for (int row : selected)
        moved.push_back(row + (down ? 1 : -1));
    return moved;
}

bool CanSaveAsPmd(const TapeBlockList& blocks, const std::vector<int>& rows)
{
    const auto valid = [&](int row) { return row >= 0 && static_cast<size_t>(row) < blocks.size(); };
    if (rows.empty() || !valid(rows.front()) || !blocks.HasHeader(static_cast<size_t>(rows.front())))
        return false;
    bool headlessSeen = false;
    for (int row : rows) {
        if (!valid(row))
            continue;
        if (!blocks.HasHeader(static_cast<size_t>(row)))
            headlessSeen = true;
        else if (headlessSeen)
            return false;
    }
    return true;
}
