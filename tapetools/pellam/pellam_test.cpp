/*
 * Tests Pellam both through runTool, which gives the exit status and both streams' text, and
 * through its exported helpers. File tests work in a ToolFilesTest folder: they write inputs, run
 * Pellam, then load the tapes with LoadTape and compare the blocks with the inputs. Parameter
 * tables cover option errors, tape names, short headless tapes and the splitting of BASIC text.
 * The shared WriterOutput suite checks how each way of naming the output replaces or appends.
 */
#include "pellam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basic_program.h"
#include "common/writer_suite.h"
#include "common/text_stream.h"
#include "tape_file.h"
#include "tool_run.h"

namespace zv::tapetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using Result = ToolResult;

// Runs runPellam on args as if typed after the program name and collects the status, out and err.
Result run(const std::vector<std::string>& args) { return runTool(runPellam, args); }

// The block's name field is copied by its 8 bytes, so padding spaces take part in comparisons.
std::string nameOf(const TapeBlock& block) { return std::string(block.name, block.name + 8); }

// status is the exit status, i.e. the code negated, and message is err without the empty line that
// follows it.
struct OptionErrorCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

class PellamOptionErrors : public ::testing::TestWithParam<OptionErrorCase> {};

// Every failure prints its message and one empty line to err, and nothing to out.
TEST_P(PellamOptionErrors, EndWithTheMessageAndStatus) {
    const Result r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().message + "\n\n");
    EXPECT_EQ(r.out, "");
}

// "-x" and "." are taken as input names, so they fail only when opened (status 4). A trailing "-o"
// reports a second output, and "-n -1" is rejected by the range check. A -m name of 8 bytes or
// fewer that holds UTF-8 or a tab passes parsing but fails the character check.
INSTANTIATE_TEST_SUITE_P(
    Table, PellamOptionErrors,
    ::testing::Values(
        OptionErrorCase{{"-b", "-a", "0x2401", "p.txt"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"-b", "-t", "X", "p.txt"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"-hless", "-b", "p.txt"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"-hless", "-a", "0", "x.bin"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"-hless", "-t", "X", "x.bin"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"-hless", "-n", "0", "x.bin"}, 3, "Bad combination of options!"},
        // The combination is checked before the missing input.
        OptionErrorCase{{"-hless", "-b"}, 3, "Bad combination of options!"},
        OptionErrorCase{{"/nonexistent/x.bin"}, 4, "Can't open input file '/nonexistent/x.bin'!"},
        OptionErrorCase{{"-x"}, 4, "Can't open input file '-x'!"},
        OptionErrorCase{{"."}, 4, "Can't open input file '.'!"},
        OptionErrorCase{{"-b", "."}, 4, "Can't open input file '.'!"},
        OptionErrorCase{{"-b", "/nonexistent/p.txt"}, 4, "Can't open input file '/nonexistent/p.txt'!"},
        OptionErrorCase{{"-append"}, 12, "Input file not specified!\nTry 'Pellam -h' for help."},
        OptionErrorCase{{"a.bin", "b.bin"}, 13, "Only one input file can be specified!"},
        OptionErrorCase{{"-o", "a", "-o", "b", "x.bin"}, 14, "Only one output file can be specified!"},
        OptionErrorCase{{"x.bin", "-o"}, 14, "Only one output file can be specified!"},
        OptionErrorCase{{"-a", "65536", "x.bin"}, 15, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-a", "x", "x.bin"}, 15, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"x.bin", "-a"}, 15, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-n", "100", "x.bin"}, 16, "After '-n' must follow file number in range 0 to 99!"},
        OptionErrorCase{{"-n", "-1", "x.bin"}, 16, "After '-n' must follow file number in range 0 to 99!"},
        OptionErrorCase{{"x.bin", "-n"}, 16, "After '-n' must follow file number in range 0 to 99!"},
        OptionErrorCase{{"-t", "ab", "x.bin"}, 17, "After '-t' must follow file type as single ASCII character!"},
        OptionErrorCase{{"-t", " ", "x.bin"}, 17, "After '-t' must follow file type as single ASCII character!"},
        OptionErrorCase{{"-t", "\x7F", "x.bin"}, 17, "After '-t' must follow file type as single ASCII character!"},
        // A tape name holds what the windows' header editor takes, and nothing else: "žaba" in UTF-8.
        OptionErrorCase{{"-m", "\xC5\xBE" "aba", "x.bin"}, 18,
                        "Bad tape name '\xC5\xBE" "aba': it may hold only ASCII characters from space to '~'!"},
        OptionErrorCase{{"-m", "a\tb", "x.bin"}, 18,
                        "Bad tape name 'a\tb': it may hold only ASCII characters from space to '~'!"},
        OptionErrorCase{{"-t", "", "x.bin"}, 17, "After '-t' must follow file type as single ASCII character!"},
        OptionErrorCase{{"x.bin", "-t"}, 17, "After '-t' must follow file type as single ASCII character!"},
        OptionErrorCase{{"-m", "ABCDEFGHI", "x.bin"}, 18, "After '-m' must follow file name (max. 8 characters)!"},
        OptionErrorCase{{"x.bin", "-m"}, 18, "After '-m' must follow file name (max. 8 characters)!"}));

// The file errors that a test cannot easily bring about, by their texts.
TEST(PellamErrorMessages, NameTheFile) {
    // The input access, length and read failures and the output access failure get only their
    // texts checked, with "f" as the file name.
    const std::pair<int, std::string> cases[] = {
        {kPellamAccessInput, "Can't access input file 'f'!"},
        {kPellamNoInputLength, "Can't retrieve length of the input file 'f'!"},
        {kPellamReadInput, "Can't read from the input file 'f'!"},
        {kPellamAccessOutput, "Can't access output file 'f'!"},
    };
    // Each message must name the given detail exactly.
    for (const auto& [code, text] : cases) EXPECT_EQ(pellamErrorMessage(code, "f"), text);
}

TEST(PellamUsage, PrintsTheOptionsAndTheBanner) {
    // -h returns before x.bin is ever used, so no input is opened.
    const Result r = run({"-h", "x.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Pellam v1.0 - Zoravex team, 2024\n"
              "Usage: Pellam [options] infile.ext\n"
              "\nCommon options:\n"
              "  -o outfile.ext  output file name\n"
              "  -append\t  append at the end of the output file\n"
              "  -a address\t  begin address [0]\n"
              "  -n number\t  file number [0]\n"
              "  -t char\t  file type [?]\n"
              "  -m name\t  file name max. 8 chars [infile name]\n"
              "  -hless\t  store as headless block\n"
              "  -b\t\t  import BASIC program from TXT file\n"
              "  -h\t\t  usage information\n"
              "  -v\t\t  version info\n"
              "\nAll numeric parameters must be nonnegative integers and can be in three forms:\n"
              "  decimal (e.g. 12345)\n"
              "  octal (e.g. 01234)\n"
              "  hexadecimal (e.g. 0x1234)\n");
    // -v stops parsing before "-n 100" is checked, so the bad number goes unreported and the
    // status is 0.
    const Result v = run({"-v", "-n", "100"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "Pellam v1.0 - Zoravex team, 2024\n");
    EXPECT_EQ(v.err, "");
}

// An empty tapeName stands for no -m; want is always the padded 8-character result.
struct TapeNameCase {
    std::string tapeName;    // -m, or empty for none
    std::string outputName;
    std::string want;
};

class PellamTapeName : public ::testing::TestWithParam<TapeNameCase> {};

// haveTapeName is set only for a nonempty name, as parsing sets it only for -m.
TEST_P(PellamTapeName, IsEightUpperCaseCharacters) {
    PellamOptions o;
    o.haveTapeName = !GetParam().tapeName.empty();
    o.tapeName = GetParam().tapeName;
    EXPECT_EQ(pellamTapeName(o, GetParam().outputName), GetParam().want);
}

// A backslash separates folders like a slash, so "d.ir\\longname.ptp" gives "LONGNAME". A name
// from -m keeps its dots, since only default names are cut at a dot.
INSTANTIATE_TEST_SUITE_P(
    Table, PellamTapeName,
    ::testing::Values(TapeNameCase{"", "x.bin.ptp", "X.BIN   "},         // "x.bin.pt" cut at its last dot
                      TapeNameCase{"", "out/game.ptp", "GAME    "},
                      TapeNameCase{"", "d.ir\\longname.ptp", "LONGNAME"},
                      TapeNameCase{"", "prog.txt.ptp", "PROG    "},
                      TapeNameCase{"", "noext", "NOEXT   "},
                      TapeNameCase{"Hra 1", "x.ptp", "HRA 1   "},
                      TapeNameCase{"a.b.c", "x.ptp", "A.B.C   "}));

// Adds a helper that loads a tape expected to hold one block with a header and correct sums.
class PellamFiles : public ToolFilesTest {
protected:
    // The one header block of a tape file and its data (without the sum).
    Bytes loadOnlyBlock(const std::string& name, TapeBlock& block) const {
        // A tape with no blocks returns empty data after the size expectation has failed, so the
        // caller's comparison fails too.
        TapeBlockList tape = LoadTape(path(name));
        EXPECT_EQ(tape.size(), 1u);
        if (tape.empty()) return {};
        block = tape.front();
        Bytes body;
        EXPECT_TRUE(ReadBodyBytes(block, false, body).ok());
        FreeBlocks(tape);
        // These are read from the copy taken before FreeBlocks.
        EXPECT_TRUE(block.hasHeader);
        EXPECT_FALSE(block.headerSumBad);
        EXPECT_FALSE(block.bodySumBad);
        // The guard keeps pop_back from running on an empty body.
        if (!body.empty()) body.pop_back();
        return body;
    }
};

// With no options, the output lies beside the input as x.bin.ptp, with number 0, type '?', start 0
// and the name made from the output file. The header's length field is expected to be one less
// than the 5 data bytes.
TEST_F(PellamFiles, BinaryBecomesAHeaderBlockNamedAfterTheOutput) {
    const Bytes data = {0x31, 0x00, 0xC0, 0xC9, 0xFF};
    const std::string in = write("x.bin", data);
    Result r = run({in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Writing to the output file '" + path("x.bin.ptp") + "'\n");
    TapeBlock block;
    EXPECT_EQ(loadOnlyBlock("x.bin.ptp", block), data);
    EXPECT_EQ(block.number, 0);
    EXPECT_EQ(block.type, '?');
    EXPECT_EQ(block.start, 0);
    EXPECT_EQ(block.length, 4);
    EXPECT_EQ(nameOf(block), "X.BIN   ");

    fs::create_directory(path("out"));
    // Every header option is given at once, and the name comes from the output's file name after
    // its folder.
    r = run({"-n", "7", "-t", "b", "-a", "0x8000", "-o", path("out/game.ptp"), in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(loadOnlyBlock("out/game.ptp", block), data);
    EXPECT_EQ(block.number, 7);
    EXPECT_EQ(block.type, 'b');
    EXPECT_EQ(block.start, 0x8000);
    EXPECT_EQ(nameOf(block), "GAME    ");

    // -m overrides the name derived from the output file.
    ASSERT_EQ(run({"-m", "mine", "-o", path("m.ptp"), in}).status, 0);
    EXPECT_EQ(loadOnlyBlock("m.ptp", block), data);
    EXPECT_EQ(nameOf(block), "MINE    ");
}

// A tape the windows would not read back as written is not written, and what stood at its name
// stays: a headless record of 1 to 62 bytes makes a file under the 65 bytes a tape needs.
class PellamShortTape : public ToolFilesTest, public ::testing::WithParamInterface<size_t> {};

// A headless record adds 2 bytes to the data, so 62 bytes give a 64-byte tape, which is refused
// with status 20 and leaves "old" in place. 63 bytes give 65 bytes and are written.
TEST_P(PellamShortTape, IsWrittenOnlyWhereItReadsBack) {
    const size_t size = GetParam();
    const std::string in = write("h.bin", Bytes(size, 0x48));
    const std::string out = write("h.ptp", "old");
    const Result r = run({"-hless", "-o", out, in});
    // The tape's size is the data plus the 2 record bytes, measured against the 65 bytes a tape
    // needs.
    if (size + 2 < 65) {
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.err, "The tape '" + out + "' would be " + std::to_string(size + 2) +
                             " bytes long, and a tape under 65 bytes reads as no block! Nothing was written.\n\n");
        // The refusal leaves the old file unchanged.
        EXPECT_EQ(ReadWholeFile(out), "old");
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    TapeBlockList tape = LoadTape(out);
    ASSERT_EQ(tape.size(), 1u);
    EXPECT_FALSE(tape.front().hasHeader);
    // A headless block's length equals the data size, unlike the header block above.
    EXPECT_EQ(tape.front().length, size);
    FreeBlocks(tape);
}

// One case well below the limit and the two on either side of it.
INSTANTIATE_TEST_SUITE_P(Table, PellamShortTape, ::testing::Values(1, 62, 63));

TEST_F(PellamFiles, HeadlessRecordHasNoSum) {
    // 63 bytes make the shortest tape that reads as a block.
    Bytes data(63);
    // Bytes 1 to 63 make any misplaced or reordered byte show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    const std::string in = write("h.bin", data);
    ASSERT_EQ(run({"-hless", "-m", "x", in}).status, 0);
    // The expected file is two leading bytes, 63 and 0, then the data, with nothing after it.
    Bytes record{63, 0};
    record.insert(record.end(), data.begin(), data.end());
    EXPECT_EQ(read("h.bin.ptp"), record);

    const Bytes big(100, 0xAB);
    write("big.bin", big);
    ASSERT_EQ(run({"-hless", path("big.bin")}).status, 0);
    TapeBlockList tape = LoadTape(path("big.bin.ptp"));
    ASSERT_EQ(tape.size(), 1u);
    EXPECT_FALSE(tape.front().hasHeader);
    EXPECT_EQ(tape.front().length, 100);
    // 100 data bytes plus the 2 leading bytes make 102, so no sum follows.
    EXPECT_EQ(fs::file_size(path("big.bin.ptp")), 102u);
    FreeBlocks(tape);
}

// Each case sits on a size bound: 65533 is the largest binary and 65534 one over, 0 is under 1,
// and for -b, 4 is under 5 and 65536 over 65535. The old output is removed first, so its existence
// afterwards shows whether anything was written.
TEST_F(PellamFiles, InputSizesAreCheckedBeforeAnythingIsWritten) {
    struct SizeCase {
        std::vector<std::string> options;
        size_t size;
        int status;
        std::string message;   // before the file name
    };
    const std::string binary = "' must be 1 to 65533 bytes!";
    const std::string text = "' must be 5 to 65535 bytes!";
    const SizeCase cases[] = {
        {{}, 65533, 0, ""},           {{}, 65534, 7, binary},        {{}, 0, 7, binary},
        {{"-hless"}, 65533, 0, ""},   {{"-hless"}, 65534, 7, binary}, {{"-hless"}, 0, 7, binary},
        {{"-b"}, 4, 7, text},         {{"-b"}, 65536, 7, text},
    };
    for (const auto& c : cases) {
        // The same input name is rewritten for every case, so only the size and options change.
        const std::string in = write("s.bin", Bytes(c.size, 'A'));
        fs::remove(path("s.bin.ptp"));
        std::vector<std::string> args = c.options;
        args.push_back(in);
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.size;
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(path("s.bin.ptp")));
        } else {
            // The message must also name the input file, in the form its kind of input requires.
            EXPECT_EQ(r.err, "Length of the input file '" + in + c.message + "\n\n");
            EXPECT_FALSE(fs::exists(path("s.bin.ptp"))) << c.size;
        }
    }
}

// { pellam -m A -o /dev/stdout a.bin; pellam -m B -o /dev/stdout b.bin; } > tape.ptp: both
// tapes, one after the other, in the file the shell opened.
TEST_F(PellamFiles, TwoRunsIntoOneStandardOutputGiveBothTapes) {
    // The two inputs have different sizes and -m names, so the concatenated tapes cannot match by
    // chance.
    const std::string a = write("a.bin", std::string(300, 'a'));
    const std::string b = write("b.bin", std::string(200, 'b'));
    // Separate runs into files give the expected bytes of each tape.
    ASSERT_EQ(run({"-m", "A", "-o", path("a.ptp"), a}).status, 0);
    ASSERT_EQ(run({"-m", "B", "-o", path("b.ptp"), b}).status, 0);
    // The child's standard output is the file tape.ptp, and both runs write to /dev/stdout in
    // turn.
    const ChildResult child = RunInChild(
        [&] {
            const int first = run({"-m", "A", "-o", "/dev/stdout", a}).status;
            const int second = run({"-m", "B", "-o", "/dev/stdout", b}).status;
            return first == 0 && second == 0 ? 0 : 1;
        },
        {.outputFile = path("tape.ptp")});
    EXPECT_EQ(child.status, 0);
    // The second run must add to what the first left, not replace it.
    EXPECT_EQ(ReadWholeFile(path("tape.ptp")), ReadWholeFile(path("a.ptp")) + ReadWholeFile(path("b.ptp")));
}

// A plain run replaces the file, -append adds a record after the old one, and a later plain run
// replaces the file again with one record.
TEST_F(PellamFiles, AppendKeepsWhatTheFileHeldAndOutputErrorsAreNamed) {
    const std::string in = write("a.bin", Bytes(63, 9));
    Bytes record{63, 0};
    record.insert(record.end(), 63, 9);
    ASSERT_EQ(run({"-hless", in}).status, 0);
    ASSERT_EQ(run({"-hless", "-append", in}).status, 0);
    Bytes twice = record;
    twice.insert(twice.end(), record.begin(), record.end());
    EXPECT_EQ(read("a.bin.ptp"), twice);
    ASSERT_EQ(run({"-hless", in}).status, 0);
    EXPECT_EQ(read("a.bin.ptp"), record);

    // A missing folder fails at opening, status 9, and the message names the path as given.
    Result r = run({"-o", path("no/dir/a.ptp"), in});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "Can't open output file '" + path("no/dir/a.ptp") + "'!\n\n");
    // /dev/full is used only where it exists; writes to it fail, giving status 11.
    if (fs::exists("/dev/full")) {
        r = run({"-append", "-o", "/dev/full", in});
        EXPECT_EQ(r.status, 11);
        EXPECT_EQ(r.err, "Can't write to the output file '/dev/full'!\n\n");
    }
}

// Without -o the output is the input's name with ".ptp" added: x.bin lies beside it.
WriterCase DefaultNameRow(const char* writer, const std::vector<std::string>& options, WriterCase::Kind kind) {
    // The prepare step writes x.bin and names x.bin.ptp as the output. The run step removes the 4
    // characters of ".ptp" from that path and passes only the input, so Pellam has to derive the
    // output name itself.
    return WriterCase{.writer = writer,
                      .prepare = [](const std::string& folder) {
                          WriteWholeFile(folder + "x.bin", std::string(300, 'x'));
                          return "x.bin.ptp";
                      },
                      .run = [options](const std::string&, const std::string& output) {
                          std::vector<std::string> args = options;
                          args.push_back(output.substr(0, output.size() - 4));
                          return run(args).status;
                      },
                      .failureStatus = 11,
                      .openFailureStatus = 9,
                      .kind = kind,
                      .namesItsOutput = true,
                      .old = SmallTape()};
}

// Four ways of writing, with failure statuses 11 for a failed write and 9 for a failed open: a
// given -o that replaces, a given -o with -append, and the derived name with and without -append.
INSTANTIATE_TEST_SUITE_P(Pellam, WriterOutput, ::testing::Values(
    WriterCase{"pellam",
               [](const std::string& folder) {
                   WriteWholeFile(folder + "x.bin", std::string(300, 'x'));
                   return "x.ptp";
               },
               [](const std::string& folder, const std::string& output) {
                   return run({"-o", output, folder + "x.bin"}).status;
               },
               11, 9},
    WriterCase{.writer = "pellam -append",
               .prepare = [](const std::string& folder) {
                   WriteWholeFile(folder + "x.bin", std::string(300, 'x'));
                   return "x.ptp";
               },
               .run = [](const std::string& folder, const std::string& output) {
                   return run({"-append", "-o", output, folder + "x.bin"}).status;
               },
               .failureStatus = 11,
               .openFailureStatus = 9,
               .kind = WriterCase::Kind::kAppends,
               .old = SmallTape()},
    DefaultNameRow("pellam, default name", {}, WriterCase::Kind::kReplaces),
    DefaultNameRow("pellam -append, default name", {"-append"}, WriterCase::Kind::kAppends)));

// ---- BASIC texts ----

struct TextLinesCase {
    // what is printed when a case fails, to tell the cases apart.
    const char* what;
    std::string text;
    std::vector<std::string> want;
};

class BasicTextLines : public ::testing::TestWithParam<TextLinesCase> {};

// Each case compares the whole line list, including its order.
TEST_P(BasicTextLines, ArePiecesOfAtMost126Bytes) {
    EXPECT_EQ(basicTextLines(GetParam().text), GetParam().want) << GetParam().what;
}

// The cases cover line ends, empty and blank lines, a line split at 126 bytes, a 125-character
// line whose CR and LF still fit its piece, a zero byte, and non-ASCII bytes. Each test is named
// by its index, since the texts are not valid test names.
INSTANTIATE_TEST_SUITE_P(
    Table, BasicTextLines,
    ::testing::Values(
        TextLinesCase{"CR LF and LF end lines, empty ones are skipped", "10 A\r\n\r\n\n20 B\n30 C",
                      {"10 A", "20 B", "30 C"}},
        TextLinesCase{"leading blanks and blank lines stay", "  10 A\n \n", {"  10 A", " "}},
        TextLinesCase{"a longer line goes on as a further line", std::string(130, 'x') + "\n",
                      {std::string(126, 'x'), std::string(4, 'x')}},
        TextLinesCase{"125 characters, CR and LF are one line", std::string(125, 'x') + "\r\n",
                      {std::string(125, 'x')}},
        TextLinesCase{"a zero byte ends its piece's text", std::string("10 A\0B\n20 C", 11), {"10 A", "20 C"}},
        TextLinesCase{"bytes stay as they are", "10 \xC3\xA9\xE9\n", {"10 \xC3\xA9\xE9"}}),
    [](const ::testing::TestParamInfo<TextLinesCase>& info) { return "Case" + std::to_string(info.index); });

// A one-line text must become a single block with type '>', start 0x2401, number 0 and a name from
// the output file, holding the expected program bytes.
TEST_F(PellamFiles, BasicTextBecomesAProgramAt2401h) {
    const std::string in = write("hi.txt", "10 PRINT \"HI\"\r\n");
    Result r = run({"-b", in});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each line number is preceded by a carriage return, and "Done." is followed by tabs so that
    // it covers the last line number.
    EXPECT_EQ(r.out, "Importing BASIC program...\n\rLine: 10\rDone.\t\t\n"
                     "Writing to the output file '" + path("hi.txt.ptp") + "'\n");
    TapeBlock block;
    EXPECT_EQ(loadOnlyBlock("hi.txt.ptp", block),
              (Bytes{0x0C, 0x24, 0x0A, 0x00, 0x96, 0x20, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00}));
    EXPECT_EQ(block.type, '>');
    EXPECT_EQ(block.start, 0x2401);
    EXPECT_EQ(block.number, 0);
    EXPECT_EQ(nameOf(block), "HI.TXT  ");   // "hi.txt.p" cut at its last dot

    // -n and -m are allowed with -b, unlike -a and -t.
    ASSERT_EQ(run({"-b", "-n", "5", "-m", "hello", "-o", path("n.ptp"), in}).status, 0);
    loadOnlyBlock("n.ptp", block);
    EXPECT_EQ(block.number, 5);
    EXPECT_EQ(nameOf(block), "HELLO   ");
}

// As the test's name says, a keyword must stay plain text inside quotes, after REM and within
// DATA.
TEST_F(PellamFiles, KeywordsStayTextInQuotesAfterRemAndInData) {
    const std::string in = write("k.txt",
                                 "10 PRINT \"REM\"\n"
                                 "20 REM PRINT\n"
                                 "30 DATA 1,PRINT:PRINT\n");
    ASSERT_EQ(run({"-b", in}).status, 0);
    TapeBlock block;
    const Bytes want = {
        0x0D, 0x24, 10, 0, 0x96, ' ', '"', 'R', 'E', 'M', '"', 0,                    // first link 2401h + 7 + 5
        0x19, 0x24, 20, 0, 0x8E, ' ', 'P', 'R', 'I', 'N', 'T', 0,
        0x29, 0x24, 30, 0, 0x83, ' ', '1', ',', 'P', 'R', 'I', 'N', 'T', ':', 0x96, 0,
        0, 0};
    EXPECT_EQ(loadOnlyBlock("k.txt.ptp", block), want);
}

// A 78-character line is flagged as long while a 77-character one is not, and "5 A" is flagged as
// short while "6 ABC" is not. Every line is still written in text order.
TEST_F(PellamFiles, LineProblemsAreWarnedAndTheLinesKept) {
    const std::string long78 = "40 REM " + std::string(71, 'x');
    const std::string long77 = "50 REM " + std::string(70, 'x');
    const std::string in = write("w.txt", "30 PRINT 1\n20 PRINT 2\n" + long77 + "\n" + long78 + "\n5 A\n6 ABC\n");
    const Result r = run({"-b", in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Importing BASIC program...\n"
                     "\rLine: 30"
                     "\rLine: 20\tWrong order of line. Last line 30\n"
                     "\rLine: 50"
                     "\rLine: 40\tLine is long. Possible problem!\n\tWrong order of line. Last line 50\n"
                     "\rLine: 5\tWrong order of line. Last line 40\n\tLine is short. Possible problem!\n"
                     "\rLine: 6"
                     "\rDone.\t\t\n"
                     "Writing to the output file '" + path("w.txt.ptp") + "'\n");
    TapeBlock block;
    const Bytes program = loadOnlyBlock("w.txt.ptp", block);
    ASSERT_GE(program.size(), 8u);
    EXPECT_EQ(program[2] | (program[3] << 8), 30);
    EXPECT_EQ(program[8 + 2] | (program[8 + 3] << 8), 20);  // after the 8-byte record of 30
}

// An ASCII text of short lines without leading blanks is read alike by both importers.
TEST_F(PellamFiles, BasicTextGivesTheEmulatorsImportBytes) {
    // The text mixes CRLF and LF, has an empty line, a bare "60", lower-case keywords and a
    // repeated number 20 at the end, which has no line feed.
    const std::string text =
        "10 REM GAME\r\n"
        "20 INPUT \"NAME\";N$:IF N$=\"\" THEN 20\r\n"
        "\r\n"
        "30 FOR I=1 TO 10:PRINT AT 1,I;CHR$(42):NEXT I\n"
        "40 DATA 1,\"A:B\",TO:GOTO 10\n"
        "50 X=ATN(1)*INP(2)+PEEK(SGN(3))\n"
        "60\n"
        "70 print \"lower case\"\n"
        "75 ?TAB(3);SPC(2);HEX$(255)\n"
        "20 END";
    const std::string in = write("game.bas", text);
    ASSERT_EQ(run({"-b", in}).status, 0);
    TapeBlock block;
    const Bytes program = loadOnlyBlock("game.bas.ptp", block);
    MemoryStream stream(text);
    // Pellam's block body must equal the program from the emulator's ImportBasic for the same
    // text.
    EXPECT_EQ(program, ImportBasic(stream).program);
}

// Builds the largest program that fits and one that is a byte over, then a text with far more
// lines than fit.
TEST_F(PellamFiles, ProgramLongerThanATapeBlockWritesNothing) {
    // Lines holding a number alone are 5-byte records: 13105 of them and one 6-byte record with
    // the zero link make 65533 bytes; a 7-byte record makes one byte too many.
    std::string lines;
    for (int i = 0; i < 13105; ++i) lines += "1\n";
    std::string in = write("fits.txt", lines + "1 A\n");
    Result r = run({"-b", in});
    ASSERT_EQ(r.status, 0) << r.err;
    TapeBlock block;
    // Exactly the largest program that fits, so the limit itself is accepted.
    EXPECT_EQ(loadOnlyBlock("fits.txt.ptp", block).size(), 65533u);

    in = write("over.txt", lines + "1 AB\n");
    r = run({"-b", in});
    EXPECT_EQ(r.status, 7);
    // The import stops before "Done." is printed, and no tape file is created.
    EXPECT_EQ(r.err, "BASIC program from '" + in + "' is longer than 65533 bytes!\n\n");
    EXPECT_EQ(r.out.find("Done."), std::string::npos);
    EXPECT_FALSE(fs::exists(path("over.txt.ptp")));

    // Far more lines than a program can hold stop at the limit.
    std::string many;
    while (many.size() + 2 <= kPellamMaxText) many += "1\n";
    in = write("many.txt", many);
    // Lines of "1\n" fill the text up to its size limit, and the import still ends with status 7.
    EXPECT_EQ(run({"-b", in}).status, 7);
}

}  // namespace
}  // namespace zv::tapetools
