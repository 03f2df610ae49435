#include "tool_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "brusk.h"
#include "bruskscr.h"
#include "common/test_support.h"
#include "pellam.h"
#include "tool_run.h"

namespace zv::tapetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct NameCase {
    const char* input;
    const char* extension;
    const char* output;
};

class DefaultOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultOutputName, FollowsTheInput) {
    EXPECT_EQ(defaultOutputName(GetParam().input, GetParam().extension), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultOutputName,
    ::testing::Values(NameCase{"prog.bin", ".ptp", "prog.ptp"}, NameCase{"prog", ".pck", "prog.pck"},
                      NameCase{"a.b.scr", ".pck", "a.b.pck"}, NameCase{"x.pck", ".pck", "x.pck.pck"},
                      NameCase{"x.ptp", ".ptp", "x.ptp.pck"}, NameCase{"../scr", ".pck", "../scr.pck"},
                      NameCase{"d.dir/prog", ".tap", "d.dir/prog.tap"},
                      NameCase{"d.dir\\prog", ".pck", "d.dir\\prog.pck"}));

TEST(DefaultTapeName, TakesTheFileNameCutThenItsExtension) {
    EXPECT_EQ(defaultTapeName("games/space.scr", 8), "space");
    EXPECT_EQ(defaultTapeName("c:\\pmd\\prog.bin", 8), "prog");
    EXPECT_EQ(defaultTapeName("x.bin.ptp", 8), "x.bin");          // cut to "x.bin.pt" first
    EXPECT_EQ(defaultTapeName("verylongname.bin", 8), "verylong");
    EXPECT_EQ(defaultTapeName("verylongname.bin", 10), "verylongna");
    EXPECT_EQ(defaultTapeName("d.dir/noext", 8), "noext");
}

Bytes read(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}

TEST(ToolFiles, WriteReplacesOrAppends) {
    TempDir dir;
    const std::string out = dir / "out.bin";
    const Bytes a = {1, 2, 3}, b = {4, 5};
    ASSERT_EQ(writeFile(out, a.data(), a.size(), false, OutputNaming::kGiven), FileStatus::kOk);
    ASSERT_EQ(writeFile(out, b.data(), b.size(), true, OutputNaming::kGiven), FileStatus::kOk);
    EXPECT_EQ(read(out), (Bytes{1, 2, 3, 4, 5}));
    ASSERT_EQ(writeFile(out, b.data(), b.size(), false, OutputNaming::kGiven), FileStatus::kOk);
    EXPECT_EQ(read(out), b);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    const std::string missing = dir / "no/out.bin";
    EXPECT_EQ(writeFile(missing, a.data(), a.size(), false, OutputNaming::kGiven), FileStatus::kOpenFailed);
    EXPECT_EQ(writeFile(missing, a.data(), a.size(), true, OutputNaming::kGiven), FileStatus::kOpenFailed);
}

TEST(ToolFiles, ReadTakesWholeFilesUpToTheMaximum) {
    TempDir dir;
    const std::string in = dir / "in.bin";
    WriteWholeFile(in, "abcd");
    Bytes buffer(8);
    size_t length = 99;
    EXPECT_EQ(readFile(in, buffer.data(), 4, length), FileStatus::kOk);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{'a', 'b', 'c', 'd'}));
    length = 99;
    EXPECT_EQ(readFile(in, buffer.data(), 3, length), FileStatus::kTooLong);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(readFile(dir / "none", buffer.data(), 8, length), FileStatus::kOpenFailed);
}

// Each tool that writes a PTP tape, its input and its options; the tape is named after them.
struct TapeToolCase {
    const char* tool;
    std::function<ToolResult(const std::vector<std::string>&)> run;
    std::string input;
    std::vector<std::string> options;
    int aboveLimitStatus;
};
void PrintTo(const TapeToolCase& c, std::ostream* os) { *os << c.tool; }

class TapeToolAppend : public ::testing::TestWithParam<TapeToolCase> {};

// A whole file read at once: a tape at the limit is 16 MiB.
std::string Contents(const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// An append that would take a tape past the largest the tape windows open is refused, naming the
// limit, and the tape stays as it was byte for byte; one that reaches it exactly goes in.
TEST_P(TapeToolAppend, StopsAtTheTapeLimit) {
    const TapeToolCase& c = GetParam();
    TempDir dir;
    const std::string in = dir / "t.bin";
    WriteWholeFile(in, c.input);
    auto append = [&](const std::string& tape) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-append", "-o", tape, in});
        return c.run(args);
    };
    // What one run adds.
    ASSERT_EQ(append(dir / "one.ptp").status, 0);
    const auto added = static_cast<int64_t>(fs::file_size(dir / "one.ptp"));

    // A tape a byte too long for it, made at once as a hole with a mark at its end.
    const std::string tape = dir / "tape.ptp";
    fs::resize_file(dir / "one.ptp", kLargestPtpTape - added + 1 - 4);
    fs::rename(dir / "one.ptp", tape);
    std::ofstream(tape, std::ios::binary | std::ios::app) << "mark";
    const std::string before = Contents(tape);
    const ToolResult refused = append(tape);
    EXPECT_EQ(refused.status, c.aboveLimitStatus);
    EXPECT_EQ(refused.err, "The tape '" + tape + "' would be larger than the tape limit of 16777216 bytes! Nothing was written.\n\n");
    EXPECT_TRUE(Contents(tape) == before);

    fs::resize_file(tape, kLargestPtpTape - added);
    EXPECT_EQ(append(tape).status, 0);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(tape)), kLargestPtpTape);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TapeToolAppend,
    ::testing::Values(
        TapeToolCase{"brusk",
                     [](const std::vector<std::string>& args) {
                         std::istringstream none;
                         return runTool([&](int argc, const char* const* argv, std::ostream& out,
                                            std::ostream& err) { return runBrusk(argc, argv, out, err, none); },
                                        args);
                     },
                     std::string(3000, 'x') + "packs well", {"-ptp"}, 23},
        TapeToolCase{"bruskscr", [](const std::vector<std::string>& args) { return runTool(runBruskScr, args); },
                     std::string(16384, '\x0F'), {"-ptp"}, 20},
        TapeToolCase{"pellam", [](const std::vector<std::string>& args) { return runTool(runPellam, args); },
                     "a binary", {}, 19}),
    [](const ::testing::TestParamInfo<TapeToolCase>& info) { return std::string(info.param.tool); });

}  // namespace
}  // namespace zv::tapetools
