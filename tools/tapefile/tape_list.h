#pragma once
// What the tape windows show of a block list, and the rules of its editing buttons that the
// emulator's tape browser and the tape manager share.

#include <string>
#include <vector>

#include "common/row_runs.h"
#include "tape_file.h"

// The list's caption of a block: for a header block the number with two digits at least,
// "/", the type character, a space and the name up to its first zero byte ("05/? GAME    ");
// "..." for a headless block.
std::string BlockCaption(const TapeBlock& block);

// The fault a list marks on a block, the first of a wrong header checksum, a body whose length
// disagrees with the header (any: also a header cut off before its body, or with a body record of
// no byte or one, as a recording cut short leaves it) and a wrong body checksum; the values are
// the marks' image numbers.
enum class BlockFault : int { kNone = -1, kHeaderSum = 1, kBodyLength = 2, kBodySum = 3 };
BlockFault FaultOf(const TapeBlock& block);

// A block's row in the list: its caption, its start (none for a headless block) and its
// length field as DecimalAndHex shows them, and its fault mark (FaultOf).
struct BlockRow {
    std::string file;
    std::string start;
    std::string length;
    int stateImage = static_cast<int>(BlockFault::kNone);
};
BlockRow RowOf(const TapeBlock& block);

// The list's columns, and one column's text of a block's row alone, as RowOf gives it: a list
// asks for each text as it draws or searches it.
enum BlockColumn : int { kFileColumn = 0, kStartColumn = 1, kLengthColumn = 2 };
std::string RowText(const TapeBlock& block, int column);

// A value in decimal and, in parentheses, as four hexadecimal digits of its low 16 bits:
// "9217 (2401h)", "-2 (FFFEh)".
std::string DecimalAndHex(int value);

// The widest texts of a row, which a list keeps room for: a caption with a name of eight wide
// letters, and a start or length.
inline constexpr char kWidestBlockCaption[] = "00/W WWWWWWWW";
inline constexpr char kWidestBlockValue[] = "65535 (FFFFh)";

struct ListButtonStates {
    bool remove = false;
    bool up = false;
    bool down = false;
};
// Delete for any selection in edit mode; Up and Down only when the selected rows are one run,
// Up when it does not start at the first row, Down when it does not end at the last of count
// rows.
ListButtonStates ListButtons(bool editMode, const RowRuns& selected, int count);

// Removes the blocks at the rows; the temporary files of this program's own that no block
// reads from any more, for deleting once nothing names them.
std::vector<std::string> EraseBlocks(TapeBlockList& blocks, const RowRuns& rows);

// The selected rows, when they are one run with a block beyond it, trade places with that
// block (down: the one after the run). The rows they stand in afterwards; the selection itself
// when they cannot move.
RowRuns MoveSelectedBlocks(TapeBlockList& blocks, const RowRuns& selected, bool down);

// A PMD file begins with a header and holds headless data only at its end: whether the
// blocks at the rows, in list order, can be saved as one.
bool CanSaveAsPmd(const TapeBlockList& blocks, const RowRuns& rows);

// Blocks of a list by the numbers the user counts them by, 1 the first: "2, 5–9, 12", at most
// mostRuns runs and then "…". rows, when given, are the list's rows that a list saved was made of
// (a selection), in order: the numbers are then the rows the places stand at.
std::string BlockNumbers(const RowRuns& places, const RowRuns* rows = nullptr, size_t mostRuns = 8);
