#include "common/output_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/file_helpers.h"
#include "common/test_support.h"
#include "common/text_stream.h"
#include "common/writer_suite.h"

namespace fs = std::filesystem;

namespace {

size_t FilesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

struct HeldCase {
    const char* path;
    int fd;
};
class HeldDescriptor : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldDescriptor, IsReadFromThePathsText) { EXPECT_EQ(HeldDescriptorOf(GetParam().path), GetParam().fd); }

INSTANTIATE_TEST_SUITE_P(Table, HeldDescriptor, ::testing::Values(
    HeldCase{"/dev/stdout", 1}, HeldCase{"/dev/stderr", 2}, HeldCase{"/dev/fd/0", 0}, HeldCase{"/dev/fd/7", 7},
    HeldCase{"/proc/self/fd/12", 12}, HeldCase{"/dev//stdout", 1}, HeldCase{"/dev/./fd/3", 3},
    HeldCase{"/dev/stdin", -1}, HeldCase{"/dev/fd/", -1}, HeldCase{"/dev/fd/1x", -1}, HeldCase{"/dev/fd/-1", -1},
    HeldCase{"/proc/1/fd/1", -1}, HeldCase{"stdout", -1}, HeldCase{"/dev/stdout/x", -1},
    HeldCase{"/dev/fd/99999999999", -1}, HeldCase{"/dev/null", -1}));

// `tool -o /dev/stdout ... >> f`: the shell's descriptor appends; `{ tool; tool; } > f`: the
// second goes on where the first ended. Neither cuts the file nor puts a new one in its place.
TEST(HeldOutput, IsWrittenThroughTheDescriptorAtItsPosition) {
    TempDir dir;
    const std::string file = dir / "f";
    WriteWholeFile(file, "earlier ");
    for (const int flags : {O_WRONLY | O_APPEND, O_WRONLY | O_TRUNC}) {
        const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        EXPECT_TRUE(WriteReplacingFile(DescriptorPath(fd), "one "));
        EXPECT_TRUE(WriteReplacingFile("/dev/fd/" + std::to_string(fd), "two"));
        ::close(fd);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadWholeFile(file), flags & O_APPEND ? "earlier one two" : "one two");
    }
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(HeldOutput, ADescriptorOpenForReadingOnlyIsRefused) {
    TempDir dir;
    const std::string file = dir / "f";
    WriteWholeFile(file, "kept");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const auto mode : {OutputFile::Mode::kReplace, OutputFile::Mode::kAppend})
        EXPECT_FALSE(OutputFile(DescriptorPath(fd), mode).IsOpen());
    EXPECT_FALSE(WriteReplacingFile(DescriptorPath(fd), "new"));
    EXPECT_FALSE(OutputFile(DescriptorPath(1000), OutputFile::Mode::kReplace).IsOpen()) << "not open at all";
    ::close(fd);
    EXPECT_EQ(ReadWholeFile(file), "kept");
}

// A writer that reads its file back refuses what it cannot read back.
TEST(HeldOutput, IsRefusedToAWriterOfRegularFilesOnly) {
    TempDir dir;
    const int fd = ::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(OutputFile(DescriptorPath(fd), OutputFile::Mode::kAppend, {.regularFileOnly = true}).IsOpen());
    EXPECT_EQ(OpenRegularFile(DescriptorPath(fd), RegularAccess::kUpdate), nullptr);
    ::close(fd);
}

TEST(NamesStandardOutput, ByTheHeldPathOrTheFileItself) {
    TempDir dir;
    const std::string file = dir / "out";
    const ChildResult child = RunInChild([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 2;
        const bool named = NamesStandardOutput("/dev/stdout") && NamesStandardOutput(file) &&
                           NamesStandardOutput("/proc/self/fd/1") && !NamesStandardOutput(dir / "other");
        return named ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0);
}

struct RemoveCase {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool removed;
};
class RemoveRegular : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRegular, RemovesOnlyARegularFile) {
    TempDir dir;
    const std::string path = dir / "name";
    WriteWholeFile(dir / "target", "kept");
    GetParam().make(path);
    const bool existed = fs::exists(fs::symlink_status(path));
    EXPECT_EQ(RemoveRegularFile(path), GetParam().removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), existed && !GetParam().removed);
    EXPECT_EQ(ReadWholeFile(dir / "target"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Table, RemoveRegular, ::testing::Values(
    RemoveCase{"file", [](const std::string& p) { WriteWholeFile(p, "x"); }, true},
    RemoveCase{"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, false},
    RemoveCase{"link", [](const std::string& p) { fs::create_symlink("target", p); }, false},
    RemoveCase{"folder", [](const std::string& p) { fs::create_directory(p); }, false},
    RemoveCase{"nothing", [](const std::string&) {}, false}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.what); });

TEST(OpenRegularFile, RefusesAnythingButARegularFileWithoutWaiting) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const ChildResult child = RunInChild(
        [&] {
            for (const auto access : {RegularAccess::kRead, RegularAccess::kUpdate, RegularAccess::kCreate})
                for (const std::string& path : {pipe, dir / "folder"})
                    if (OpenRegularFile(path, access) != nullptr) return 1;
            return 0;
        },
        {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, 0) << "-1: an open waited for the pipe's other end";
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(OpenRegularFile, CreatingCutsAnExistingFileAndUpdatingKeepsIt) {
    TempDir dir;
    const std::string file = dir / "f";
    WriteWholeFile(file, "old bytes");
    std::FILE* kept = OpenRegularFile(file, RegularAccess::kUpdate);
    ASSERT_NE(kept, nullptr);
    std::fclose(kept);
    EXPECT_EQ(ReadWholeFile(file), "old bytes");
    std::FILE* made = OpenRegularFile(file, RegularAccess::kCreate);
    ASSERT_NE(made, nullptr);
    std::fputs("new", made);
    std::fclose(made);
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(OpenRegularFile(dir / "missing", RegularAccess::kUpdate), nullptr);
}

namespace {

// Runs the action in a child process under an alarm, with a named pipe whose reader holds it
// open and takes nothing but what the action reads through it: the child's status, -1 when a
// write waited for the reader.
int WithStalledPipe(const std::function<int(const std::string& pipe, int reader)>& action) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    if (::mkfifo(pipe.c_str(), 0600) != 0) return 100;
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return 101;
    const ChildResult child = RunInChild([&] { return action(pipe, reader); }, {.timeoutSeconds = 30});
    ::close(reader);
    return child.status;
}

}  // namespace

// The emulation thread's writes: a pipe whose reader takes nothing fills, and the write that
// would wait fails instead, saying why. Also through a held descriptor, which is never switched
// to non-blocking writes (that would change it for whoever shares it).
TEST(OutputFile, AWriteOfTheEmulationThreadNeverWaits) {
    const int status = WithStalledPipe([](const std::string& pipe, int reader) {
        const std::string chunk(352, 's');
        OutputFile named(pipe, OutputFile::Mode::kReplace, {.wait = OutputWait::kNeverToWrite});
        const int heldFd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        OutputFile held(DescriptorPath(heldFd), OutputFile::Mode::kAppend, {.wait = OutputWait::kNeverToWrite});
        for (OutputFile* out : {&named, &held}) {
            if (!out->IsOpen()) return 2;
            int written = 0;
            while (out->Write(chunk.data(), chunk.size()) && ++written < 100000) {}
            if (!out->WouldHaveWaited() || written < 100) return 1;
            // Make room for the next one.
            char buffer[65536];
            while (::read(reader, buffer, sizeof buffer) > 0) {}
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "-1: a write waited for the reader";
}

// The desktop programs' writes: a reader that takes nothing ends the write with its error (the
// child's alarm is far beyond that), and then nothing more goes out, not even once the reader
// takes bytes again. Through a held descriptor, which stays blocking for whoever shares it, and
// through the stdio stream too.
TEST(OutputFile, AWriteOfTheDesktopProgramsGivesUpOnAReaderThatTakesNothing) {
    const int status = WithStalledPipe([](const std::string& pipe, int reader) {
        const std::string bytes(200000, 'g');   // more than the pipe holds
        const auto drain = [reader] {
            char buffer[65536];
            ssize_t taken = 0;
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) taken += n;
            return taken;
        };
        OutputFile named(pipe, OutputFile::Mode::kReplace);
        const int heldFd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        OutputFile held(DescriptorPath(heldFd), OutputFile::Mode::kAppend);
        for (OutputFile* out : {&named, &held}) {
            if (!out->IsOpen()) return 2;
            if (out->Write(bytes.data(), bytes.size()) || !out->WouldHaveWaited()) return 1;
            if (drain() == 0) return 3;
            if (out->Write("more", 4) || drain() != 0) return 4;
        }
        ReplacingFile streamed(pipe);
        if (streamed.File() == nullptr) return 2;
        std::fwrite(bytes.data(), 1, bytes.size(), streamed.File());
        if (streamed.Commit()) return 5;
        drain();
        if (WriteFileBlock(pipe, 0, static_cast<int>(bytes.size()), bytes.data(), true) != -1) return 6;
        return 0;
    });
    EXPECT_EQ(status, 0) << "-1: a write waited for the reader";
}

// The settings file is never cut and rewritten: a crash then would keep the program from
// starting. Where no file can be made beside it, the save fails and the file stays whole.
TEST(OutputFile, WithoutTheInPlaceFallbackAFileInAFolderThisUserMayNotWriteStays) {
    TempDir dir;
    const std::string file = dir / "Zoravex.xml";
    WriteWholeFile(file, "<old/>");
    ::chmod(dir.Path().c_str(), 0555);
    const bool root = ::geteuid() == 0;
    if (root) ::chown(file.c_str(), 65534, 65534);
    const ChildResult child = RunInChild([&] {
        if (::chdir(dir.Path().c_str()) != 0) return 3;
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 4;
        const bool refused = !WriteReplacingFile("Zoravex.xml", "<new/>", {.inPlaceFallback = false});
        const bool inPlace = WriteReplacingFile("Zoravex.xml", "<in place/>");
        return refused && inPlace ? 0 : 1;
    });
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(ReadWholeFile(file), "<in place/>");
}

// How a replacement ends, by the file it replaces and who writes it. Each case runs in a child
// working in its folder: it lays "f" (and what else it needs) there, becomes the writer it names,
// writes kNew and commits (status 0), or fails to open or commit (1).
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kOtherGroup = 100;
const std::string kOld = "old bytes";
const std::string kNew(5000, 'n');

bool Root() { return ::geteuid() == 0; }

// A file or folder for the writer: nobody's when the tests run as root, who then writes as nobody.
void ForWriter(const std::string& path) {
    if (Root()) (void)::chown(path.c_str(), kNobody, kNobody);
}

bool AsWriter() {
    return !Root() || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// Root that may not act as every file's owner: a sticky folder then refuses it another user's file.
bool RootWithoutFowner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_FOWNER);
    return ::syscall(SYS_capset, &header, data) == 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

struct CommitCase {
    const char* what;
    bool needsRoot;
    std::function<void(const std::string& dir)> prepare;
    std::function<bool()> become = [] { return true; };
    OutputOptions options = {};
    // The file is held under the exclusive lock the PMD 32 holds a mounted image under.
    bool lockedElsewhere = false;
    // Files may not grow past this from the commit on, as on a disk that fills during the copy.
    rlim_t limitAtCommit = RLIM_INFINITY;
    bool written = true;
    bool inPlace = false;   // written into the old file, which keeps its inode
    std::function<void(const std::string& dir)> check = [](const std::string&) {};
};

inline void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.what; }

class CommitOf : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitOf, PutsTheNewBytesInPlaceOfTheOldOrKeepsTheOld) {
    const CommitCase& c = GetParam();
    if (c.needsRoot && !Root()) GTEST_SKIP() << "only root may make another user's file or set its owner";
    TempDir dir;
    const std::string f = dir / "f";
    WriteWholeFile(f, kOld);
    ::chmod(dir.Path().c_str(), 0755);
    c.prepare(dir.Path());
    const ino_t before = InodeOf(f);
    const auto names = NamesIn(dir.Path());
    const int holder = c.lockedElsewhere ? ::open(f.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (c.lockedElsewhere) {
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    const ChildResult child = RunInChild(
        [&] {
            ::umask(022);
            ::signal(SIGXFSZ, SIG_IGN);
            if (::chdir(dir.Path().c_str()) != 0 || !c.become()) return 3;
            OutputFile out("f", OutputFile::Mode::kReplace, c.options);
            if (!out.IsOpen()) return 1;
            if (!out.Write(kNew.data(), kNew.size())) return 2;
            const rlimit limit{c.limitAtCommit, c.limitAtCommit};
            if (c.limitAtCommit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            return out.Commit() ? 0 : 1;
        },
        {.timeoutSeconds = 20});
    if (holder >= 0) ::close(holder);
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(child.status, c.written ? 0 : 1);
    EXPECT_EQ(ReadWholeFile(f), c.written ? kNew : kOld);
    EXPECT_EQ(InodeOf(f) == before, c.inPlace || !c.written) << "1: written in place, 0: renamed over";
    EXPECT_EQ(NamesIn(dir.Path()), names) << "a temporary file was left behind";
    c.check(dir.Path());
}

namespace {

void SecondName(const std::string& dir) { ASSERT_EQ(::link((dir + "f").c_str(), (dir + "g").c_str()), 0); }

std::function<void(const std::string&)> SecondNameHolds(const std::string& bytes) {
    return [bytes](const std::string& dir) { EXPECT_EQ(ReadWholeFile(dir + "g"), bytes); };
}

std::function<void(const std::string&)> OwnedBy(uid_t user, gid_t group, mode_t mode) {
    return [=](const std::string& dir) {
        struct stat st {};
        ASSERT_EQ(::stat((dir + "f").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, mode);
    };
}

// Root's file that all may write, in a folder whose owner and mode the case gives.
std::function<void(const std::string&)> RootsFileIn(uid_t folderOwner, mode_t folderMode) {
    return [=](const std::string& dir) {
        ::chmod((dir + "f").c_str(), 0666);
        (void)::chown(dir.c_str(), folderOwner, folderOwner);
        ::chmod(dir.c_str(), folderMode);
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Table, CommitOf, ::testing::Values(
    CommitCase{.what = "OneName", .needsRoot = false, .prepare = [](const std::string&) {}},
    CommitCase{.what = "TwoNames", .needsRoot = false, .prepare = SecondName, .inPlace = true,
               .check = SecondNameHolds(kNew)},
    // Owner and group first: set after the mode, they would clear the set-user bit.
    CommitCase{.what = "RootKeepsAnotherUsersOwnerAndSetUserBit", .needsRoot = true,
               .prepare = [](const std::string& dir) {
                   (void)::chown((dir + "f").c_str(), kNobody, kNobody);
                   ::chmod((dir + "f").c_str(), 04750);
               },
               .check = OwnedBy(kNobody, kNobody, 04750)},
    // A user may give a file a group it belongs to, besides its own group.
    CommitCase{.what = "AMemberKeepsTheGroup", .needsRoot = true,
               .prepare = [](const std::string& dir) {
                   (void)::chown((dir + "f").c_str(), kNobody, kOtherGroup);
                   ::chmod((dir + "f").c_str(), 0640);
                   (void)::chown(dir.c_str(), kNobody, kNobody);
               },
               .become = [] {
                   return ::setgroups(1, &kOtherGroup) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
               },
               .check = OwnedBy(kNobody, kOtherGroup, 0640)},
    CommitCase{.what = "AnotherUsersFile", .needsRoot = true, .prepare = RootsFileIn(kNobody, 0755),
               .become = AsWriter, .inPlace = true, .check = OwnedBy(0, 0, 0666)},
    CommitCase{.what = "AnotherUsersFileInAStickyFolder", .needsRoot = true, .prepare = RootsFileIn(0, 01777),
               .become = AsWriter, .inPlace = true, .check = OwnedBy(0, 0, 0666)},
    // Owner, group and mode kept, yet the sticky folder refuses the rename itself.
    CommitCase{.what = "AStickyFolderThatRefusesTheRename", .needsRoot = true,
               .prepare = [](const std::string& dir) {
                   (void)::chown((dir + "f").c_str(), kNobody, kNobody);
                   ::chmod((dir + "f").c_str(), 0644);
                   (void)::chown(dir.c_str(), kNobody, kNobody);
                   ::chmod(dir.c_str(), 01777);
               },
               .become = RootWithoutFowner, .inPlace = true, .check = OwnedBy(kNobody, kNobody, 0644)},
    CommitCase{.what = "AFolderThatTakesNoNewFile", .needsRoot = false,
               .prepare = [](const std::string& dir) {
                   ForWriter(dir + "f");
                   ::chmod(dir.c_str(), 0555);
               },
               .become = AsWriter, .inPlace = true},
    CommitCase{.what = "NeitherTheFolderNorTheTemporaryFolderTakesAFile", .needsRoot = false,
               .prepare = [](const std::string& dir) {
                   ForWriter(dir + "f");
                   ::chmod(dir.c_str(), 0555);
               },
               .become = [] { return ::setenv("TMPDIR", "/nonexistent", 1) == 0 && AsWriter(); },
               .inPlace = true},
    CommitCase{.what = "AnImageThePmd32Holds", .needsRoot = false, .prepare = SecondName,
               .lockedElsewhere = true, .written = false, .check = SecondNameHolds(kOld)},
    CommitCase{.what = "ACopyThatFails", .needsRoot = false, .prepare = SecondName, .limitAtCommit = 100,
               .written = false, .check = SecondNameHolds(kOld)},
    // The settings file is never written in place: renamed over, as before, where its second
    // name cannot be kept, and failing where no file can be made beside it.
    CommitCase{.what = "SettingsWithTwoNames", .needsRoot = false, .prepare = SecondName,
               .options = {.inPlaceFallback = false}, .check = SecondNameHolds(kOld)},
    CommitCase{.what = "SettingsOfAnotherUser", .needsRoot = true,
               .prepare = [](const std::string& dir) {
                   (void)::chown((dir + "f").c_str(), kNobody, kNobody);
                   ::chmod((dir + "f").c_str(), 0640);
               },
               .options = {.inPlaceFallback = false}, .check = OwnedBy(kNobody, kNobody, 0640)},
    CommitCase{.what = "SettingsInAFolderThatTakesNoNewFile", .needsRoot = false,
               .prepare = [](const std::string& dir) {
                   ForWriter(dir + "f");
                   ::chmod(dir.c_str(), 0555);
               },
               .become = AsWriter, .options = {.inPlaceFallback = false}, .written = false}),
    [](const ::testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.what); });

// A file this user may write but not read: its old bytes cannot be set aside, so it is not
// written in place, and stays.
TEST(OutputFile, AFileWhoseOldBytesCannotBeReadIsNotWrittenInPlace) {
    if (Root()) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string f = dir / "f";
    WriteWholeFile(f, kOld);
    SecondName(dir.Path());
    ::chmod(f.c_str(), 0200);
    EXPECT_FALSE(WriteReplacingFile(f, kNew));
    ::chmod(f.c_str(), 0600);
    EXPECT_EQ(ReadWholeFile(f), kOld);
}

// The common writers, in the table every writer of a file the user names is run through.
INSTANTIATE_TEST_SUITE_P(Common, WriterOutput, ::testing::Values(
    WriterCase{.writer = "WriteReplacingFile",
               .prepare = [](const std::string&) { return "out.bin"; },
               .run = [](const std::string&, const std::string& output) {
                   return WriteReplacingFile(output, std::string(5000, 'r')) ? 0 : 1;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true},
    WriterCase{.writer = "OutputFile append",
               .prepare = [](const std::string&) { return "out.bin"; },
               .run = [](const std::string&, const std::string& output) {
                   OutputFile out(output, OutputFile::Mode::kAppend);
                   const std::string bytes(5000, 'a');
                   return out.Append(bytes.data(), bytes.size()) && out.Commit() ? 0 : 1;
               },
               .failureStatus = 1,
               .kind = WriterCase::Kind::kAppends,
               .opensWithoutWaiting = true}));

// The helpers the desktop programs' whole-file writers go through: new files of a block (the
// snapshot, the screen, the video RAM, raw tape data, BASIC ROM images), new media, and text
// files written line by line (BASIC listings, the BASIC import's log).
INSTANTIATE_TEST_SUITE_P(FileHelpers, WriterOutput, ::testing::Values(
    WriterCase{.writer = "WriteFileBlock",
               .prepare = [](const std::string&) { return "block.bin"; },
               .run = [](const std::string&, const std::string& output) {
                   const std::string bytes(20000, 'b');
                   return WriteFileBlock(output, 0, static_cast<int>(bytes.size()), bytes.data(), true) == 20000 ? 0 : 1;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true},
    WriterCase{.writer = "CreateMediumFile",
               .prepare = [](const std::string&) { return "medium.p32"; },
               .run = [](const std::string&, const std::string& output) {
                   return CreateMediumFile(output, 80 * 128, 0xE5) ? 0 : 1;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true},
    WriterCase{.writer = "FileStream lines",
               .prepare = [](const std::string&) { return "lines.txt"; },
               .run = [](const std::string&, const std::string& output) {
                   FileStream out;
                   if (!out.Create(output)) return 1;
                   for (int line = 0; line < 500; ++line) StreamWriteLine(out, "10 PRINT " + std::to_string(line), false, true);
                   return out.Commit() ? 0 : 1;
               },
               .failureStatus = 1,
               .opensWithoutWaiting = true}));

TEST(ReplacingFile, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    TempDir dir;
    WriteWholeFile(dir / "real.xml", "old");
    fs::create_symlink(dir / "real.xml", dir / "link.xml");
    ReplacingFile out(dir / "link.xml");
    ASSERT_NE(out.File(), nullptr);
    std::fputs("new", out.File());
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(ReadWholeFile(dir / "real.xml"), "new");
    EXPECT_EQ(FilesIn(dir.Path()), 2u);
}

TEST(ReplacingFile, KeepsTheFilesPermissions) {
    TempDir dir;
    const std::string path = dir / "f";
    WriteWholeFile(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ReplacingFile out(path);
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadWholeFile(path), "");
}

// The emulator's and Tarnwick's writers: a named pipe that nobody reads refuses at once. Run in
// a child process, so that an open which waits ends the child instead of the test.
TEST(ReplacingFile, APipeWithoutAReaderFailsAtOnceForTheDesktopPrograms) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ChildResult child = RunInChild(
        [&] {
            ReplacingFile out(pipe);
            return out.File() == nullptr && !WriteReplacingFile(pipe, "x") ? 0 : 1;
        },
        {.timeoutSeconds = 20});
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(ReplacingFile, APipeWithAReaderIsWrittenInPlace) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string bytes(100000, 'p');   // more than the pipe holds at once
    PipeReader reader(pipe);
    EXPECT_TRUE(WriteReplacingFile(pipe, bytes));
    EXPECT_EQ(WriteFileBlock(pipe, 0, 3, "end", true), 3);
    EXPECT_EQ(reader.Finish(), bytes + "end");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// A device that refuses the bytes (as /dev/full does) reports the failure and stays a device.
TEST(ReplacingFile, AFailedWriteToADeviceIsReported) {
    TempDir dir;
    const std::string full = dir / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "making a device node needs root (CAP_MKNOD): " << std::strerror(errno);
    if (!CanReadFile(full))
        GTEST_SKIP() << "the temporary folder's file system does not open device nodes (nodev)";
    EXPECT_FALSE(WriteReplacingFile(full, std::string(10000, 'x')));
    EXPECT_EQ(fs::status(full).type(), fs::file_type::character);
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(ReplacingFile, ALinkToAMissingFileMakesThatFile) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/new.xml", dir / "link.xml");
    EXPECT_TRUE(WriteReplacingFile(dir / "link.xml", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(ReadWholeFile(dir / "sub/new.xml"), "new");
    EXPECT_EQ(FilesIn(dir / "sub"), 1u);
}

TEST(ReplacingFile, AFolderIsRefused) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(WriteReplacingFile(dir / "folder", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}
