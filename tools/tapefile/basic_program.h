#pragma once
// PMD 85 BASIC programs as tape blocks carry them: the keyword table, the tokeniser of a line
// of text, the import of a whole text, the listing back to text, and the ROM module image
// with its loader in front.
//
// A program is a run of line records loaded at 2401h: a 16-bit link (the address of the next
// record), the 16-bit line number, the line's bytes (tokens 80h-EEh for keywords, plain 8-bit
// characters for the rest) and a 00h byte. A link of 0000h ends the program. The tape block
// holding it is a header block of type ">" starting at 2401h.
//
// Text is UTF-8. A character of the program is one byte: the listing writes a byte that is no
// keyword as the character of that code point, and the import keeps each code point's low 8
// bits, so bytes above 7Fh survive a listing and its import.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteStream;

constexpr int kKeywordCount = 111;
constexpr uint8_t kFirstToken = 0x80;        // the token of keywordTable[i] is 80h + i
constexpr uint8_t kTokenData = 0x83;
constexpr uint8_t kTokenRem = 0x8E;
constexpr uint16_t kBasicProgramStart = 0x2401;
constexpr uint8_t kBasicProgramType = '>';
constexpr int kBasicLongestLine = 77;        // characters of a line, its number included

// The keywords in token order. The entries of EAh, EBh and ECh are empty and never match.
extern const std::array<std::string_view, kKeywordCount> keywordTable;

// The token of the first keyword, in table order, that stands in line at pos exactly as
// written (upper case only), with pos moved past it; 0, pos unchanged, when none does. So
// INPUT is found before INP, ATN before AT, and the TO in TOTAL is a keyword.
uint8_t findKeyword(std::string_view line, size_t& pos);

// What the tokeniser notes about a line; the caller turns them into its own texts.
enum BasicLineProblem : unsigned {
    kBasicLineTooLong = 1,      // longer than kBasicLongestLine characters
    kBasicLineWrongOrder = 2,   // its number is below the previous line's (equal is fine)
    kBasicLineShort = 4,        // at most two characters follow the number and its blanks
};

struct BasicLine {
    int number = 0;              // the digits at the line's start (0 when none); stored in 16 bits
    std::vector<uint8_t> bytes;  // the statement: tokens and characters, without the closing 00h
    unsigned problems = 0;       // BasicLineProblem bits
};

// Tokenises one line given as 8-bit characters (BasicChars), without its line end. Keywords
// are not looked for inside quotes, after REM, nor in DATA up to the next colon outside
// quotes. previousNumber is the number of the line before (0 for the first line).
BasicLine TokenizeBasicLine(std::string_view chars, int previousNumber);

// A line of UTF-8 text as the 8-bit characters the tokeniser takes: each code point's low 8
// bits (a byte that is no UTF-8 stays as it is).
std::string BasicChars(std::string_view text);

// Appends the line's record. address is where the record lies in memory; it moves on to where
// the next record starts, which is the record's link.
void AppendBasicLine(std::vector<uint8_t>& program, uint16_t& address, const BasicLine& line);

// Appends the zero link that ends a program.
void EndBasicProgram(std::vector<uint8_t>& program);

// One entry of the import's log: a language key with the numbers for its "%1" and "%2".
struct BasicImportNote {
    const char* key;    // "err.ImportBasic.TooLongLine", "...WrongLineOrder" or "...ShortLine"
    int line;           // "%1": the line's number
    int previous;       // "%2" of WrongLineOrder: the number of the line before it
};

// The largest text the import reads: a program fills at most a tape block, and its text, with
// every keyword spelled out and every line ended by CR LF, stays well within this.
constexpr int64_t kBasicMostText = 1 << 20;
// The largest program the import makes, its zero link included: a tape block's data.
constexpr size_t kBasicMostProgram = 65535;
// The most notes the import's log keeps; the rest are only counted.
constexpr size_t kBasicMostNotes = 1000;

// Why an import made no program.
enum class BasicImportStop {
    kNone,
    kTextTooLarge,      // the text is larger than kBasicMostText: nothing of it was read
    kProgramTooLarge,   // the program would grow past kBasicMostProgram at line `line`
    kZeroByte,          // line `line` of the text holds a 0 byte
};

struct BasicImport {
    std::vector<uint8_t> program;     // line records and the zero link, as loaded at 2401h
    std::vector<BasicImportNote> log; // in the order of the text, at most kBasicMostNotes
    size_t notesLeftOut = 0;          // notes beyond those the log keeps
    BasicImportStop stop = BasicImportStop::kNone;   // any other: no program and no log
    int line = 0;                     // the line of the text (from 1) that stopped the import
};

// Imports a whole text: lines (blank ones skipped, leading blanks dropped) are tokenised and
// kept in the order of the text, whatever their numbers. A text over kBasicMostText, a 0 byte
// and a program that would pass kBasicMostProgram stop it.
BasicImport ImportBasic(ByteStream& text);

// The program's text, one line each: the number, one space, the statement. Reading stops at
// the zero link or the end of the data; a line's bytes end at 00h or 0Dh. Tokens EFh-FFh,
// which name no keyword, list as the characters of their codes.
std::vector<std::string> DetokenizeBasic(std::span<const uint8_t> data);

// The loaders put before a program in a ROM module image, one for each BASIC version; the
// values are the tape browser's menu tags.
enum class BasicRomLoader : int { kV1 = 1, kV2 = 2, kV3 = 3, kV2V3 = 4 };

// The ROM module image of a program of 1 to 65536 bytes (a block's data without its sum):
// the loader with the program's length in it, the program, and FFh up to a whole number of
// kilobytes. Empty for any other loader value or an empty program.
std::vector<uint8_t> BasicRomImage(int loader, std::span<const uint8_t> program);
