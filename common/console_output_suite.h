#pragma once
// The outputs every console tool is run into: a named pipe, a regular file (also one whose
// writing fails), a symbolic link and a character device standing where the tool writes.
// Each tool's test program adds its row:
//   INSTANTIATE_TEST_SUITE_P(Brusk, ConsoleOutput, ::testing::Values(ConsoleOutputCase{...}));

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/test_support.h"

struct ConsoleOutputCase {
    const char* tool;
    // Lays the tool's inputs into the folder (which ends with "/") and gives the path of the
    // file that a run writes.
    std::function<std::string(const std::string& folder)> prepare;
    // One run of the tool on those inputs; its exit status.
    std::function<int(const std::string& folder)> run;
    // The status the tool ends with when its output cannot be written.
    int writeFailureStatus;
};

inline void PrintTo(const ConsoleOutputCase& c, std::ostream* os) { *os << c.tool; }

class ConsoleOutput : public ::testing::TestWithParam<ConsoleOutputCase> {
protected:
    void SetUp() override {
        output = GetParam().prepare(dir.Path());
        ASSERT_EQ(Run(), 0) << "a run into a new file";
        normal = ReadWholeFile(output);
        ASSERT_FALSE(normal.empty());
        std::filesystem::remove(output);
    }

    int Run() const { return GetParam().run(dir.Path()); }

    // A name beside the output.
    std::string Beside(const std::string& name) const {
        return (std::filesystem::path(output).parent_path() / name).string();
    }

    // The names in the output's folder, so that a temporary file left behind shows.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(output).parent_path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    static mode_t TypeOf(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }

    TempDir dir;
    std::string output;
    std::string normal;   // the bytes of a run into a new file
};

TEST_P(ConsoleOutput, ANamedPipeGetsTheBytesOfANormalRunAndStaysAPipe) {
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    const auto names = Names();
    PipeReader reader(output);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(reader.Finish(), normal);
    EXPECT_EQ(TypeOf(output), S_IFIFO);
    EXPECT_EQ(Names(), names);
}

TEST_P(ConsoleOutput, ARegularFileIsReplacedThroughATemporaryFile) {
    WriteWholeFile(output, "old");
    // A second name of the old file keeps what it held: the new bytes went into a new file.
    const std::string oldName = Beside("old-name");
    ASSERT_EQ(::link(output.c_str(), oldName.c_str()), 0);
    const auto names = Names();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadWholeFile(output), normal);
    EXPECT_EQ(ReadWholeFile(oldName), "old");
    EXPECT_EQ(Names(), names);
}

TEST_P(ConsoleOutput, AFailedWriteKeepsTheOldFile) {
    WriteWholeFile(output, "old");
    const auto names = Names();
    const ChildResult child = RunInChild([&] { return Run(); }, {.fileSizeLimit = normal.size() / 2});
    EXPECT_EQ(child.status, GetParam().writeFailureStatus);
    EXPECT_EQ(ReadWholeFile(output), "old");
    EXPECT_EQ(Names(), names);
}

TEST_P(ConsoleOutput, ALinkStaysALinkAndTheFileItNamesGetsTheBytes) {
    WriteWholeFile(Beside("named"), "old");
    std::filesystem::create_symlink("named", output);
    const auto names = Names();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(TypeOf(output), S_IFLNK);
    EXPECT_EQ(ReadWholeFile(Beside("named")), normal);
    EXPECT_EQ(Names(), names);
}

TEST_P(ConsoleOutput, ACharacterDeviceIsWrittenInPlace) {
    const dev_t null = makedev(1, 3);
    if (::mknod(output.c_str(), S_IFCHR | 0666, null) != 0)
        GTEST_SKIP() << "making a device node needs root (CAP_MKNOD): " << std::strerror(errno);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "the temporary folder's file system does not open device nodes (nodev): "
                     << std::strerror(errno);
    ::close(fd);
    const auto names = Names();
    EXPECT_EQ(Run(), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, null);
    EXPECT_EQ(Names(), names);
}
