/*
 * Tests BruskScr end to end through runTool, which runs runBruskScr on an argument list and
 * returns the exit status together with the captured out and err text. A parameterized table
 * checks option errors: the positive status, the message followed by an empty line on err, and
 * nothing on out. Fixture tests write pictures into a scratch folder and check the chosen mode,
 * the reports, the bare, binary and PTP outputs, unpacking on the processor, appending and failing
 * writes. WriterOutput rows add the shared output-file checks.
 */
#include "bruskscr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/writer_suite.h"
#include "packer.h"
#include "screen_support.h"
#include "tape_file.h"
#include "tool_run.h"
#include "tool_text.h"

namespace zv::tapetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using Result = ToolResult;

// Statuses come back as positive exit statuses, for example 4 for kScrBadMode (-4).
Result run(const std::vector<std::string>& args) { return runTool(runBruskScr, args); }

// Little-endian word at offset. The tests read the length field at 0 and, in a binary with a
// routine, the words at 1 and 4.
uint16_t wordAt(const Bytes& b, size_t offset) { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); }

struct OptionErrorCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

class ScreenOptionErrors : public ::testing::TestWithParam<OptionErrorCase> {};

// Each error leaves out empty, even the ones found before any file is read, and err ends with a
// blank line.
TEST_P(ScreenOptionErrors, EndWithTheMessageAndStatus) {
    const Result r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().message + "\n\n");
    EXPECT_EQ(r.out, "");
}

// "-m 121" and "-m 5" fail, "." names a folder that cannot be opened as input, an unknown "-x" is
// read as the input file, a trailing option gets its range or mode message, and -vb alone has no
// input.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenOptionErrors,
    ::testing::Values(
        OptionErrorCase{{"-m", "5", "x.scr"}, 4, "Bad packing mode specified: '5'!"},
        OptionErrorCase{{"-m", "121", "x.scr"}, 4, "Bad packing mode specified: '121'!"},
        OptionErrorCase{{"x.scr", "-m"}, 4, "Bad packing mode specified: ''!"},
        OptionErrorCase{{"/nonexistent/x.scr"}, 5, "Can't open input file '/nonexistent/x.scr'!"},
        OptionErrorCase{{"."}, 5, "Can't open input file '.'!"},
        // An argument that is no option is the input file.
        OptionErrorCase{{"-x"}, 5, "Can't open input file '-x'!"},
        OptionErrorCase{{"-a", "65536", "x.scr"}, 13, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-a", "-1", "x.scr"}, 13, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-a", "x", "x.scr"}, 13, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"x.scr", "-a"}, 13, "After '-a' must follow address in range 0 to 65535!"},
        OptionErrorCase{{"-lf", "256", "x.scr"}, 14, "After '-lf' must follow microline in range 0 to 255!"},
        OptionErrorCase{{"x.scr", "-ll"}, 14, "After '-ll' must follow microline in range 0 to 255!"},
        OptionErrorCase{{"-ll", "-3", "x.scr"}, 14, "After '-ll' must follow microline in range 0 to 255!"},
        OptionErrorCase{{"-lf", "10", "-ll", "9", "x.scr"}, 15,
                        "First line number must be lower or equal to last line number!"},
        OptionErrorCase{{"-vb"}, 17, "Input file not specified!\nTry 'BruskScr -h' for help."},
        OptionErrorCase{{"a.scr", "b.scr"}, 18, "Only one input file can be specified!"},
        OptionErrorCase{{"-o", "a", "-o", "b", "x.scr"}, 19, "Only one output file can be specified!"},
        OptionErrorCase{{"x.scr", "-o"}, 19, "Only one output file can be specified!"}));

// The file errors that a test cannot easily bring about, by their texts.
TEST(ScreenErrorMessages, NameTheFile) {
    // These codes come from file failures that are hard to bring about, so their texts are checked
    // directly; each one names the file through its %s.
    const std::pair<int, std::string> cases[] = {
        {kScrAccessInput, "Can't access input file 'f'!"},
        {kScrNoInputLength, "Can't retrieve length of the input file 'f'!"},
        {kScrReadInput, "Can't read from the input file 'f'!"},
        {kScrAccessOutput, "Can't access output file 'f'!"},
        {kScrWriteOutput, "Can't write to the output file 'f'!"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(screenErrorMessage(code, "f"), text);
}

// -h prints and returns before x.scr is looked at, so no input error follows and the status is 0.
TEST(ScreenUsage, PrintsOnePageAndTheBanner) {
    const Result r = run({"-h", "x.scr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "BruskScr v1.1 - Zoravex team, 2024\n"
              "Usage: BruskScr [options] infile.ext\n"
              "\nCommon options:\n"
              "  -o outfile.ext  output file name\n"
              "  -append\t  append at the end of the output file\n"
              "  -m 1234\t  pack only with given modes [all modes are trying]\n"
              "  -lf firstLine\t  first microline of screen [0]\n"
              "  -ll lastLine\t  last microline of screen [255]\n"
              "  -a address\t  insert unpack routine at given address\n"
              "  -ptp\t\t  create PTP file\n"
              "  -vb\t\t  verbose\n"
              "  -h\t\t  usage information\n"
              "  -v\t\t  version info\n"
              "\nAll numeric parameters must be nonnegative integers and can be in three forms:\n"
              "  decimal (e.g. 12345)\n"
              "  octal (e.g. 01234)\n"
              "  hexadecimal (e.g. 0x1234)\n");
    // -v returns before the bad "-m 9" is parsed, so only the banner appears.
    const Result v = run({"-v", "-m", "9"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "BruskScr v1.1 - Zoravex team, 2024\n");
}

// Without -o the output is named after the input, which lies beside it as p.scr.
WriterCase DefaultNameRow(const char* writer, const std::vector<std::string>& options, WriterCase::Kind kind) {
    // prepare writes p.scr and returns p.pck, the name BruskScr makes for it. run cuts the
    // 4-character ".pck" from the output path the suite passes and gives the matching .scr with no
    // -o, so the tool must make the name itself. Status 12 is a failed write and 10 a failed open.
    return WriterCase{.writer = writer,
                      .prepare = [](const std::string& folder) {
                          const Bytes picture = screenPicture(3);
                          WriteWholeFile(folder + "p.scr", std::string(picture.begin(), picture.end()));
                          return "p.pck";
                      },
                      .run = [options](const std::string&, const std::string& output) {
                          std::vector<std::string> args = options;
                          // Here "/x/p.pck" becomes "/x/p.scr".
                          args.push_back(output.substr(0, output.size() - 4) + ".scr");
                          return run(args).status;
                      },
                      .failureStatus = 12,
                      .openFailureStatus = 10,
                      .kind = kind,
                      .namesItsOutput = true};
}

// The first row names its output with -o. The two default-name rows check replacing and appending
// when the tool makes the name.
INSTANTIATE_TEST_SUITE_P(BruskScr, WriterOutput, ::testing::Values(WriterCase{
    "bruskscr",
    [](const std::string& folder) {
        const Bytes picture = screenPicture(3);
        WriteWholeFile(folder + "p.scr", std::string(picture.begin(), picture.end()));
        return "p.pck";
    },
    [](const std::string& folder, const std::string& output) {
        return run({"-a", "0x9000", "-o", output, folder + "p.scr"}).status;
    },
    12, 10},
    DefaultNameRow("bruskscr, default name", {"-a", "0x9000"}, WriterCase::Kind::kReplaces),
    DefaultNameRow("bruskscr -append, default name", {"-a", "0x9000", "-append"}, WriterCase::Kind::kAppends)));

using ScreenFiles = ToolFilesTest;

// A missing byte and an extra byte both fail with status 8, and no output file is created.
TEST_F(ScreenFiles, InputMustBeAWholePicture) {
    for (size_t size : {size_t{0}, size_t{16383}, size_t{16385}}) {
        const std::string in = write("p.scr", Bytes(size, 0));
        const Result r = run({in});
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(r.err, "Length of the input file '" + in + "' must be 16384!\n\n");
        EXPECT_FALSE(fs::exists(path("p.pck")));
    }
}

TEST_F(ScreenFiles, BareOutputIsTheStreamAfterItsLength) {
    const Bytes picture = screenPicture(7);
    const std::string in = write("pic.scr", picture);
    const Result r = run({"-m", "2", "-lf", "20", "-ll", "90", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = read("pic.pck");
    ASSERT_GE(out.size(), 2u);
    // The leading word counts the bytes after it.
    EXPECT_EQ(out.size(), wordAt(out, 0) + 2u);
    Bytes target(kScreenBytes);
    const int n = packScreen(target.data(), picture.data(), 20, 90, 2);
    EXPECT_EQ(out, Bytes(target.begin(), target.begin() + n));
    EXPECT_EQ(r.out, "Packed in mode: 2\nOriginal graphics data length: 3408 bytes\n" +
                         formatText("New length: %d bytes (%.2f%%)\n", n, n * 100.0 / 3408));
}

// -m takes mode digits, so "31" selects modes 3 and 1, and they are reported in ascending order.
// 514 / 12288 gives 4.18%. With a routine, 630 and 624 bytes give 5.13% and 5.08%.
TEST_F(ScreenFiles, VerboseReportsEveryModeAndTiesGoToTheLowerMode) {
    // Every line is one run of 48: 512 bytes of stream in every mode, and the shorter routine
    // of modes 3 and 4 wins when a routine is added.
    const std::string in = write("zero.scr", Bytes(kScreenBytes, 0));
    Result r = run({"-vb", "-m", "31", in});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Reading input file '" + in + "'\n"
                     "Source graphics data length: 12288 bytes\n"
                     "Packing in mode: 1\n"
                     "  Packed data length: 514 bytes (4.18%)\n"
                     "Packing in mode: 3\n"
                     "  Packed data length: 514 bytes (4.18%)\n"
                     "Packed in mode: 1\n"
                     "Original graphics data length: 12288 bytes\n"
                     "New length: 514 bytes (4.18%)\n"
                     "Writing to the output file '" + path("zero.pck") + "'\n");
    r = run({"-vb", "-ptp", "-a", "0x9000", "-m", "13", in});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Reading input file '" + in + "'\n"
                     "Source graphics data length: 12288 bytes\n"
                     "Packing in mode: 1\n"
                     "  Packed data length: 514 bytes\n"
                     "  Unpack routine length: 116 bytes\n"
                     "  Total length: 630 bytes (5.13%)\n"
                     "Packing in mode: 3\n"
                     "  Packed data length: 514 bytes\n"
                     "  Unpack routine length: 110 bytes\n"
                     "  Total length: 624 bytes (5.08%)\n"
                     "Packed in mode: 3\n"
                     "Original graphics data length: 12288 bytes\n"
                     "New length: 624 bytes (5.08%)\n"
                     "Constructing PTP file\n"
                     "Writing to the output file '" + path("zero.ptp") + "'\n");
}

// The line holds bytes 0..47, so its 48 bytes are also the whole source length and no mode can be
// strictly shorter; status 16 and no file follow.
TEST_F(ScreenFiles, IneffectivePackingWritesNothing) {
    // One line of bytes without runs or repeats cannot get shorter than 48 bytes.
    Bytes picture(kScreenBytes, 0);
    for (int i = 0; i < kScreenShownBytes; ++i) picture[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    const std::string in = write("line.scr", picture);
    const Result r = run({"-ll", "0", in});
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.err, "Packing ineffective!\n\n");
    EXPECT_FALSE(fs::exists(path("line.pck")));
    EXPECT_EQ(run({"-ll", "1", in}).status, 0);  // line 1 is a run of zeros
}

// Without -a the start address is FFFFh, and the body holds the bare packed data, length field
// included, followed by one sum byte.
TEST_F(ScreenFiles, PtpStartsAtTheRoutineOrAtFFFF) {
    const Bytes picture = screenPicture(8);
    const std::string in = write("title.scr", picture);
    ASSERT_EQ(run({"-ptp", "-m", "1", in}).status, 0);
    TapeBlockList tape = LoadTape(path("title.ptp"));
    ASSERT_EQ(tape.size(), 1u);
    EXPECT_TRUE(tape.front().hasHeader);
    EXPECT_EQ(tape.front().start, 0xFFFF);
    EXPECT_EQ(tape.front().type, '?');
    // The header name is 8 characters, so "title" is padded with three spaces.
    const TapeBlock title = tape.front();
    EXPECT_EQ(std::string(title.name, title.name + 8), "title   ");
    Bytes body;
    ASSERT_TRUE(ReadBodyBytes(tape.front(), false, body).ok());
    EXPECT_FALSE(tape.front().bodySumBad);
    body.pop_back();  // the sum
    Bytes target(kScreenBytes);
    const int n = packScreen(target.data(), picture.data(), 0, 255, 1);
    EXPECT_EQ(body, Bytes(target.begin(), target.begin() + n));
    FreeBlocks(tape);

    ASSERT_EQ(run({"-ptp", "-a", "0x9000", "-m", "1", "-lf", "5", "-o", path("r.ptp"), in}).status, 0);
    tape = LoadTape(path("r.ptp"));
    ASSERT_EQ(tape.size(), 1u);
    EXPECT_EQ(tape.front().start, 0x9000);
    ASSERT_TRUE(ReadBodyBytes(tape.front(), false, body).ok());
    EXPECT_EQ(wordAt(body, 1), 0x9000 + 116);
    EXPECT_EQ(wordAt(body, 4), 0xC000 + 5 * 64);
    FreeBlocks(tape);
}

// The whole program: its PTP data loaded at the header's start address, or its binary loaded at
// the -a address, and called there, put the picture on the screen.
TEST_F(ScreenFiles, OutputsUnpackOnTheProcessor) {
    const Bytes picture = screenPicture(9);
    const std::string in = write("game.scr", picture);
    for (int mode = 1; mode <= 4; ++mode) {
        const std::string m = std::to_string(mode);
        ASSERT_EQ(run({"-ptp", "-a", "0x8000", "-m", m, "-lf", "3", "-ll", "250", in}).status, 0);
        TapeBlockList tape = LoadTape(path("game.ptp"));
        ASSERT_EQ(tape.size(), 1u);
        Bytes body;
        ASSERT_TRUE(ReadBodyBytes(tape.front(), false, body).ok());
        // The last body byte is the sum, not code.
        body.pop_back();
        checkScreenUnpack(body, tape.front().start, picture, 3, 250, "PTP in mode " + m);
        FreeBlocks(tape);

        ASSERT_EQ(run({"-a", "4660", "-m", m, "-lf", "100", "-ll", "140", in}).status, 0);
        checkScreenUnpack(read("game.pck"), 4660, picture, 100, 140, "binary in mode " + m);
    }
}

TEST_F(ScreenFiles, ScreenAddressFollowsTheMode) {
    const std::string in = write("s.scr", screenPicture(10));
    const std::pair<int, uint16_t> cases[] = {{1, 0xC000 + 64 * 12}, {2, 0xC000 + 64 * 12},
                                              {3, 0xC000 + 64 * 99 + 47}, {4, 0xC000 + 64 * 99 + 47}};
    for (const auto& [mode, screen] : cases) {
        ASSERT_EQ(run({"-a", "0", "-m", std::to_string(mode), "-lf", "12", "-ll", "99", in}).status, 0);
        EXPECT_EQ(wordAt(read("s.pck"), 4), screen) << "mode " << mode;
    }
}

TEST_F(ScreenFiles, AppendKeepsWhatTheFileHeldAndNamesFollowTheInput) {
    const std::string in = write("z.pck", Bytes(kScreenBytes, 0));
    ASSERT_EQ(run({"-ll", "0", in}).status, 0);
    // One zero line packs to 4 bytes: the length field 2, then a 2-byte stream.
    EXPECT_EQ(read("z.pck.pck"), (Bytes{2, 0, 0xED, 0x00}));
    ASSERT_EQ(run({"-append", "-ll", "0", "-o", path("z.pck.pck"), in}).status, 0);
    // -append adds the same 4 bytes after the file's old content.
    EXPECT_EQ(read("z.pck.pck"), (Bytes{2, 0, 0xED, 0x00, 2, 0, 0xED, 0x00}));
    ASSERT_EQ(run({"-ptp", "-ll", "0", in}).status, 0);
    EXPECT_TRUE(fs::exists(path("z.ptp")));
    // A folder that does not exist fails the open with status 10.
    Result r = run({"-o", path("no/dir/out.pck"), in});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "Can't open output file '" + path("no/dir/out.pck") + "'!\n\n");
    // Where /dev/full exists, a write to it fails with status 12; elsewhere this check is skipped.
    if (fs::exists("/dev/full")) {
        r = run({"-append", "-o", "/dev/full", in});
        EXPECT_EQ(r.status, 12);
        EXPECT_EQ(r.err, "Can't write to the output file '/dev/full'!\n\n");
    }
}

}  // namespace
}  // namespace zv::tapetools
