#include "tape_list.h"

#include <cstdio>
#include <iterator>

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

bool MoveBlockRun(TapeBlockList& blocks, int first, int count, bool down)
{
    const int size = static_cast<int>(blocks.size());
    if (first < 0 || count < 1 || first + count > size || (down ? first + count >= size : first == 0))
        return false;
    const auto runBegin = std::next(blocks.begin(), first);
    const auto runEnd = std::next(runBegin, count);
    if (down)
        blocks.splice(runBegin, blocks, runEnd);               // the block after the run goes before it
    else
        blocks.splice(runEnd, blocks, std::prev(runBegin));    // the block before it goes after it
    return true;
}

bool CanSaveAsPmd(const std::vector<const TapeBlock*>& blocks)
{
    if (blocks.empty() || !blocks.front() || !blocks.front()->hasHeader)
        return false;
    bool headlessSeen = false;
    for (const TapeBlock* block : blocks) {
        if (!block->hasHeader)
            headlessSeen = true;
        else if (headlessSeen)
            return false;
    }
    return true;
}
