/*
 * Tests path mapping, file sizes, block reads and writes, whole-file reads, case-insensitive
 * lookup and medium creation against real files in a TempDir, mostly through parameter tables.
 * Tests that depend on the program folder set AppDir through WithAppDir, which puts the previous
 * value back when the test ends. The medium tests also load a language file and replace the
 * message reporter so that each failure report can be counted.
 */
#include "common/file_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {

// Scoped override of the global AppDir: the constructor saves and replaces it, and the destructor
// restores it, so a test's folder does not reach later tests.
class WithAppDir {
public:
    explicit WithAppDir(std::string dir) : saved_(AppDir) { AppDir = std::move(dir); }
    ~WithAppDir() { AppDir = saved_; }

private:
    std::string saved_;
};

// Counts direct entries only, not what lies in subfolders. It shows that no temporary file stayed
// beside the target.
size_t FilesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

struct PathCase {
    const char* path;
    const char* relative;
    const char* absolute;
};
class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, RelatesPathsToTheProgramFolder) {
    // The trailing "/" matters, because MakeAbsolutePath joins by plain concatenation.
    WithAppDir app("/opt/sim/");
    EXPECT_EQ(MakeRelativePath(GetParam().path), GetParam().relative);
    EXPECT_EQ(MakeAbsolutePath(GetParam().path), GetParam().absolute);
}

// Rows outside the folder, including a different case, stay unchanged both ways. Backslash rows
// change only in the absolute form, because MakeRelativePath does not convert them.
INSTANTIATE_TEST_SUITE_P(Table, PathTest, ::testing::Values(
    PathCase{"/opt/sim/roms/a.rom", "roms/a.rom", "/opt/sim/roms/a.rom"},
    PathCase{"roms/a.rom", "roms/a.rom", "/opt/sim/roms/a.rom"},
    PathCase{"/OPT/sim/roms/a.rom", "/OPT/sim/roms/a.rom", "/OPT/sim/roms/a.rom"},  // case counts
    PathCase{"/opt/simx/a.rom", "/opt/simx/a.rom", "/opt/simx/a.rom"},
    PathCase{"/d/x.ptp", "/d/x.ptp", "/d/x.ptp"},
    PathCase{"", "", "/opt/sim/"},
    PathCase{"roms\\a.rom", "roms\\a.rom", "/opt/sim/roms/a.rom"},  // made on Windows
    PathCase{"\\\\srv\\x.ptp", "\\\\srv\\x.ptp", "//srv/x.ptp"}));

TEST(FileSizeOf, GivesSixtyFourBitSizesAndMinusOneForNoFile) {
    TempDir dir;
    EXPECT_EQ(FileSizeOf(dir / "missing"), -1);
    // A folder is not a regular file, so it gives -1 too.
    EXPECT_EQ(FileSizeOf(dir.Path()), -1);
    WriteWholeFile(dir / "five", "12345");
    EXPECT_EQ(FileSizeOf(dir / "five"), 5);
    const std::string big = dir / "big";
    WriteWholeFile(big, "");
    ASSERT_EQ(::truncate(big.c_str(), int64_t{3} << 30), 0);  // sparse, takes no space
    // int64_t{3} << 30 is 3221225472, past what a 32-bit int holds, so a matching result shows the
    // size was not narrowed.
    EXPECT_EQ(FileSizeOf(big), int64_t{3} << 30);
}

struct ReadCase {
    int64_t offset;
    int count;
    int want;
    const char* bytes;
};
class ReadFileBlockTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileBlockTest, ReadsAtTheOffset) {
    TempDir dir;
    WriteWholeFile(dir / "f", "abcdef");
    // The buffer starts filled with '.', so untouched bytes show up; only the first strlen(bytes)
    // bytes are compared.
    std::vector<char> buf(16, '.');
    EXPECT_EQ(ReadFileBlock(dir / "f", GetParam().offset, GetParam().count, buf.data()), GetParam().want);
    EXPECT_EQ(std::string(buf.data(), std::strlen(GetParam().bytes)), GetParam().bytes);
}

// The count-0 row expects the '.' to remain, showing the buffer was not touched. The negative
// offset fails before any open.
INSTANTIATE_TEST_SUITE_P(Table, ReadFileBlockTest, ::testing::Values(
    ReadCase{0, 6, 6, "abcdef"},
    ReadCase{2, 3, 3, "cde"},
    ReadCase{4, 10, 2, "ef"},   // fewer at the end
    ReadCase{9, 3, 0, "..."},   // past the end
    ReadCase{0, 0, 0, "."},
    ReadCase{-1, 3, -1, "..."}));

TEST(ReadFileBlock, MissingFileFailsUnlessNothingIsAsked) {
    TempDir dir;
    char b[4];
    EXPECT_EQ(ReadFileBlock(dir / "none", 0, 4, b), -1);
    // A count of 0 returns before the file is opened, so even a missing file gives 0.
    EXPECT_EQ(ReadFileBlock(dir / "none", 0, 0, b), 0);
}

struct WholeReadCase {
    const char* what;
    const char* path;     // below the test's folder, or absolute
    const char* content;  // laid at path first; nullptr: nothing laid
    int64_t limit;
    WholeFileRead::Status want;
};
class ReadRegularFileTest : public ::testing::TestWithParam<WholeReadCase> {};

TEST_P(ReadRegularFileTest, ReadsAFileUpToItsLimitAndRefusesALargerOne) {
    const WholeReadCase& c = GetParam();
    TempDir dir;
    const std::string path = c.path[0] == '/' ? std::string(c.path) : dir / c.path;
    if (c.content) WriteWholeFile(path, c.content);
    // bytes starts non-empty to show that every outcome replaces it: with the content on success
    // and with nothing on refusal.
    std::string bytes = "earlier";
    EXPECT_EQ(ReadRegularFile(path, bytes, c.limit).status, c.want) << c.what;
    EXPECT_EQ(bytes, c.want == WholeFileRead::kOk ? std::string(c.content) : "") << c.what;
}

// The limit is inclusive: 4 bytes fit a limit of 4 and 5 do not, while an empty file passes even a
// limit of 0.
INSTANTIATE_TEST_SUITE_P(Table, ReadRegularFileTest, ::testing::Values(
    WholeReadCase{"below the limit", "f", "abc", 4, WholeFileRead::kOk},
    WholeReadCase{"at the limit", "f", "abcd", 4, WholeFileRead::kOk},
    WholeReadCase{"one byte over", "f", "abcde", 4, WholeFileRead::kTooLarge},
    WholeReadCase{"empty, with no room", "f", "", 0, WholeFileRead::kOk},
    WholeReadCase{"missing", "none", nullptr, 4, WholeFileRead::kCannotRead},
    // /proc's files tell a size of 0 and hold more: they end at the limit as they are read.
    WholeReadCase{"no size told", "/proc/self/status", nullptr, 16, WholeFileRead::kTooLarge}));

struct WriteBlockCase {
    const char* what;
    bool existing;
    int64_t offset;
    const char* data;
    bool create;
    int want;
    std::string after;  // the file afterwards; "-" for no file
};
class WriteFileBlockTest : public ::testing::TestWithParam<WriteBlockCase> {};

TEST_P(WriteFileBlockTest, WritesAtTheOffset) {
    const WriteBlockCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "f";
    if (c.existing) WriteWholeFile(path, "abcdef");
    // The count comes from strlen, so "" passes a count of 0.
    EXPECT_EQ(WriteFileBlock(path, c.offset, static_cast<int>(std::strlen(c.data)), c.data, c.create), c.want) << c.what;
    if (c.after == "-")
        EXPECT_FALSE(fs::exists(path)) << c.what;
    else
        EXPECT_EQ(ReadWholeFile(path), c.after) << c.what;
    EXPECT_LE(FilesIn(dir.Path()), 1u) << c.what;  // no temporary file left
}

// Writing at 8 into 6 bytes pads the gap with zeros. With create, the old bytes are gone before
// the write. With count 0 and no create, no file is made.
INSTANTIATE_TEST_SUITE_P(Table, WriteFileBlockTest, ::testing::Values(
    WriteBlockCase{"into an existing file", true, 2, "XY", false, 2, "abXYef"},
    WriteBlockCase{"beyond its end", true, 8, "Z", false, 1, std::string("abcdef\0\0Z", 9)},
    WriteBlockCase{"a missing file is created", false, 0, "hi", false, 2, "hi"},
    WriteBlockCase{"create truncates first", true, 2, "XY", true, 2, std::string("\0\0XY", 4)},
    WriteBlockCase{"create with nothing makes an empty file", true, 0, "", true, 0, ""},
    WriteBlockCase{"nothing to write opens nothing", false, 0, "", false, 0, "-"},
    WriteBlockCase{"a negative offset", true, -1, "X", false, -1, "abcdef"}));

TEST(WriteFileBlock, FailsWhenTheFolderIsMissing) {
    TempDir dir;
    // Both the replacing path and the update path fail when the parent folder is absent; neither
    // makes folders.
    EXPECT_EQ(WriteFileBlock(dir / "no/f", 0, 1, "x", true), -1);
    EXPECT_EQ(WriteFileBlock(dir / "no/f", 0, 1, "x", false), -1);
}

// A block written into a file at an offset needs a regular file: a named pipe is refused, and
// without a reader the open does not wait for one. Run in a child process, so that an open which
// waits ends the child instead of the test.
TEST(WriteFileBlock, AtAnOffsetANamedPipeIsRefusedAtOnce) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The child exits with 0 only when WriteFileBlock returned -1; the timeout bounds an open that
    // would block.
    const ChildResult child = RunInChild([&] { return WriteFileBlock(pipe, 4, 1, "x", false) == -1 ? 0 : 1; },
                                         {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, 0) << "-1: the open waited for a reader";
    // The path must still be a pipe afterwards, so the refusal did not replace it with a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A folder holding Lang/ENGLISH.ini, Lang/English.ini, Lang/slovensky.ini, a folder
// Lang/German.ini and Outside.ini beside Lang.
struct FindCase {
    const char* name;
    const char* found;
};
class FindFileIgnoringCaseTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindFileIgnoringCaseTest, FindsAFileOfTheFolderWhateverItsCase) {
    TempDir dir;
    // The same letters in two cases, ENGLISH.ini and English.ini, let the table check both the
    // exact-name rule and the byte-order tie-break.
    for (const char* f : {"Lang/ENGLISH.ini", "Lang/English.ini", "Lang/slovensky.ini", "Outside.ini"})
        WriteWholeFile(dir / f, "x");
    // A folder whose name matches german.ini in any case shows that only regular files count.
    fs::create_directories(dir / "Lang/German.ini");
    // Names starting with "../" would reach Outside.ini beside Lang if they were followed; the
    // table expects them to be rejected.
    EXPECT_EQ(FindFileIgnoringCase(dir / "Lang/", GetParam().name), GetParam().found) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, FindFileIgnoringCaseTest, ::testing::Values(
    FindCase{"slovensky.ini", "slovensky.ini"},
    FindCase{"SLOVENSKY.INI", "slovensky.ini"},
    FindCase{"English.ini", "English.ini"},   // the exact name before any other
    FindCase{"english.ini", "ENGLISH.ini"},   // else the first in byte order
    FindCase{"german.ini", ""},               // a folder is no file
    FindCase{"french.ini", ""},
    FindCase{"../outside.ini", ""},
    FindCase{"../Outside.ini", ""},
    FindCase{"..", ""},
    FindCase{"", ""}));

class CreateMediumFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(dir / "Lang/test.ini",
                       "[FormSettings]\nerr.CreateMedium.Title=Error\nerr.CreateMedium.Message=Cannot create\n");
        LoadLanguageStore("test");
        // Each report is kept as "title|text" so a test can compare the exact sequence. The
        // reporter it replaces is saved for TearDown.
        previous = SetMessageReporter([this](MessageIcon icon, const std::string& title, const std::string& text) {
            reported.push_back(title + "|" + text);
            EXPECT_EQ(icon, MessageIcon::Error);
        });
    }
    void TearDown() override {
        // Puts back what SetUp replaced, so later tests report and look up text as before.
        SetMessageReporter(previous);
        FreeLanguage();
    }

    TempDir dir;
    // Members are built in declaration order, so AppDir already points at dir when SetUp lays
    // Lang/test.ini. They are destroyed in reverse order, so AppDir is restored before the folder
    // is removed.
    WithAppDir app{dir.Path()};
    MessageReporter previous;
    std::vector<std::string> reported;
};

TEST_F(CreateMediumFileTest, MakesAFileOfTheFillByte) {
    const std::string path = dir / "disk.p32";
    WriteWholeFile(path, "old contents");
    // 368640 is 2880 pieces of 128 bytes, so it passes the size check, and every old byte must be
    // replaced.
    ASSERT_TRUE(CreateMediumFile(path, 368640, 0xE5, "FormSettings"));
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.size(), 368640u);
    EXPECT_EQ(bytes.find_first_not_of('\xE5'), std::string::npos);
    // Size 0 is a whole number of pieces and gives an empty file.
    EXPECT_TRUE(CreateMediumFile(dir / "empty", 0, 0, "FormSettings"));
    EXPECT_EQ(FileSizeOf(dir / "empty"), 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(CreateMediumFileTest, ASizeOfNoWholePiecesFailsAndLeavesNothingBehind) {
    const std::string path = dir / "odd.img";
    // 100 and 200 are not multiples of 128, so both fail before anything is opened, each with one
    // report.
    EXPECT_FALSE(CreateMediumFile(path, 100, 0xE5, "FormSettings"));
    EXPECT_FALSE(fs::exists(path));
    WriteWholeFile(path, "keep me");
    EXPECT_FALSE(CreateMediumFile(path, 200, 0xE5, "FormSettings"));
    EXPECT_EQ(ReadWholeFile(path), "keep me");
    EXPECT_EQ(reported, (std::vector<std::string>{"Error|Cannot create", "Error|Cannot create"}));
    EXPECT_EQ(FilesIn(dir.Path()), 2u);  // Lang/ and the kept file
}

TEST_F(CreateMediumFileTest, WithoutASectionNothingIsReported) {
    // A missing folder and a negative size fail as well, but an empty section, whether given or
    // defaulted, suppresses the report.
    EXPECT_FALSE(CreateMediumFile(dir / "no/such/folder.img", 128, 0, ""));
    EXPECT_FALSE(CreateMediumFile(dir / "neg.img", -128, 0));
    EXPECT_TRUE(reported.empty());
}
