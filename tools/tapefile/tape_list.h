#pragma once
// What the tape windows show of a block list, and the rules of its editing buttons that the
// emulator's tape browser and the tape manager share.

#include <string>
#include <vector>

#include "tape_file.h"

// The list's caption of a block: for a header block the number with two digits at least,
// "/", the type character, a space and the name up to its first zero byte ("05/? GAME    ");
// "..." for a headless block.
std::string BlockCaption(const TapeBlock& block);

// A value in decimal and, in parentheses, as four hexadecimal digits of its low 16 bits:
// "9217 (2401h)", "-2 (FFFEh)".
std::string DecimalAndHex(int value);

struct ListButtonStates {
    bool remove = false;
    bool up = false;
    bool down = false;
};
// Delete for any selection in edit mode; Up and Down only when the selected rows (in list
// order) are one run, Up when it does not start at the first row, Down when it does not end
// at the last of count rows.
ListButtonStates ListButtons(bool editMode, const std::vector<int>& selected, int count);

// The run of count blocks from first trades places with the block after it (down) or before
// it; false, with nothing moved, when there is no such block.
bool MoveBlockRun(TapeBlockList& blocks, int first, int count, bool down);

// A PMD file begins with a header and holds headless data only at its end: whether the
// blocks, in list order, can be saved as one.
bool CanSaveAsPmd(const std::vector<const TapeBlock*>& blocks);
