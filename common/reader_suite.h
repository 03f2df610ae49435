#pragma once
// The inputs every reader of a file the user names (or the settings name) is run on: a regular
// file, which it reads as it always did, and names that must not make it wait: a named pipe
// without a writer, a named pipe whose writer sends nothing, and a character device that never
// ends. Each reader's test program adds its rows:
//   INSTANTIATE_TEST_SUITE_P(Snapshot, ReaderInput, ::testing::Values(ReaderCase{...}));
// The runs on the names that could wait are made in a child process under an alarm, so a reader
// that waits ends the child instead of the test.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "common/test_support.h"

struct ReaderCase {
    const char* reader;
    // Lays the reader's input (and whatever it reads beside it) into the folder, which ends
    // with "/", and gives the input's name relative to the folder.
    std::function<std::string(const std::string& folder)> prepare;
    // One run of the reader on the input at the given path: 0 when it read what prepare laid
    // down as it should, otherwise its status.
    std::function<int(const std::string& folder, const std::string& input)> run;
    // The status a run ends with when its input cannot be read.
    int failureStatus;
};

inline void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.reader; }

class ReaderInput : public ::testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        input = dir.Path() + GetParam().prepare(dir.Path());
        ASSERT_TRUE(std::filesystem::is_regular_file(input));
    }

    int Run() const { return GetParam().run(dir.Path(), input); }

    // A run in a child process whose alarm ends it when the reader waits: -1 then.
    int RunAtOnce() const { return RunInChild([&] { return Run(); }, {.timeoutSeconds = 20}).status; }

    // The input replaced by a named pipe.
    void MakePipe() const {
        std::filesystem::remove(input);
        ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    }

    TempDir dir;
    std::string input;   // the input's path
};

TEST_P(ReaderInput, ARegularFileIsReadAsBefore) { EXPECT_EQ(Run(), 0); }

TEST_P(ReaderInput, ANamedPipeWithoutAWriterGivesTheErrorAtOnce) {
    ASSERT_NO_FATAL_FAILURE(MakePipe());
    EXPECT_EQ(RunAtOnce(), GetParam().failureStatus) << "-1: the reader waited for a writer";
    EXPECT_TRUE(std::filesystem::is_fifo(input));
}

// The writer holds the pipe open and sends nothing: a reader that opened it must not wait for
// bytes either.
TEST_P(ReaderInput, ANamedPipeWhoseWriterSendsNothingGivesTheErrorAtOnce) {
    ASSERT_NO_FATAL_FAILURE(MakePipe());
    const int writer = ::open(input.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(RunAtOnce(), GetParam().failureStatus) << "-1: the reader waited for the writer's bytes";
    ::close(writer);
}

// A link to /dev/zero, which never ends: a reader that read it to its end would never finish,
// one that read it at an offset would take its zeros for a file's bytes.
TEST_P(ReaderInput, ADeviceGivesTheErrorAtOnce) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    std::filesystem::remove(input);
    std::filesystem::create_symlink("/dev/zero", input);
    EXPECT_EQ(RunAtOnce(), GetParam().failureStatus) << "-1: the reader read on and on; another status: it took the device for a file";
}
