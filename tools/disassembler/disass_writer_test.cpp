// The disassembly writer on a memory fixture: golden files for each mode and kind of area,
// and the example lines every mode must produce.

#include "disass_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace {

// testdata/memory.txt: "ADDR: bytes" lines, bytes in hexadecimal or a quoted text; every
// other byte is 00.
MemoryImage Fixture()
{
    MemoryImage memory;
    memory.Bytes().fill(0);
    std::istringstream in(ReadWholeFile(ZV_TEST_DATA_DIR "/memory.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        int address = std::stoi(line.substr(0, colon), nullptr, 16);
        for (size_t i = colon + 1; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
            } else if (line[i] == '"') {
                const size_t end = line.find('"', i + 1);
                for (size_t c = i + 1; c < end; ++c)
                    memory.Bytes()[size_t(address++)] = uint8_t(line[c]);
                i = end + 1;
            } else {
                memory.Bytes()[size_t(address++)] = uint8_t(std::stoi(line.substr(i, 2), nullptr, 16));
                i += 2;
            }
        }
    }
    return memory;
}

DisassArea Code(int from, int to, int offset = 0) { return {from, to, offset, kAreaCode, false}; }
DisassArea Bytes(int from, int to, int offset = 0) { return {from, to, offset, kAreaBytes, false}; }
DisassArea Text(int from, int to) { return {from, to, 0, kAreaText, false}; }
DisassArea Words(int from, int to, int offset = 0, bool labels = false) { return {from, to, offset, kAreaWords, labels}; }
DisassArea Space(int from, int to, int offset = 0) { return {from, to, offset, kAreaSpace, false}; }

DisassOptions Labels() { return {}; }
DisassOptions Addresses(bool hexDump = false, bool decimal = false)
{
    DisassOptions o;
    o.labels = false;
    o.hexDump = hexDump;
    o.decimal = decimal;
    return o;
}

struct GoldenCase {
    const char* name;   // testdata/<name>.asm
    std::vector<DisassArea> areas;
    DisassOptions options;
};

const std::vector<GoldenCase>& Cases()
{
    static const std::vector<GoldenCase> cases = [] {
        DisassOptions upper = Labels();
        upper.upperCase = true;
        DisassOptions zilogDecimal = Labels();
        zilogDecimal.zilog = true;
        zilogDecimal.decimal = true;
        // The byte and word rows at 9200h and 9310h run at 9000h.
        const std::vector<DisassArea> data = {Text(0x9000, 0x9003), Text(0x9010, 0x901D), Bytes(0x9200, 0x9202),
                                              Words(0x9310, 0x9313), Space(0x9400, 0x940F)};
        std::vector<DisassArea> codeAndData = {Code(0x8000, 0x800E)};
        codeAndData.insert(codeAndData.end(), data.begin(), data.end());
        return std::vector<GoldenCase>{
            {"labels", codeAndData, Labels()},
            {"upper_case", codeAndData, upper},
            {"addresses", codeAndData, Addresses()},
            {"addresses_hexdump",
             {Code(0x8000, 0x800E), Bytes(0x9200, 0x9202, 0xFE00), Words(0x9310, 0x9313, 0xFCF0), Space(0x9000, 0x900F),
              Text(0x9000, 0x9003), Text(0x9020, 0x9047)},
             Addresses(true)},
            {"addresses_hexdump_decimal", {Code(0x8000, 0x800E), Text(0x9010, 0x901D), Words(0x9310, 0x9313)},
             Addresses(true, true)},
            {"zilog_decimal", {Code(0x8000, 0x800E), Bytes(0x9200, 0x9202), Text(0x9010, 0x901D)}, zilogDecimal},
            {"word_labels", {Code(0x8000, 0x800E), Words(0x9320, 0x9325, 0, true)}, Labels()},
            {"data_word_plus_one", {Code(0x8120, 0x8125)}, Labels()},
            {"data_word_minus_one", {Code(0x8120, 0x8122), Code(0x8125, 0x8125)}, Labels()},
            {"offset", {Code(0x0000, 0x00FF, 0x8000)}, Labels()},
            {"odd_word_area", {Words(0x9300, 0x9302)}, Addresses(true)},
            {"whole_memory_space", {Space(0x0000, 0xFFFF)}, Labels()},
            {"code_to_ffff", {Code(0xFFFB, 0xFFFF)}, Addresses(true)},
        };
    }();
    return cases;
}

std::string Output(const char* name)
{
    static const MemoryImage memory = Fixture();
    for (const GoldenCase& c : Cases())
        if (std::string(c.name) == name)
            return DisassemblyText(c.areas, memory, c.options);
    ADD_FAILURE() << "no case " << name;
    return {};
}

TEST(DisassemblyWriter, MatchesTheGoldenFiles)
{
    for (const GoldenCase& c : Cases()) {
        const std::string actual = Output(c.name);
        const std::string golden = ReadWholeFile(std::string(ZV_TEST_DATA_DIR "/") + c.name + ".asm");
        EXPECT_EQ(actual, golden) << c.name;
        // Left beside the test program for a look when it differs.
        if (actual != golden)
            WriteWholeFile("./" + std::string(c.name) + ".asm.actual", actual);
    }
}

struct ExampleLine {
    const char* caseName;
    const char* line;   // a whole line of that output
};

class DisassemblyExamples : public ::testing::TestWithParam<ExampleLine> {};

TEST_P(DisassemblyExamples, HoldTheLine)
{
    const std::string text = "\r\n" + Output(GetParam().caseName);
    EXPECT_NE(text.find("\r\n" + std::string(GetParam().line) + "\r\n"), std::string::npos)
        << GetParam().caseName << ": " << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DisassemblyExamples,
    ::testing::Values(
        // label mode: a label where a jump lands, none where nothing does
        ExampleLine{"labels", "L8000:   call L8200"}, ExampleLine{"labels", "         mvi  a,0FFH"},
        ExampleLine{"labels", "        !nop"}, ExampleLine{"upper_case", "        !NOP"},
        ExampleLine{"labels", "         lhld L8005"}, ExampleLine{"labels", "         rst  1"},
        ExampleLine{"labels", "L9000:   db   'A''B',00H"}, ExampleLine{"labels", "L9010:   db   'Hello, world',0DH,0AH"},
        ExampleLine{"upper_case", "L9310:   DW   L1234,L0012"}, ExampleLine{"upper_case", "L9400:   DS   10H"},
        // address mode, without and with the column of bytes
        ExampleLine{"addresses", "8000   call 8200"}, ExampleLine{"addresses", "9000   db   'A''B',00"},
        ExampleLine{"addresses_hexdump", "8000  CD 8200         call 8200"},
        ExampleLine{"addresses_hexdump_decimal", "32768  CD 8200         call 33280"},
        ExampleLine{"addresses_hexdump", "8003  3E FF           mvi  a,FF"},
        ExampleLine{"addresses_hexdump", "8005  00              nop"},
        ExampleLine{"addresses_hexdump", "9000  41 42 FF        db   41,42,FF"},
        ExampleLine{"addresses_hexdump", "9000  1234 0012       dw   1234,12"},
        ExampleLine{"addresses_hexdump", "9000                  ds   10"},
        // the decimal radix: plain numbers, the restart's too
        ExampleLine{"zilog_decimal", "         rst  8"}, ExampleLine{"zilog_decimal", "L9200:   db   65,66,255"},
        // data words beside an instruction start
        ExampleLine{"data_word_plus_one", "         lxi  h,L8123+1"},
        ExampleLine{"data_word_minus_one", "         lxi  h,L8125-1"},
        // the offset: running addresses and labels, jumps matched against them
        ExampleLine{"offset", "         jmp  L8005"}, ExampleLine{"offset", "L8005:   call L0000"},
        ExampleLine{"odd_word_area", "9300  1234 5678       dw   1234,5678"},
        ExampleLine{"whole_memory_space", "L0000:   ds   0000H"}));

// The text goes out as it is made, in pieces of about kDisassemblyPiece bytes that end at line
// ends, never held whole; a piece the sink refuses ends the writing.
TEST(DisassemblyWriter, HandsTheTextOnInPiecesOfWholeLines)
{
    const MemoryImage memory;   // FFh: rst 7, one line a byte
    const std::vector<DisassArea> areas = {Code(0x0000, 0x3FFF), Bytes(0x8000, 0x80FF)};
    std::vector<std::string> pieces;
    EXPECT_TRUE(WriteDisassembly(areas, memory, Addresses(true), [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    ASSERT_GT(pieces.size(), 3u);
    std::string whole;
    for (const std::string& piece : pieces) {
        EXPECT_LT(piece.size(), kDisassemblyPiece + 64);
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
        whole += piece;
    }
    EXPECT_EQ(whole, DisassemblyText(areas, memory, Addresses(true)));

    int handed = 0;
    EXPECT_FALSE(WriteDisassembly(areas, memory, Addresses(true), [&](std::string_view) { return ++handed, false; }));
    EXPECT_EQ(handed, 1);
}

TEST(DisassemblyWriter, BlockEndsAndAreaEndsLeaveEmptyLines)
{
    // ret at the end of an area: one empty line for the block, one for the area
    const std::string text = Output("data_word_plus_one");
    EXPECT_NE(text.find(" ret\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

}  // namespace
