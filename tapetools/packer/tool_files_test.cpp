#include "tool_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/test_support.h"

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

}  // namespace
}  // namespace zv::tapetools
