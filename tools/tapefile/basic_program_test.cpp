/*
 * Tests the BASIC program tools: tokenising one line into keyword tokens, the problem codes a line
 * gets, importing a text into linked line records, listing records back as text, the import's
 * limits on text, program and log size, and packing a program behind a loader into a ROM module
 * image. Most checks are parameterised tables whose case names are their indices. The import-limit
 * cases build their texts through a function, so that texts of megabytes are made only when that
 * case runs. Import and DetokenizeBasic are used together to show that a listing imports back to
 * the same program.
 */
#include "basic_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "basic_program_check.h"
#include "common/text_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Passes 0 as the previous line number, so no line here is out of order; the bytes are compared
// with a case's want, which holds only the statement.
Bytes Tokens(const char* line) { return TokenizeBasicLine(BasicChars(line), 0).bytes; }

// ---- Tokenising ----

struct TokenCase {
    const char* what;
    const char* line;
    Bytes want;   // the statement's bytes, without link, number and 00h
};

class Tokenising : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenising, TurnsKeywordsIntoTokensOutsideQuotesRemAndData)
{
    EXPECT_EQ(Tokens(GetParam().line), GetParam().want) << GetParam().what;
}

// The table is searched in order and the first match wins, so INPUT and ATN must stand before INP
// and AT. Keywords are matched even inside a name: TOTAL gives TO (9Eh) and then the letters TAL.
// The UTF-8 é is one character, E9h, and becomes one byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Tokenising,
    ::testing::Values(
        TokenCase{"a string keeps its quotes and the blank before it", "10 PRINT \"HI\"",
                  {0x96, ' ', '"', 'H', 'I', '"'}},
        TokenCase{"no keyword inside quotes", "10 PRINT \"REM\"", {0x96, ' ', '"', 'R', 'E', 'M', '"'}},
        TokenCase{"nothing after REM", "20 REM PRINT", {0x8E, ' ', 'P', 'R', 'I', 'N', 'T'}},
        TokenCase{"DATA up to the next colon", "30 DATA 1,PRINT:PRINT",
                  {0x83, ' ', '1', ',', 'P', 'R', 'I', 'N', 'T', ':', 0x96}},
        TokenCase{"a colon in quotes does not end DATA", "30 DATA \":\",PRINT",
                  {0x83, ' ', '"', ':', '"', ',', 'P', 'R', 'I', 'N', 'T'}},
        TokenCase{"lower case is no keyword", "10 print", {'p', 'r', 'i', 'n', 't'}},
        TokenCase{"INPUT comes before INP", "10 INPUT A", {0x84, ' ', 'A'}},
        TokenCase{"INP where INPUT does not stand", "10 A=INP(1)", {'A', 0xAC, 0xB3, '(', '1', ')'}},
        TokenCase{"ATN comes before AT", "10 X=ATN(1)", {'X', 0xAC, 0xBC, '(', '1', ')'}},
        TokenCase{"AT alone", "10 PRINT AT 1", {0x96, ' ', 0xE7, ' ', '1'}},
        TokenCase{"the TO in TOTAL is a keyword", "10 TOTAL=1", {0x9E, 'T', 'A', 'L', 0xAC, '1'}},
        TokenCase{"blanks after the number go, blanks later stay", "10 \t  PRINT  ", {0x96, ' ', ' '}},
        TokenCase{"a character above 7Fh keeps its low 8 bits", "10 PRINT \"\xC3\xA9\"", {0x96, ' ', '"', 0xE9, '"'}},
        TokenCase{"a number alone gives an empty statement", "10", {}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return "Case" + std::to_string(info.index); });

// A match returns its token and moves pos past it (1 + 5 letters of PRINT = 6); no match returns 0
// and leaves pos alone. A token is 80h plus its table index, so REN, at index 6Eh, is EEh.
TEST(FindKeyword, TakesTheFirstKeywordOfTheTableAtThePositionAndMovesPastIt)
{
    size_t pos = 1;
    EXPECT_EQ(findKeyword("xPRINT", pos), 0x96);
    EXPECT_EQ(pos, 6u);
    pos = 0;
    EXPECT_EQ(findKeyword("xPRINT", pos), 0);
    EXPECT_EQ(pos, 0u);
    pos = 0;
    EXPECT_EQ(findKeyword("PRIN", pos), 0) << "a keyword must lie wholly within the line";
    EXPECT_EQ(keywordTable.size(), 111u);
    EXPECT_EQ(keywordTable[0xEE - 0x80], "REN");
}

// ---- The problems of a line ----

struct ProblemCase {
    const char* what;
    std::string line;
    int previous;
    int wantNumber;
    // A bit mask of kBasicLine codes; the last case combines two.
    unsigned wantProblems;
};

class LineProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(LineProblems, AreReportedAsCodes)
{
    const BasicLine line = TokenizeBasicLine(GetParam().line, GetParam().previous);
    EXPECT_EQ(line.number, GetParam().wantNumber) << GetParam().what;
    EXPECT_EQ(line.problems, GetParam().wantProblems) << GetParam().what;
}

// "10 " plus 75 letters is 78 characters, one past what a line may hold; a single character after
// the number is short, three are not.
INSTANTIATE_TEST_SUITE_P(
    Table, LineProblems,
    ::testing::Values(ProblemCase{"78 characters are too long", "10 " + std::string(75, 'A'), 0, 10, kBasicLineTooLong},
                      ProblemCase{"77 characters are not", "10 " + std::string(74, 'A'), 0, 10, 0},
                      ProblemCase{"20 after 30", "20 PRINT", 30, 20, kBasicLineWrongOrder},
                      ProblemCase{"equal numbers are in order", "20 PRINT", 20, 20, 0},
                      ProblemCase{"one letter after the number", "5 A", 0, 5, kBasicLineShort},
                      ProblemCase{"three characters after it", "5 ABC", 0, 5, 0},
                      ProblemCase{"a number alone", "10", 0, 10, kBasicLineShort},
                      ProblemCase{"no number", "PRINT", 0, 0, 0},
                      ProblemCase{"short and out of order", "5 C", 20, 5, kBasicLineWrongOrder | kBasicLineShort}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return "Case" + std::to_string(info.index); });

// ---- Whole programs ----

BasicImport Import(const std::string& text)
{
    MemoryStream stream(text);
    return ImportBasic(stream);
}

// The first record starts at 2401h and takes 11 bytes (link 2, number 2, statement 6, 00h), so its
// link is 2401h + 0Bh = 240Ch, where the 0000h end link stands.
TEST(ImportBasic, BuildsLineRecordsLinkedFrom2401h)
{
    const BasicImport import = Import("10 PRINT \"HI\"\r\n");
    EXPECT_EQ(import.program, (Bytes{0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(import.log.empty());
}

// Lines stay in text order, not sorted: 20 after 30 and 5 after 20 each log WrongLineOrder, and "5
// C" adds ShortLine after its order note. A lone CR ends a line too.
TEST(ImportBasic, LogsProblemsAndKeepsTheLinesInTheOrderOfTheText)
{
    // blank lines and leading blanks are skipped
    const BasicImport import = Import("\n  30 A=1\n\n20 B=2\r5 C\n \t\n");
    ASSERT_EQ(import.log.size(), 3u);
    EXPECT_STREQ(import.log[0].key, "err.ImportBasic.WrongLineOrder");
    EXPECT_EQ(import.log[0].line, 20);
    EXPECT_EQ(import.log[0].previous, 30);
    EXPECT_STREQ(import.log[1].key, "err.ImportBasic.WrongLineOrder");
    EXPECT_EQ(import.log[1].line, 5);
    EXPECT_STREQ(import.log[2].key, "err.ImportBasic.ShortLine");
    EXPECT_EQ(DetokenizeBasic(import.program), (std::vector<std::string>{"30 A=1", "20 B=2", "5 C"}));
}

// The import reads a text up to kBasicMostText, checked before it reads any, makes a program up
// to kBasicMostProgram, stopping at the line that would pass it, and refuses a 0 byte with its
// line. Its log keeps kBasicMostNotes notes and counts the rest.
struct ImportLimitCase {
    const char* name;
    std::function<std::string()> text;
    BasicImportStop stop;
    int line;
    long records;        // of the program made
    size_t notes;
    size_t notesLeftOut;
};

void PrintTo(const ImportLimitCase& c, std::ostream* os) { *os << c.name; }

// Reserving first keeps texts of megabytes from growing step by step.
std::string Repeated(std::string_view piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

class ImportAtItsLimits : public ::testing::TestWithParam<ImportLimitCase> {};

TEST_P(ImportAtItsLimits, StopsThere)
{
    const ImportLimitCase& c = GetParam();
    const BasicImport import = Import(c.text());
    EXPECT_EQ(import.stop, c.stop);
    EXPECT_EQ(import.line, c.line);
    // An empty program, as each refusal leaves, counts -1 records.
    EXPECT_EQ(BasicRecordCount(import.program), c.records);
    EXPECT_LE(import.program.size(), kBasicMostProgram);
    EXPECT_EQ(import.log.size(), c.notes);
    EXPECT_EQ(import.notesLeftOut, c.notesLeftOut);
}

constexpr int64_t kMostText = kBasicMostText;
// A line "0" takes 5 bytes of the program; the zero link 2 more.
constexpr size_t kZeroLines = (kBasicMostProgram - 2) / 5;   // 13106, 65530 bytes

INSTANTIATE_TEST_SUITE_P(
    Table, ImportAtItsLimits,
    ::testing::Values(
        ImportLimitCase{"ATextOfTheMostBytes", [] { return "10 PRINT\n" + std::string(size_t(kMostText) - 9, ' '); },
                        BasicImportStop::kNone, 0, 1, 0, 0},
        ImportLimitCase{"ATextOneBytePast", [] { return "10 PRINT\n" + std::string(size_t(kMostText) - 8, ' '); },
                        BasicImportStop::kTextTooLarge, 0, -1, 0, 0},
        ImportLimitCase{"SixteenMegabytesOfZeroLines", [] { return Repeated("0\n", 8 << 20); },
                        BasicImportStop::kTextTooLarge, 0, -1, 0, 0},
        ImportLimitCase{"AProgramOfTheMostBytes", [] { return Repeated("0\n", kZeroLines - 1) + "1 888\n"; },
                        BasicImportStop::kNone, 0, long(kZeroLines), 1000, kZeroLines - 1001},
        ImportLimitCase{"AProgramOneBytePast", [] { return Repeated("0\n", kZeroLines - 1) + "1 8888\n"; },
                        BasicImportStop::kProgramTooLarge, int(kZeroLines), -1, 0, 0},
        ImportLimitCase{"ZeroLinesUpToTheMostText", [] { return Repeated("0\r\n", size_t(kMostText) / 3); },
                        BasicImportStop::kProgramTooLarge, int(kZeroLines) + 1, -1, 0, 0},
        ImportLimitCase{"AZeroByteAfterBlankLines", [] { return std::string(100000, '\n') + "10 " + '\0'; },
                        BasicImportStop::kZeroByte, 100001, -1, 0, 0},
        ImportLimitCase{"AZeroByteInALine", [] { return std::string("10 PRINT\n\n20 \0END\n", 18); },
                        BasicImportStop::kZeroByte, 3, -1, 0, 0},
        ImportLimitCase{"AZeroByteAfterTheLastLine", [] { return std::string("10 PRINT\r\n \r\n\0", 14); },
                        BasicImportStop::kZeroByte, 3, -1, 0, 0},
        ImportLimitCase{"AFileOfZeros", [] { return std::string(4096, '\0'); }, BasicImportStop::kZeroByte, 1, -1, 0, 0}),
    [](const ::testing::TestParamInfo<ImportLimitCase>& info) { return std::string(info.param.name); });

// One text in CRLF lines; the listing must give each line back except where a character's low 8
// bits or the listing's spacing change it.
TEST(ImportBasic, AndTheListingGiveEachOtherBack)
{
    const std::vector<std::string> lines = {
        "10 REM \"GAME\" PRINT",
        "20 DATA 1,PRINT:PRINT \"A:B\";TAB(5)",
        "30 IF X>=1 THEN GOTO 10",
        "40 PRINT \"\xC3\xA9\xC5\xBE\"",   // é and ž, both beyond 7Fh
        "50",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    const BasicImport import = Import(text);
    std::vector<std::string> want = lines;
    want[3] = "40 PRINT \"\xC3\xA9~\"";   // ž (17Eh) keeps its low 8 bits, 7Eh
    want[4] = "50 ";                          // the listing puts one space after the number
    EXPECT_EQ(DetokenizeBasic(import.program), want);
}

struct ListingCase {
    const char* what;
    Bytes data;
    std::vector<std::string> want;
};

class Listing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listing, StopsAtTheZeroLinkOrTheEndOfTheData)
{
    EXPECT_EQ(DetokenizeBasic(GetParam().data), GetParam().want) << GetParam().what;
}

// EFh and FFh list as those character codes in UTF-8, and EAh as nothing. A REM token inside
// quotes lists as the character 8Eh. After DATA, 96h is text up to the colon and PRINT after it. A
// CR ends a record's text, and the next record is read from its link. Without a zero link the
// listing stops at the end of the data, and a record cut short gives no line.
INSTANTIATE_TEST_SUITE_P(
    Table, Listing,
    ::testing::Values(
        ListingCase{"tokens without a keyword", {0x0A, 0x24, 1, 0, 0xEA, 0xEF, 0xFF, 0x96, 0, 0, 0}, {"1 \xC3\xAFÿPRINT"}},
        ListingCase{"a REM token in quotes is text, DATA ends at a colon",
                    {0x10, 0x24, 2, 0, 0x22, 0x8E, 0x22, 0x83, 0x96, ':', 0x96, 0, 0, 0},
                    {"2 \"\xC2\x8E\"DATA\xC2\x96:PRINT"}},
        ListingCase{"CR ends a line's text", {0x08, 0x24, 3, 0, 'A', '\r', 0x0A, 0x24, 4, 0, 'B', 0, 0, 0},
                    {"3 A", "4 B"}},
        ListingCase{"no zero link before the data end", {0x08, 0x24, 5, 0, 'A', 'B', 0x00, 0x0E, 0x24, 6, 0, 'C'},
                    {"5 AB", "6 C"}},
        ListingCase{"a record cut in its number", {0x08, 0x24, 7}, {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return "Case" + std::to_string(info.index); });

// ---- ROM module images ----

struct RomCase {
    int loader;
    size_t lengthAt;
    uint8_t low, high;
    size_t stub;
};

class RomImage : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomImage, PutsTheLoaderWithTheLengthBeforeTheProgram)
{
    const RomCase& c = GetParam();
    // Bytes 1 to 100, so that any shift of the program within the image shows.
    Bytes program(100);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<uint8_t>(i + 1);
    const Bytes image = BasicRomImage(c.loader, program);
    ASSERT_EQ(image.size(), 1024u);
    EXPECT_EQ(image[0], 0xE5);
    EXPECT_EQ(image[c.lengthAt], c.low);
    EXPECT_EQ(image[c.lengthAt + 1], c.high);
    EXPECT_EQ(Bytes(image.begin() + static_cast<long>(c.stub), image.begin() + static_cast<long>(c.stub) + 100), program);
    // The byte right after the program and the image's last byte are both FFh fill.
    EXPECT_EQ(image[c.stub + 100], 0xFF);
    EXPECT_EQ(image.back(), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Table, RomImage,
                         ::testing::Values(RomCase{1, 12, 0x64, 0x01, 20}, RomCase{2, 12, 0x63, 0x00, 20},
                                           RomCase{3, 12, 0x63, 0x00, 20}, RomCase{4, 22, 0x63, 0x00, 30}));

TEST(RomImage, IsAWholeNumberOfKilobytesForAnySize)
{
    // A 1004-byte program plus loader 2's 20-byte stub fills 1024 bytes exactly; one byte more
    // needs a second kilobyte. 65536 bytes behind loader 4's 30-byte stub round up to 65 KiB,
    // 66560 bytes. A loader outside 1 to 4, or an empty program, gives an empty image.
    EXPECT_EQ(BasicRomImage(2, Bytes(1004)).size(), 1024u);
    EXPECT_EQ(BasicRomImage(2, Bytes(1005)).size(), 2048u);
    EXPECT_EQ(BasicRomImage(4, Bytes(65536)).size(), 66560u) << "the largest block has room";
    EXPECT_TRUE(BasicRomImage(0, Bytes(10)).empty());
    EXPECT_TRUE(BasicRomImage(5, Bytes(10)).empty());
    EXPECT_TRUE(BasicRomImage(2, Bytes()).empty());
}

}  // namespace
