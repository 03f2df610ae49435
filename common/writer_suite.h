#pragma once
// The outputs every writer of a file the user names is run into: a named pipe with a reader,
// without one and with one that stops reading, a regular file (also one whose writing fails, one
// with two names, one this user may not write, one in a folder this user may not write, another
// user's in a sticky folder, one another user planted there, this user's own in another user's
// sticky folder, and one root replaces for its owner), a symbolic link, another user's link in a
// sticky folder as the last or a middle part of the path, a pipe another user planted in a sticky
// folder, a character device and a long name. Each writer's test program adds its rows:
//   INSTANTIATE_TEST_SUITE_P(Brusk, WriterOutput, ::testing::Values(WriterCase{...}));
// A row states what the writer must do with each; the cases that make no sense for it skip,
// saying why.

#include <fcntl.h>
#include <grp.h>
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

struct WriterCase {
    enum class Kind {
        kReplaces,          // a run's bytes become the whole file, through a temporary file
        kAppends,           // a run's bytes are added at the end of what the file held
        kRewritesInPlace,   // the file is made anew in place and read back as it grows
    };

    const char* writer;
    // Lays the writer's inputs into the folder (which ends with "/") and gives the name of the
    // file a run writes, relative to the folder.
    std::function<std::string(const std::string& folder)> prepare;
    // One run of the writer: its inputs in the folder (which ends with "/", or is empty for the
    // working folder), its output at the given path. Its status: 0 when it reports success.
    std::function<int(const std::string& folder, const std::string& output)> run;
    // The status a run ends with when its output cannot be written.
    int failureStatus;
    // The status a run ends with when its output cannot be opened (refused); -1: failureStatus.
    int openFailureStatus = -1;
    Kind kind = Kind::kReplaces;
    // It seeks in its output or reads it back: a named pipe or a device is refused.
    bool regularFileOnly = false;
    // A desktop writer: a named pipe that nobody reads fails at once instead of waiting, and a
    // write into one whose reader takes nothing ends with the writer's error instead of waiting.
    bool opensWithoutWaiting = false;
    // It makes its output's name itself (from a name it was given, or one a file it reads holds):
    // what stands at that name is only ever renamed over, so a link, a named pipe, a device, a
    // file with a second name, and a file a rename may not replace are refused and stay as they
    // were; a long name cannot be given.
    bool namesItsOutput = false;
    // It writes only into folders that are this user's own (common/trusted_folder.h), as the
    // file types do: another user's folder is refused, even where this user's file lies in it.
    bool onlyInThisUsersFolders = false;
    // A capture that adds each byte at the end as it comes (kAppends): a failed write ends it,
    // and the bytes that went before stay after the old ones.
    bool writesAsItGoes = false;
    // A capture made on the emulation thread: starts it into output, feeds it until a write
    // would wait for the reader, and gives 0 when the capture then ended with its message while
    // the emulation went on. Empty for other writers.
    std::function<int(const std::string& folder, const std::string& output)> stall;
    // What a named pipe receives of a run whose file holds these bytes: the same, unless the
    // writer comes back to its start to fill in what it knew only at the end.
    std::function<std::string(const std::string& bytes)> throughPipe = [](const std::string& bytes) { return bytes; };
    // What a file that stands at the output's name holds where a row puts one there: a writer
    // that adds to a tape takes only a file that reads as one.
    std::string old = "old";
};

inline void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.writer; }

// How WriterOutput::RunUnprivileged lays out the output beside what it always does.
struct UnprivilegedRun {
    // The output's folder is root's, with the sticky bit, and all may write both it and the
    // output, which stays root's (root only).
    bool stickyFolderOfRoot = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

class WriterOutput : public ::testing::TestWithParam<WriterCase> {
protected:
    using Kind = WriterCase::Kind;

    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        name = GetParam().prepare(dir.Path());
        output = dir.Path() + name;
        ASSERT_EQ(Run(), 0) << "a run into a new file";
        normal = ReadWholeFile(output);
        ASSERT_FALSE(normal.empty());
        std::filesystem::remove(output);
    }

    int Run() const { return Run(output); }
    // A named pipe or a device is refused.
    bool RegularOnly() const { return GetParam().regularFileOnly || GetParam().namesItsOutput; }
    int Run(const std::string& to) const { return GetParam().run(dir.Path(), to); }
    Kind kind() const { return GetParam().kind; }
    int OpenFailure() const {
        return GetParam().openFailureStatus < 0 ? GetParam().failureStatus : GetParam().openFailureStatus;
    }

    // What the file a row puts at the output's name holds.
    const std::string& Old() const { return GetParam().old; }
    // A file-size limit that a run reaches halfway through its own bytes, after the old ones it
    // adds to.
    rlim_t HalfwayLimit() const { return (kind() == Kind::kAppends ? Old().size() : 0) + normal.size() / 2; }
    // What a file that held old holds after a run.
    std::string After(const std::string& old) const { return kind() == Kind::kAppends ? old + normal : normal; }

    // A name beside the output.
    std::string Beside(const std::string& file) const {
        return (std::filesystem::path(output).parent_path() / file).string();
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

    // A character device node at the output, or a reason to skip.
    std::string MakeDevice(dev_t device) const {
        if (::mknod(output.c_str(), S_IFCHR | 0666, device) != 0)
            return std::string("making a device node needs root (CAP_MKNOD): ") + std::strerror(errno);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return std::string("the temporary folder's file system does not open device nodes (nodev): ") +
                   std::strerror(errno);
        ::close(fd);
        return {};
    }

    // Runs the writer in a child process working in the test's folder as a user whom file
    // permissions bind (nobody, when the tests run as root), its paths relative to the folder.
    // outputFolderWritable says whether that user may make files beside the output.
    ChildResult RunUnprivileged(bool outputFolderWritable, const UnprivilegedRun& how = {}) const {
        const bool root = ::geteuid() == 0;
        const uid_t user = root ? kNobody : ::geteuid();
        const gid_t group = root ? kNobody : ::getegid();
        const std::filesystem::path folder = std::filesystem::path(output).parent_path();
        const bool own = outputFolderWritable && !how.stickyFolderOfRoot;
        if (root) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
                (void)::lchown(entry.path().c_str(), user, group);
            (void)::chown(folder.c_str(), own ? user : 0, own ? group : 0);
            if (how.stickyFolderOfRoot) (void)::lchown(output.c_str(), 0, 0);
        }
        ::chmod(dir.Path().c_str(), 0755);
        ::chmod(folder.c_str(), how.stickyFolderOfRoot ? 01777 : outputFolderWritable ? 0755 : 0555);
        if (how.stickyFolderOfRoot) ::chmod(output.c_str(), 0666);
        const std::string relative = output.substr(dir.Path().size());
        ChildResult child = RunInChild(
            [&] {
                if (::chdir(dir.Path().c_str()) != 0) return 101;
                if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) return 102;
                return GetParam().run("", relative);
            },
            {.fileSizeLimit = how.fileSizeLimit, .timeoutSeconds = 60});
        ::chmod(folder.c_str(), 0755);
        return child;
    }

    // What a file that held Old() holds after a run that failed: the old bytes, or for a capture
    // that writes as it goes, the old bytes and the first of the run's.
    void ExpectKeptAfterAFailedRun() const {
        const std::string after = ReadWholeFile(output);
        if (GetParam().writesAsItGoes) {
            EXPECT_EQ(after.substr(0, Old().size()), Old());
            EXPECT_LT(after.size(), After(Old()).size());
            EXPECT_EQ(after, After(Old()).substr(0, after.size())) << "the old bytes and the first of the run's";
        } else if (kind() != Kind::kRewritesInPlace) {
            EXPECT_EQ(after, Old());
        }
    }

    static struct stat StatOf(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }

    static constexpr uid_t kNobody = 65534;

    TempDir dir;
    std::string name;     // the output's name in the folder
    std::string output;   // its path
    std::string normal;   // the bytes of a run into a new file
};

TEST_P(WriterOutput, ANamedPipeWithAReaderGetsTheBytesOfANormalRunOrIsRefused) {
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    const auto names = Names();
    PipeReader reader(output);
    if (RegularOnly()) {
        EXPECT_EQ(Run(), OpenFailure());
        EXPECT_EQ(reader.Finish(), "");
    } else {
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(reader.Finish(), GetParam().throughPipe(normal));
    }
    EXPECT_EQ(TypeOf(output), S_IFIFO);
    EXPECT_EQ(Names(), names);
}

// Run in a child process, so that an open which waits ends the child instead of the test.
TEST_P(WriterOutput, ANamedPipeWithoutAReaderFailsAtOnce) {
    if (!GetParam().opensWithoutWaiting)
        GTEST_SKIP() << "a console tool waits for its pipe's reader, as other tools do";
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    const auto names = Names();
    const ChildResult child = RunInChild([&] { return Run(); }, {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, OpenFailure()) << "-1: the open waited for a reader";
    EXPECT_EQ(TypeOf(output), S_IFIFO);
    EXPECT_EQ(Names(), names);
}

// The reader holds the pipe open and takes nothing: the capture must end instead of waiting.
TEST_P(WriterOutput, ANamedPipeWhoseReaderStopsEndsACapture) {
    if (!GetParam().stall)
        GTEST_SKIP() << "not a capture of the emulation thread";
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ChildResult child = RunInChild([&] { return GetParam().stall(dir.Path(), output); }, {.timeoutSeconds = 20});
    ::close(reader);
    EXPECT_EQ(child.status, 0) << "-1: a write waited for the reader";
    EXPECT_EQ(TypeOf(output), S_IFIFO);
}

// The reader holds the pipe open and takes nothing, and the pipe is full already, so that even
// a writer of a few bytes meets it. Run in a child process, so that a write which waits ends the
// child instead of the test.
TEST_P(WriterOutput, ANamedPipeWhoseReaderTakesNothingEndsTheWriteWithItsError) {
    if (!GetParam().opensWithoutWaiting)
        GTEST_SKIP() << "a console tool waits for its pipe's reader, as other tools do";
    if (GetParam().stall)
        GTEST_SKIP() << "a capture of the emulation thread: its writes never wait at all";
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    const auto names = Names();
    const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = ::open(output.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string piece(4096, 'f');
    while (::write(filler, piece.data(), piece.size()) > 0) {}
    while (::write(filler, piece.data(), 1) > 0) {}
    ::close(filler);
    const ChildResult child = RunInChild([&] { return Run(); }, {.timeoutSeconds = 30});
    ::close(reader);
    EXPECT_EQ(child.status, RegularOnly() ? OpenFailure() : GetParam().failureStatus)
        << "-1: a write waited for the reader";
    EXPECT_EQ(TypeOf(output), S_IFIFO);
    EXPECT_EQ(Names(), names);
}

// A file with one name, its owner and its mode kept, is replaced by the new file put in its place.
TEST_P(WriterOutput, ARegularFileIsReplacedThroughATemporaryFile) {
    if (kind() != Kind::kReplaces)
        GTEST_SKIP() << "the writer adds to its file in place";
    WriteWholeFile(output, Old());
    const ino_t old = StatOf(output).st_ino;
    const auto names = Names();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadWholeFile(output), normal);
    EXPECT_NE(StatOf(output).st_ino, old) << "the new file took the old one's place";
    EXPECT_EQ(Names(), names);
}

// A rename would leave the other name with the old bytes: the file is written in place. A name
// the writer made itself is no file the user chose to write, wherever its other name lies: it is
// refused.
TEST_P(WriterOutput, BothNamesOfAFileWithTwoShowTheNewBytes) {
    WriteWholeFile(output, Old());
    const std::string second = Beside("second-name");
    ASSERT_EQ(::link(output.c_str(), second.c_str()), 0);
    const auto names = Names();
    const bool refused = GetParam().namesItsOutput;
    EXPECT_EQ(Run(), refused ? OpenFailure() : 0);
    EXPECT_EQ(ReadWholeFile(output), refused ? Old() : After(Old()));
    EXPECT_EQ(ReadWholeFile(second), refused ? Old() : After(Old()));
    EXPECT_EQ(StatOf(output).st_ino, StatOf(second).st_ino);
    EXPECT_EQ(Names(), names);
}

TEST_P(WriterOutput, AFailedWriteKeepsTheOldFile) {
    WriteWholeFile(output, Old());
    const auto names = Names();
    const ChildResult child = RunInChild([&] { return Run(); }, {.fileSizeLimit = HalfwayLimit()});
    EXPECT_EQ(child.status, GetParam().failureStatus);
    ExpectKeptAfterAFailedRun();
    EXPECT_EQ(Names(), names);
}

// Bound for an in-place write, as a folder this user may not write asks, the new bytes fail on
// their way into the temporary file: the old file is never touched. A name the writer made
// itself is written only by a rename, which such a folder refuses from the start.
TEST_P(WriterOutput, AWriteThatFailsBeforeAnInPlaceCopyKeepsTheOldFile) {
    WriteWholeFile(output, Old());
    const auto names = Names();
    const ChildResult child = RunUnprivileged(false, {.fileSizeLimit = HalfwayLimit()});
    EXPECT_EQ(child.status, GetParam().namesItsOutput ? OpenFailure() : GetParam().failureStatus);
    ExpectKeptAfterAFailedRun();
    EXPECT_EQ(Names(), names);
}

// A link at a name the writer made itself is never followed, in any folder: it is refused.
TEST_P(WriterOutput, ALinkStaysALinkAndTheFileItNamesGetsTheBytes) {
    WriteWholeFile(Beside("named"), Old());
    std::filesystem::create_symlink("named", output);
    const auto names = Names();
    const bool refused = GetParam().namesItsOutput;
    EXPECT_EQ(Run(), refused ? OpenFailure() : 0);
    EXPECT_EQ(TypeOf(output), S_IFLNK);
    EXPECT_EQ(ReadWholeFile(Beside("named")), refused ? Old() : After(Old()));
    EXPECT_EQ(Names(), names);
}

// /tmp as many share it: another user has put a link where the output goes, to a file only root
// may read. Followed, the write would replace that file with one the other user chose the bytes
// or the place of.
TEST_P(WriterOutput, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    const std::string secret = Beside("secret");
    WriteWholeFile(secret, Old());
    ::chmod(secret.c_str(), 0600);
    std::filesystem::create_symlink("secret", output);
    ASSERT_EQ(::lchown(output.c_str(), kNobody, kNobody), 0);
    const std::string folder = std::filesystem::path(output).parent_path().string();
    ::chmod(folder.c_str(), 01777);
    const auto names = Names();
    EXPECT_EQ(Run(), OpenFailure());
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(TypeOf(output), S_IFLNK);
    EXPECT_EQ(ReadWholeFile(secret), Old());
    EXPECT_EQ(StatOf(secret).st_mode & 07777, 0600u);
    EXPECT_EQ(Names(), names);
}

// The same with the link in a middle part of the path: the kernel's own rule looks at the last
// part only, so that another user's link to a folder of root's would take the write there.
TEST_P(WriterOutput, AnotherUsersLinkInAMiddleFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    if (GetParam().namesItsOutput)
        GTEST_SKIP() << "the writer names its output itself";
    const std::string folder = std::filesystem::path(output).parent_path().string();
    std::filesystem::create_directory(Beside("private"));
    ::chmod(Beside("private").c_str(), 0700);
    std::filesystem::create_symlink("private", Beside("mid"));
    ASSERT_EQ(::lchown(Beside("mid").c_str(), kNobody, kNobody), 0);
    ::chmod(folder.c_str(), 01777);
    EXPECT_EQ(Run(Beside("mid") + "/" + name), OpenFailure());
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(std::filesystem::is_empty(Beside("private")));
    EXPECT_EQ(TypeOf(Beside("mid")), S_IFLNK);
}

// /tmp as many share it: another user has made the file or the named pipe where the output goes,
// to read the bytes (or change them before they are used). Neither is written, whatever the
// machine's own rules; the pipe's reader gets nothing.
TEST_P(WriterOutput, AFilePlantedByAnotherUserInAStickyFolderIsNotWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    const std::string folder = std::filesystem::path(output).parent_path().string();
    WriteWholeFile(output, Old());
    ASSERT_EQ(::chown(output.c_str(), kNobody, kNobody), 0);
    ::chmod(output.c_str(), 0666);
    ::chmod(folder.c_str(), 01777);
    const auto names = Names();
    EXPECT_EQ(Run(), OpenFailure());
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(output), Old());
    EXPECT_EQ(StatOf(output).st_uid, kNobody);
    EXPECT_EQ(Names(), names);
}

TEST_P(WriterOutput, APipePlantedByAnotherUserInAStickyFolderGetsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pipe of another user needs root to make";
    const std::string folder = std::filesystem::path(output).parent_path().string();
    ASSERT_EQ(::mkfifo(output.c_str(), 0666), 0);
    ASSERT_EQ(::chown(output.c_str(), kNobody, kNobody), 0);
    ::chmod(output.c_str(), 0666);
    ::chmod(folder.c_str(), 01777);
    const auto names = Names();
    // Read only once the writer has gone: a thread reading meanwhile could hold a lock that the
    // forked writer then waits for.
    const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ChildResult child = RunInChild([&] { return Run(); }, {.timeoutSeconds = 20});
    ::chmod(folder.c_str(), 0755);
    char byte;
    const ssize_t got = ::read(reader, &byte, 1);
    ::close(reader);
    EXPECT_EQ(child.status, OpenFailure());
    EXPECT_LE(got, 0) << "the pipe's reader got bytes";
    EXPECT_EQ(Names(), names);
}

// A user's own file is written in any folder, a sticky one of another user's too, unless the
// writer writes only into this user's own folders.
TEST_P(WriterOutput, ThisUsersOwnFileInAnotherUsersStickyFolderIsWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make";
    const std::string folder = std::filesystem::path(output).parent_path().string();
    WriteWholeFile(output, Old());
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ::chmod(folder.c_str(), 01777);
    const auto names = Names();
    const bool refused = GetParam().onlyInThisUsersFolders;
    EXPECT_EQ(Run(), refused ? OpenFailure() : 0);
    ::chmod(folder.c_str(), 0755);
    (void)::chown(folder.c_str(), 0, 0);
    EXPECT_EQ(ReadWholeFile(output), refused ? Old() : After(Old()));
    EXPECT_EQ(StatOf(output).st_uid, 0u);
    EXPECT_EQ(Names(), names);
}

TEST_P(WriterOutput, ACharacterDeviceIsWrittenInPlaceOrRefused) {
    const dev_t null = makedev(1, 3);
    const std::string skip = MakeDevice(null);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const auto names = Names();
    EXPECT_EQ(Run(), RegularOnly() ? OpenFailure() : 0);
    struct stat st {};
    ASSERT_EQ(::lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, null);
    EXPECT_EQ(Names(), names);
}

// /dev/full's own numbers, made in the test's folder: a fault here cannot remove the system's.
TEST_P(WriterOutput, ADeviceWhoseWritesFailStaysThatDevice) {
    const dev_t full = makedev(1, 7);
    const std::string skip = MakeDevice(full);
    if (!skip.empty()) GTEST_SKIP() << skip;
    struct stat before {};
    ASSERT_EQ(::lstat(output.c_str(), &before), 0);
    const auto names = Names();
    EXPECT_EQ(Run(), RegularOnly() ? OpenFailure() : GetParam().failureStatus);
    struct stat after {};
    ASSERT_EQ(::lstat(output.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, full);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Names(), names);
}

// A name of 250 bytes leaves less room than a temporary name beside it would take whole. A
// writer may take its output's name into what it writes, so a new file of that name comes first.
TEST_P(WriterOutput, ALongNameIsWritten) {
    if (GetParam().namesItsOutput)
        GTEST_SKIP() << "the writer names its output itself";
    const std::string longName = Beside(std::string(250 - 4, 'n') + ".out");
    const auto names = Names();
    EXPECT_EQ(Run(longName), 0);
    const std::string written = ReadWholeFile(longName);
    EXPECT_FALSE(written.empty());
    WriteWholeFile(longName, Old());
    EXPECT_EQ(Run(longName), 0);
    EXPECT_EQ(ReadWholeFile(longName), kind() == Kind::kAppends ? Old() + written : written);
    std::filesystem::remove(longName);
    EXPECT_EQ(Names(), names);
}

TEST_P(WriterOutput, AFileThisUserMayNotWriteStaysAsItWas) {
    WriteWholeFile(output, Old());
    ::chmod(output.c_str(), 0444);
    const ChildResult child = RunUnprivileged(true);
    EXPECT_EQ(child.status, OpenFailure());
    EXPECT_EQ(ReadWholeFile(output), Old());
}

// A name the writer made itself is written only by a rename, which such a folder refuses.
TEST_P(WriterOutput, AWritableFileInAFolderThisUserMayNotWriteIsWrittenInPlace) {
    WriteWholeFile(output, Old());
    const auto names = Names();
    const ChildResult child = RunUnprivileged(false);
    const bool refused = GetParam().namesItsOutput;
    EXPECT_EQ(child.status, refused ? OpenFailure() : 0);
    EXPECT_EQ(ReadWholeFile(output), refused ? Old() : After(Old()));
    EXPECT_EQ(Names(), names);
}

// /tmp as many share it: the sticky bit keeps a user from putting a file in place of another
// user's, so a file all may write is written in place, and stays its owner's.
// A name the writer made itself is written only by a rename, which the sticky bit refuses.
TEST_P(WriterOutput, AnotherUsersWritableFileInAStickyFolderIsWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    WriteWholeFile(output, Old());
    const auto names = Names();
    const ChildResult child = RunUnprivileged(true, {.stickyFolderOfRoot = true});
    const bool refused = GetParam().namesItsOutput;
    EXPECT_EQ(child.status, refused ? GetParam().failureStatus : 0);
    EXPECT_EQ(ReadWholeFile(output), refused ? Old() : After(Old()));
    EXPECT_EQ(StatOf(output).st_uid, 0u);
    EXPECT_EQ(Names(), names);
}

TEST_P(WriterOutput, AFileRootWritesKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    WriteWholeFile(output, Old());
    ASSERT_EQ(::chown(output.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
    const auto names = Names();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadWholeFile(output), After(Old()));
    const struct stat st = StatOf(output);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(), names);
}
