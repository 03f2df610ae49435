#include "common/output_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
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

// A file a writer made, removed again by its identity: only while its name still holds it. A file
// given the name since, or a link put there to it, stays, and so does the file the link names.
struct RemoveIfStillCase {
    const char* what;
    std::function<void(const std::string& path)> since;   // what happens at the name after the file is made
    bool removed;
};
class RemoveRegularIfStill : public ::testing::TestWithParam<RemoveIfStillCase> {};

TEST_P(RemoveRegularIfStill, RemovesOnlyTheFileItWas) {
    TempDir dir;
    const std::string path = dir / "name";
    WriteWholeFile(path, "made");
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    GetParam().since(path);
    const auto count = [&] { return std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()); };
    const auto before = count();
    const bool named = fs::exists(fs::symlink_status(path));
    EXPECT_EQ(RemoveRegularFileIfStill(path, made.st_dev, made.st_ino), GetParam().removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), named && !GetParam().removed);
    EXPECT_EQ(count(), before - (GetParam().removed ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Table, RemoveRegularIfStill, ::testing::Values(
    RemoveIfStillCase{"StillThere", [](const std::string&) {}, true},
    RemoveIfStillCase{"AnotherFileGivenTheName",
                      [](const std::string& p) { WriteWholeFile(p + ".new", "theirs"), fs::rename(p + ".new", p); }, false},
    RemoveIfStillCase{"ALinkToItInItsPlace",
                      [](const std::string& p) { fs::rename(p, p + ".moved"), fs::create_symlink("name.moved", p); },
                      false},
    RemoveIfStillCase{"Gone", [](const std::string& p) { fs::remove(p); }, false}),
    [](const ::testing::TestParamInfo<RemoveIfStillCase>& info) { return std::string(info.param.what); });

// The name walked as a write walks it: in a sticky folder that everyone may write, another
// user's link in a middle part is not followed, nor another user's file removed; the user's own
// link is followed and the file it leads to removed.
struct StickyRemoveCase {
    const char* what;
    bool throughTheLink;   // S/mid/print.txt, mid a link to the private folder; else S/print.txt
    bool ofAnother;        // the link, or the file in S, is nobody's
    bool removed;
};
class RemoveRegularInAStickyFolder : public ::testing::TestWithParam<StickyRemoveCase> {};

TEST_P(RemoveRegularInAStickyFolder, WalksThePathByTheRule) {
    const StickyRemoveCase& c = GetParam();
    if (c.ofAnother && ::geteuid() != 0) GTEST_SKIP() << "a link or file of another user needs root to make";
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    const std::string shared = dir / "S", owned = dir / "priv";
    fs::create_directory(shared);
    fs::create_directory(owned);
    ::chmod(owned.c_str(), 0700);
    WriteWholeFile(owned + "/print.txt", "kept");
    fs::create_symlink(owned, shared + "/mid");
    WriteWholeFile(shared + "/print.txt", "kept");
    if (c.ofAnother)
        ASSERT_EQ(::lchown((shared + (c.throughTheLink ? "/mid" : "/print.txt")).c_str(), kNobody, kNobody), 0);
    ::chmod(shared.c_str(), 01777);
    const std::string path = shared + (c.throughTheLink ? "/mid/print.txt" : "/print.txt");
    const std::string file = c.throughTheLink ? owned + "/print.txt" : shared + "/print.txt";
    EXPECT_EQ(RemoveRegularFile(path), c.removed);
    ::chmod(shared.c_str(), 0755);
    EXPECT_EQ(fs::exists(file), !c.removed);
    EXPECT_EQ(fs::is_symlink(shared + "/mid"), true);
}

INSTANTIATE_TEST_SUITE_P(Table, RemoveRegularInAStickyFolder, ::testing::Values(
    StickyRemoveCase{"AnotherUsersMiddleLink", true, true, false},
    StickyRemoveCase{"OwnMiddleLink", true, false, true},
    StickyRemoveCase{"AnotherUsersFile", false, true, false},
    StickyRemoveCase{"OwnFile", false, false, true}),
    [](const ::testing::TestParamInfo<StickyRemoveCase>& info) { return std::string(info.param.what); });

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

// A terminal or a socket that nobody reads, held as the emulator's standard output: the shell
// shares the descriptor, so it stays as it was for the shell, and still no write waits past the
// bound, and the emulation thread's not at all. A terminal this user may not open again (another
// user's, written through the descriptor inherited after su) can only be written blocking: the
// emulation thread refuses it at once, and the GUI thread's write is cut short by its timer.
enum class Held { kTerminal, kSocket, kTerminalNotToBeOpenedAgain };

class HeldOutputThatNobodyReads : public ::testing::TestWithParam<Held> {};

TEST_P(HeldOutputThatNobodyReads, GivesUpInsteadOfWaiting) {
    const bool terminal = GetParam() != Held::kSocket;
    const bool reopenable = GetParam() != Held::kTerminalNotToBeOpenedAgain;
    StalledTerminal stalled;
    int socketEnds[2] = {-1, -1};
    if (!terminal) ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds);
    const int held = terminal ? stalled.Descriptor() : socketEnds[0];
    if (held < 0) GTEST_SKIP() << "this machine gives no " << (terminal ? "terminal" : "socket") << " of one's own";
    const int flags = ::fcntl(held, F_GETFL);
    const std::string path = "/dev/fd/" + std::to_string(held);
    const ChildResult child = RunInChild(
        [&] {
            // Root may open any terminal, so the child becomes another user; anyone else takes its
            // own terminal's rights away.
            if (!reopenable && (Root() ? !AsWriter() : ::fchmod(held, 0) != 0)) return 4;
            if (!reopenable && ::open(DescriptorPath(held).c_str(), O_WRONLY | O_CLOEXEC) >= 0) return 5;
            const std::string bytes(1 << 22, 't');   // far more than either queues
            OutputFile desktop(path, OutputFile::Mode::kReplace);
            if (!desktop.IsOpen()) return 2;
            if (desktop.Write(bytes.data(), bytes.size()) || !desktop.WouldHaveWaited()) return 1;
            OutputFile emulation(path, OutputFile::Mode::kAppend, {.wait = OutputWait::kNeverToWrite});
            if (!reopenable) return emulation.IsOpen() ? 6 : 0;
            if (!emulation.IsOpen()) return 2;
            if (emulation.Write(bytes.data(), bytes.size()) || !emulation.WouldHaveWaited()) return 3;
            return 0;
        },
        {.timeoutSeconds = 30});
    EXPECT_EQ(child.status, 0) << "-1: a write waited for the reader";
    EXPECT_EQ(::fcntl(held, F_GETFL), flags) << "the shared descriptor was changed";
    for (const int end : socketEnds)
        if (end >= 0) ::close(end);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldOutputThatNobodyReads,
                         ::testing::Values(Held::kTerminal, Held::kSocket, Held::kTerminalNotToBeOpenedAgain),
                         [](const ::testing::TestParamInfo<Held>& info) {
                             return std::string(info.param == Held::kTerminal ? "Terminal"
                                                : info.param == Held::kSocket ? "Socket"
                                                                              : "TerminalNotToBeOpenedAgain");
                         });

// A file that only looks regular may make a read wait for ever (/proc/kmsg): every reader's
// descriptor stays non-blocking, which a regular file's reads never notice.
TEST(OpenRegularFile, AReaderNeverWaits) {
    TempDir dir;
    WriteWholeFile(dir / "f", "bytes");
    std::FILE* file = OpenRegularFile(dir / "f", RegularAccess::kRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(::fcntl(::fileno(file), F_GETFL) & O_NONBLOCK);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 5u);
    std::fclose(file);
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

// How a replacement or an append ends, by the file it writes and who writes it. Each case runs in
// a child working in its folder: it lays "f" (and what else it needs) there, becomes the writer
// it names, writes kNew and commits (status 0), or fails to open or commit (1).
namespace {

// Root that may not act as every file's owner: a sticky folder then refuses it another user's file.
bool RootWithoutFowner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_FOWNER);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A file system that keeps no locks: every flock of this process fails as NFS without its lock
// service fails it.
bool WithoutLocks() { return FailSystemCall(SYS_flock, ENOLCK); }

// A file system that neither exchanges two names nor refuses to rename over one (NFS, CIFS).
bool WithoutRenameFlags() { return FailSystemCall(SYS_renameat2, EINVAL); }

// A mount namespace of the child's own, so that what it mounts goes with it.
bool OwnMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string WithoutOwnMounts() {
    if (!Root()) return "mounting needs root";
    const ChildResult child = RunInChild([] { return OwnMounts() ? 0 : 1; });
    return child.status == 0 ? "" : "this machine gives no mount namespace of one's own";
}

// The file is a mount point of its own (a single-file bind mount, as containers make): no rename
// replaces it.
bool FileIsAMountPoint() { return OwnMounts() && ::mount("f", "f", nullptr, MS_BIND, nullptr) == 0; }

// The folder is a read-only mount and the file a writable one in it.
bool FolderIsReadOnly() {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr || !OwnMounts()) return false;
    // Opened in the child's own mounts, before the folder turns read-only.
    const int file = ::open("f", O_RDWR | O_CLOEXEC);
    const std::string writable = "/proc/self/fd/" + std::to_string(file);
    return file >= 0 && ::mount(here, here, nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, here, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0 &&
           ::mount(writable.c_str(), (std::string(here) + "/f").c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::chdir(here) == 0;
}

std::string WithoutUserAttributes(const std::string& dir) {
    const std::string probe = dir + "probe";
    WriteWholeFile(probe, "");
    const bool taken = ::setxattr(probe.c_str(), "user.zv.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return taken ? "" : "the temporary folder's file system keeps no user attributes";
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
    // The name the output is opened by, and the file it leads to, both relative to the folder.
    std::string path = "f";
    std::string target = "f";
    std::function<bool()> become = [] { return true; };
    OutputOptions options = {};
    OutputFile::Mode mode = OutputFile::Mode::kReplace;
    // A reason the machine cannot run the case, or empty.
    std::function<std::string(const std::string& dir)> unsupported = [](const std::string&) { return ""; };
    // The file is held under the exclusive lock the PMD 32 holds a mounted image under.
    bool lockedElsewhere = false;
    mode_t umask = 022;
    // Files may not grow past this from the write on, or from the commit on, as on a disk that
    // fills.
    rlim_t limitAtWrite = RLIM_INFINITY;
    rlim_t limitAtCommit = RLIM_INFINITY;
    // Runs in the child between the write and the commit; false fails the case.
    std::function<bool()> beforeCommit = [] { return true; };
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
    const std::string f = dir / c.target;
    const std::string folder = fs::path(f).parent_path().string() + "/";
    if (const std::string reason = c.unsupported(dir.Path()); !reason.empty()) GTEST_SKIP() << reason;
    WriteWholeFile(dir / "f", kOld);
    ::chmod(dir.Path().c_str(), 0755);
    c.prepare(dir.Path());
    const ino_t before = InodeOf(f);
    const auto names = NamesIn(folder);
    const int holder = c.lockedElsewhere ? ::open(f.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (c.lockedElsewhere) {
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    const bool append = c.mode == OutputFile::Mode::kAppend;
    const ChildResult child = RunInChild(
        [&] {
            ::umask(c.umask);
            // As every program does.
            CatchFileSizeLimit();
            if (::chdir(dir.Path().c_str()) != 0 || !c.become()) return 3;
            OutputFile out(c.path, c.mode, c.options);
            if (!out.IsOpen()) return 1;
            const auto limit = [](rlim_t bytes) {
                const rlimit files{bytes, bytes};
                return bytes == RLIM_INFINITY || ::setrlimit(RLIMIT_FSIZE, &files) == 0;
            };
            if (!limit(c.limitAtWrite)) return 4;
            const bool wrote = append ? out.Append(kNew.data(), kNew.size()) : out.Write(kNew.data(), kNew.size());
            if (!c.beforeCommit()) return 5;
            if (!limit(c.limitAtCommit)) return 4;
            // A commit after a failed write must fail too.
            return out.Commit() ? (wrote ? 0 : 2) : 1;
        },
        {.timeoutSeconds = 20});
    if (holder >= 0) ::close(holder);
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(child.status, c.written ? 0 : 1);
    EXPECT_EQ(ReadWholeFile(f), c.written ? (append ? kOld + kNew : kNew) : kOld);
    EXPECT_EQ(InodeOf(f) == before, c.inPlace || !c.written) << "1: written in place, 0: renamed over";
    auto expectedNames = names;
    if (c.written) expectedNames.insert(fs::path(f).filename().string());
    EXPECT_EQ(NamesIn(folder), expectedNames) << "a temporary file was left behind";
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

std::function<void(const std::string&)> WithMode(mode_t mode) {
    return [=](const std::string& dir) {
        struct stat st {};
        ASSERT_EQ(::stat((dir + "f").c_str(), &st), 0);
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

// /tmp as many share it, and in it "f" a link of the given user's to root's file "secret", which
// only root may read.
std::function<void(const std::string&)> LinkInAStickyFolder(uid_t linkOwner, uid_t folderOwner) {
    return [=](const std::string& dir) {
        fs::rename(dir + "f", dir + "secret");
        ::chmod((dir + "secret").c_str(), 0600);
        fs::create_symlink("secret", dir + "f");
        ASSERT_EQ(::lchown((dir + "f").c_str(), linkOwner, linkOwner), 0);
        (void)::chown(dir.c_str(), folderOwner, folderOwner);
        ::chmod(dir.c_str(), 01777);
    };
}

void StillALinkToASecret(const std::string& dir) {
    EXPECT_TRUE(fs::is_symlink(dir + "f"));
    struct stat st {};
    ASSERT_EQ(::stat((dir + "secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The new bytes, before the commit, in a file beside "f" whose mode is the one given.
std::function<bool()> TheTemporaryFileHasTheMode(mode_t mode) {
    return [mode] {
        int temporaries = 0;
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            struct stat st {};
            if (name == "f" || name == "g" || ::lstat(name.c_str(), &st) != 0) continue;
            ++temporaries;
            if ((st.st_mode & 07777) != mode || st.st_size != static_cast<off_t>(kNew.size())) return false;
        }
        return temporaries == 1;
    };
}

// /tmp as many share it, and in it "mid" a link of the given user's to the folder "sub", which
// only root may enter and which holds "f".
std::function<void(const std::string&)> MiddleLinkInAStickyFolder(uid_t linkOwner, uid_t folderOwner) {
    return [=](const std::string& dir) {
        fs::create_directory(dir + "sub");
        ::chmod((dir + "sub").c_str(), 0700);
        fs::rename(dir + "f", dir + "sub/f");
        fs::create_symlink("sub", dir + "mid");
        ASSERT_EQ(::lchown((dir + "mid").c_str(), linkOwner, linkOwner), 0);
        (void)::chown(dir.c_str(), folderOwner, folderOwner);
        ::chmod(dir.c_str(), 01777);
    };
}

// "f" belongs to the given user and all may write it, in a sticky folder of the other user given.
std::function<void(const std::string&)> FileInAStickyFolder(uid_t fileOwner, uid_t folderOwner) {
    return [=](const std::string& dir) {
        ASSERT_EQ(::chown((dir + "f").c_str(), fileOwner, fileOwner), 0);
        ::chmod((dir + "f").c_str(), 0666);
        (void)::chown(dir.c_str(), folderOwner, folderOwner);
        ::chmod(dir.c_str(), 01777);
    };
}

// A file capability that lets a program open raw sockets, in the kernel's own form.
std::string RawSocketCapability() {
    const uint32_t data[5] = {0x02000000 | 1, 1u << CAP_NET_RAW, 0, 0, 0};   // revision 2, effective
    return std::string(reinterpret_cast<const char*>(data), sizeof data);
}

const char kCapabilityName[] = "security.capability";

const char kAttribute[] = "user.zv.origin";

void WithAttribute(const std::string& dir) {
    ASSERT_EQ(::setxattr((dir + "f").c_str(), kAttribute, "scanner", 7, 0), 0);
}

void AttributeKept(const std::string& dir) {
    char value[16] = {};
    EXPECT_EQ(::getxattr((dir + "f").c_str(), kAttribute, value, sizeof value), 7);
    EXPECT_STREQ(value, "scanner");
}

// An ACL that lets user 12345 write the file too, in the kernel's own form.
std::string AclForAnotherUser() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2, none = 0xFFFFFFFF;
    const Entry entries[] = {{0x01, 6, none}, {0x02, 6, 12345}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

const char kAclName[] = "system.posix_acl_access";

std::string WithoutAcls(const std::string& dir) {
    const std::string probe = dir + "probe";
    WriteWholeFile(probe, "");
    const std::string acl = AclForAnotherUser();
    const bool taken = ::setxattr(probe.c_str(), kAclName, acl.data(), acl.size(), 0) == 0;
    fs::remove(probe);
    return taken ? "" : "the temporary folder's file system keeps no ACLs";
}

void WithAcl(const std::string& dir) {
    const std::string acl = AclForAnotherUser();
    ASSERT_EQ(::setxattr((dir + "f").c_str(), kAclName, acl.data(), acl.size(), 0), 0);
}

// The folder's default ACL lets user 12345 and the group write what is made in it, as
// "setfacl -d -m u:12345:rw,g::rw,o::r" sets it.
void WithDefaultAcl(const std::string& dir) {
    fs::remove(dir + "f");
    const std::string acl = AclForAnotherUser();
    ASSERT_EQ(::setxattr(dir.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
}

// "f" has what a plain create in its folder gives ("touch"): the mode and the ACL the folder's
// default ACL and the umask make.
void AsAPlainCreateMakesIt(const std::string& dir) {
    const mode_t mask = ::umask(022);
    const int probe = ::open((dir + "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ::umask(mask);
    ASSERT_GE(probe, 0);
    ::close(probe);
    const auto aclOf = [](const std::string& path) {
        char acl[256];
        const ssize_t size = ::getxattr(path.c_str(), kAclName, acl, sizeof acl);
        return size > 0 ? std::string(acl, static_cast<size_t>(size)) : std::string();
    };
    struct stat made {}, plain {};
    ASSERT_EQ(::stat((dir + "f").c_str(), &made), 0);
    ASSERT_EQ(::stat((dir + "probe").c_str(), &plain), 0);
    EXPECT_EQ(made.st_mode & 07777, plain.st_mode & 07777);
    EXPECT_FALSE(aclOf(dir + "probe").empty());
    EXPECT_EQ(aclOf(dir + "f"), aclOf(dir + "probe"));
    fs::remove(dir + "probe");
}

void AclKept(const std::string& dir) {
    char acl[256];
    const ssize_t size = ::getxattr((dir + "f").c_str(), kAclName, acl, sizeof acl);
    ASSERT_GT(size, 0);
    EXPECT_EQ(std::string(acl, static_cast<size_t>(size)), AclForAnotherUser());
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
    // Another user's link is not followed, whatever the machine's own rule: the write would go
    // to a file of root's that the other user chose.
    CommitCase{.what = "AnotherUsersLinkInAStickyFolder", .needsRoot = true,
               .prepare = LinkInAStickyFolder(kNobody, 0), .written = false, .check = StillALinkToASecret},
    CommitCase{.what = "TheFolderOwnersLinkInAStickyFolder", .needsRoot = true,
               .prepare = LinkInAStickyFolder(kNobody, kNobody),
               .check = [](const std::string& dir) { EXPECT_TRUE(fs::is_symlink(dir + "f")); }},
    // Another user's link in a middle part of the path is not followed either: it would send the
    // write into a folder of root's.
    CommitCase{.what = "AnotherUsersLinkInAMiddleFolder", .needsRoot = true,
               .prepare = MiddleLinkInAStickyFolder(kNobody, 0), .path = "mid/f", .target = "sub/f",
               .written = false},
    CommitCase{.what = "TheFolderOwnersLinkInAMiddleFolder", .needsRoot = true,
               .prepare = MiddleLinkInAStickyFolder(kNobody, kNobody), .path = "mid/f", .target = "sub/f"},
    // What /proc shows of a process is for the kernel to follow.
    CommitCase{.what = "AMiddleLinkUnderProc", .needsRoot = false, .prepare = [](const std::string&) {},
               .path = "/proc/self/cwd/f"},
    // A file another user put where the output goes is neither written nor replaced: its owner
    // could read the bytes, or change them before they are used.
    CommitCase{.what = "AnotherUsersFilePlantedInAStickyFolder", .needsRoot = true,
               .prepare = FileInAStickyFolder(kNobody, 0), .written = false,
               .check = OwnedBy(kNobody, kNobody, 0666)},
    CommitCase{.what = "AnotherUsersFilePlantedIsNotAppendedTo", .needsRoot = true,
               .prepare = FileInAStickyFolder(kNobody, 0), .mode = OutputFile::Mode::kAppend, .written = false},
    CommitCase{.what = "ThisUsersOwnFileInAnotherUsersStickyFolder", .needsRoot = true,
               .prepare = FileInAStickyFolder(0, kNobody), .check = OwnedBy(0, 0, 0666)},
    CommitCase{.what = "AFileSystemThatDoesNotExchangeNames", .needsRoot = false,
               .prepare = [](const std::string&) {}, .become = WithoutRenameFlags},
    CommitCase{.what = "ANewNameOnAFileSystemThatDoesNotExchangeNames", .needsRoot = false,
               .prepare = [](const std::string& dir) { fs::remove(dir + "f"); }, .become = WithoutRenameFlags},
    CommitCase{.what = "ANewNameOnAFileSystemWithoutRenameFlagsOrLinks", .needsRoot = false,
               .prepare = [](const std::string& dir) { fs::remove(dir + "f"); },
               .become = [] { return WithoutRenameFlags() && FailSystemCall(SYS_linkat, EPERM); }},
    CommitCase{.what = "TheTemporaryFileIsPrivate", .needsRoot = false,
               .prepare = [](const std::string& dir) { ::chmod((dir + "f").c_str(), 0644); },
               .beforeCommit = TheTemporaryFileHasTheMode(0600), .check = WithMode(0644)},
    // A new name's temporary file shows no more than the new file will.
    CommitCase{.what = "ANewFileTakesTheUmask", .needsRoot = false,
               .prepare = [](const std::string& dir) { fs::remove(dir + "f"); }, .umask = 027,
               .beforeCommit = TheTemporaryFileHasTheMode(0640), .check = WithMode(0640)},
    CommitCase{.what = "ANewFileTakesTheFoldersDefaultAcl", .needsRoot = false, .prepare = WithDefaultAcl,
               .unsupported = WithoutAcls, .check = AsAPlainCreateMakesIt},
    CommitCase{.what = "ACapabilityIsNotKept", .needsRoot = true,
               .prepare = [](const std::string& dir) {
                   const std::string capability = RawSocketCapability();
                   ASSERT_EQ(::setxattr((dir + "f").c_str(), kCapabilityName, capability.data(), capability.size(), 0), 0);
               },
               .unsupported = [](const std::string& dir) {
                   const std::string probe = dir + "probe", capability = RawSocketCapability();
                   WriteWholeFile(probe, "");
                   const bool taken = ::setxattr(probe.c_str(), kCapabilityName, capability.data(), capability.size(), 0) == 0;
                   fs::remove(probe);
                   return taken ? std::string() : std::string("the temporary folder's file system keeps no capabilities");
               },
               .check = [](const std::string& dir) {
                   char value[64];
                   EXPECT_LT(::getxattr((dir + "f").c_str(), kCapabilityName, value, sizeof value), 0);
               }},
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
    CommitCase{.what = "AReadOnlyFolderMountedOverAWritableFile", .needsRoot = true,
               .prepare = [](const std::string&) {}, .become = FolderIsReadOnly,
               .unsupported = [](const std::string&) { return WithoutOwnMounts(); }, .inPlace = true},
    CommitCase{.what = "AFileThatIsAMountPoint", .needsRoot = true, .prepare = [](const std::string&) {},
               .become = FileIsAMountPoint, .unsupported = [](const std::string&) { return WithoutOwnMounts(); },
               .inPlace = true},
    CommitCase{.what = "AnAttributeIsKept", .needsRoot = false, .prepare = WithAttribute,
               .unsupported = WithoutUserAttributes, .check = AttributeKept},
    CommitCase{.what = "AnAclIsKept", .needsRoot = false, .prepare = WithAcl, .unsupported = WithoutAcls,
               .check = AclKept},
    CommitCase{.what = "AnImageThePmd32Holds", .needsRoot = false, .prepare = [](const std::string&) {},
               .lockedElsewhere = true, .written = false},
    CommitCase{.what = "AnImageThePmd32HoldsWithTwoNames", .needsRoot = false, .prepare = SecondName,
               .lockedElsewhere = true, .written = false, .check = SecondNameHolds(kOld)},
    CommitCase{.what = "AnImageThePmd32HoldsIsNotAppendedTo", .needsRoot = false,
               .prepare = [](const std::string&) {}, .mode = OutputFile::Mode::kAppend, .lockedElsewhere = true,
               .written = false},
    CommitCase{.what = "AFileSystemWithoutLocks", .needsRoot = false, .prepare = [](const std::string&) {},
               .become = WithoutLocks, .lockedElsewhere = true},
    CommitCase{.what = "AnAppend", .needsRoot = false, .prepare = [](const std::string&) {},
               .mode = OutputFile::Mode::kAppend, .inPlace = true},
    CommitCase{.what = "ACommitAfterAFailedWrite", .needsRoot = false, .prepare = [](const std::string&) {},
               .limitAtWrite = 100, .written = false},
    CommitCase{.what = "AnAppendThatFails", .needsRoot = false, .prepare = [](const std::string&) {},
               .mode = OutputFile::Mode::kAppend, .limitAtWrite = 100, .written = false},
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

// The name is given to something else between the open and the commit: the rename replaces only
// what the output was opened over (for a new name, nothing), so what took the name keeps it and
// the write fails. The old file moved away keeps its bytes, and a name left free takes the new
// ones, on every road.
struct SwapCase {
    const char* what;
    bool exists;                              // "f" holds kOld when the output is opened
    std::function<bool()> swap;               // run in the folder before the commit
    std::map<std::string, std::string> after; // every name in the folder and what it holds then
    std::function<bool()> become = [] { return true; };   // run in the child first
    int status = 1;                           // 0: committed, 1: the commit failed
    bool secondName = false;                  // "f" has a second name, "g", so it is written in place
};

inline void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class NameGivenAway : public ::testing::TestWithParam<SwapCase> {};

TEST_P(NameGivenAway, BeforeTheCommitKeepsWhatTookTheName) {
    const SwapCase& c = GetParam();
    TempDir dir;
    if (c.exists) WriteWholeFile(dir / "f", kOld);
    if (c.secondName) SecondName(dir.Path());
    const ChildResult child = RunInChild([&] {
        if (::chdir(dir.Path().c_str()) != 0 || !c.become()) return 3;
        OutputFile out("f", OutputFile::Mode::kReplace);
        if (!out.IsOpen() || !out.Write(kNew.data(), kNew.size())) return 2;
        if (!c.swap()) return 4;
        return out.Commit() ? 0 : 1;
    });
    EXPECT_EQ(child.status, c.status);
    std::map<std::string, std::string> after;
    for (const std::string& name : NamesIn(dir.Path())) after[name] = ReadWholeFile(dir / name);
    EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, NameGivenAway, ::testing::Values(
    // Followed, the link would send the write to a file of another's choice.
    SwapCase{"ALinkAtANewName", false,
             [] { return ::symlink("victim", "f") == 0 && ::close(::creat("victim", 0600)) == 0; },
             {{"f", ""}, {"victim", ""}}},
    SwapCase{"AFileAtANewName", false, [] { WriteWholeFile("f", "theirs"); return true; }, {{"f", "theirs"}}},
    // Where a second name is what takes a new name (NFS), it refuses a taken one as the rename does.
    SwapCase{"AFileAtANewNameWithoutRenameFlags", false, [] { WriteWholeFile("f", "theirs"); return true; },
             {{"f", "theirs"}}, WithoutRenameFlags},
    SwapCase{"AnotherFileInPlaceOfTheOld", true,
             [] { return ::rename("f", "moved") == 0 && (WriteWholeFile("f", "theirs"), true); },
             {{"f", "theirs"}, {"moved", kOld}}},
    SwapCase{"AnotherFileInPlaceOfTheOldWithASecondName", true,
             [] { return ::rename("f", "moved") == 0 && (WriteWholeFile("f", "theirs"), true); },
             {{"f", "theirs"}, {"g", kOld}, {"moved", kOld}}, [] { return true; }, 1, true},
    SwapCase{"TheOldMovedAway", true, [] { return ::rename("f", "moved") == 0; }, {{"f", kNew}, {"moved", kOld}},
             [] { return true; }, 0},
    SwapCase{"TheOldMovedAwayByAnExchangeWithAFileThenRemoved", true,
             [] {
                 WriteWholeFile("moved", "");
                 return ::renameat2(AT_FDCWD, "f", AT_FDCWD, "moved", RENAME_EXCHANGE) == 0 && ::unlink("f") == 0;
             },
             {{"f", kNew}, {"moved", kOld}}, [] { return true; }, 0},
    SwapCase{"TheOldMovedAwayWithoutRenameFlags", true, [] { return ::rename("f", "moved") == 0; },
             {{"f", kNew}, {"moved", kOld}}, WithoutRenameFlags, 0},
    SwapCase{"TheOldMovedAwayWithoutRenameFlagsOrLinks", true, [] { return ::rename("f", "moved") == 0; },
             {{"f", kNew}, {"moved", kOld}}, [] { return WithoutRenameFlags() && FailSystemCall(SYS_linkat, EPERM); }, 0},
    SwapCase{"TheOldWithASecondNameMovedAway", true, [] { return ::rename("f", "moved") == 0; },
             {{"f", kNew}, {"g", kOld}, {"moved", kOld}}, [] { return true; }, 0, true}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.what); });


// An output that may take the place of nothing but a new name or an empty file (a new disk image
// made, or an empty file filled, while another program may be making the same one): what another
// gave the name, or added to the empty file, before the end is never replaced, and the output
// fails with EEXIST.
struct ReplacesCase {
    const char* what;
    OutputOptions::Replaces replaces;
    const char* before;                     // what "f" holds at the open; null: nothing
    std::function<void()> meanwhile;        // run in the folder before the commit
    bool secondName = false;                // "f" has a second name, "g", so it is written in place
    int error;                              // errno of the failure; 0: committed
    std::string after;                      // what "f" holds at the end
};

inline void PrintTo(const ReplacesCase& c, std::ostream* os) { *os << c.what; }

class ReplacingOnly : public ::testing::TestWithParam<ReplacesCase> {};

TEST_P(ReplacingOnly, NewNamesOrEmptyFiles) {
    const ReplacesCase& c = GetParam();
    TempDir dir;
    if (c.before != nullptr) WriteWholeFile(dir / "f", c.before);
    if (c.secondName) SecondName(dir.Path());
    const ChildResult child = RunInChild([&] {
        if (::chdir(dir.Path().c_str()) != 0) return 100;
        OutputFile out("f", OutputFile::Mode::kReplace, {.replaces = c.replaces});
        if (!out.IsOpen()) return errno;
        if (!out.Write(kNew.data(), kNew.size())) return 101;
        c.meanwhile();
        return out.Commit() ? 0 : errno;
    });
    EXPECT_EQ(child.status, c.error) << strerror(child.status);
    EXPECT_EQ(ReadWholeFile(dir / "f"), c.after);
    auto names = std::set<std::string>{"f"};
    if (c.secondName) names.insert("g");
    EXPECT_EQ(NamesIn(dir.Path()), names) << "a temporary file was left behind";
}

// Another writer that takes no lock adds to the empty file.
void AddsToF() {
    const int fd = ::open("f", O_WRONLY | O_APPEND | O_CLOEXEC);
    (void)!::write(fd, "theirs", 6);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplacingOnly, ::testing::Values(
    ReplacesCase{"NothingMakesANewName", OutputOptions::Replaces::kNothing, nullptr, [] {}, false, 0, kNew},
    ReplacesCase{"NothingRefusesAnEmptyFile", OutputOptions::Replaces::kNothing, "", [] {}, false, EEXIST, ""},
    ReplacesCase{"NothingKeepsAFileMadeMeanwhile", OutputOptions::Replaces::kNothing, nullptr,
                 [] { WriteWholeFile("f", "theirs"); }, false, EEXIST, "theirs"},
    ReplacesCase{"EmptyFillsAnEmptyFile", OutputOptions::Replaces::kEmptyFile, "", [] {}, false, 0, kNew},
    ReplacesCase{"EmptyRefusesAFileWithBytes", OutputOptions::Replaces::kEmptyFile, "theirs", [] {}, false, EEXIST,
                 "theirs"},
    ReplacesCase{"EmptyKeepsAFileFilledMeanwhile", OutputOptions::Replaces::kEmptyFile, "",
                 [] { (void)!::rename("f", "gone"), WriteWholeFile("f", "theirs"), ::unlink("gone"); }, false,
                 EEXIST, "theirs"},
    ReplacesCase{"EmptyKeepsWhatAWriterWithoutTheLockAdded", OutputOptions::Replaces::kEmptyFile, "", AddsToF,
                 false, EEXIST, "theirs"},
    ReplacesCase{"EmptyInPlaceKeepsWhatAWriterWithoutTheLockAdded", OutputOptions::Replaces::kEmptyFile, "", AddsToF,
                 true, EEXIST, "theirs"}),
    [](const ::testing::TestParamInfo<ReplacesCase>& info) { return std::string(info.param.what); });

// A name the program made itself (a log beside a text, a numbered snapshot, a name from a disk
// image's directory): what stands there is only ever renamed over. Followed, a link would take
// the bytes to a file of another's choice; written in place, a second name would be.
struct DerivedCase {
    const char* what;
    std::function<void()> prepare;   // run in the folder; "f" is the name written
    OutputFile::Mode mode;
    bool written;
    std::map<std::string, std::string> after;   // every name in the folder and what it holds then
};

inline void PrintTo(const DerivedCase& c, std::ostream* os) { *os << c.what; }

class DerivedName : public ::testing::TestWithParam<DerivedCase> {};

// What each name of a folder holds: a regular file's bytes, a link's target after "->", "|" for a
// named pipe (never opened).
std::map<std::string, std::string> Contents(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : NamesIn(dir)) {
        const fs::path path = dir + name;
        const fs::file_status status = fs::symlink_status(path);
        contents[name] = fs::is_symlink(status)  ? "->" + fs::read_symlink(path).string()
                         : fs::is_fifo(status)   ? "|"
                                                 : ReadWholeFile(path);
    }
    return contents;
}

TEST_P(DerivedName, IsOnlyRenamedOver) {
    const DerivedCase& c = GetParam();
    TempDir dir;
    const ChildResult child = RunInChild([&] {
        if (::chdir(dir.Path().c_str()) != 0) return 3;
        c.prepare();
        OutputFile out("f", c.mode, {.derivedName = true});
        if (!out.IsOpen()) return 1;
        const bool wrote = c.mode == OutputFile::Mode::kAppend ? out.Append(kNew.data(), kNew.size())
                                                                : out.Write(kNew.data(), kNew.size());
        return wrote && out.Commit() ? 0 : 2;
    });
    EXPECT_EQ(child.status, c.written ? 0 : 1);
    EXPECT_EQ(Contents(dir.Path()), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, DerivedName, ::testing::Values(
    DerivedCase{"ANewName", [] {}, OutputFile::Mode::kReplace, true, {{"f", kNew}}},
    DerivedCase{"ThisUsersOwnFile", [] { WriteWholeFile("f", kOld); }, OutputFile::Mode::kReplace, true,
                {{"f", kNew}}},
    DerivedCase{"AnAppend", [] { WriteWholeFile("f", kOld); }, OutputFile::Mode::kAppend, true,
                {{"f", kOld + kNew}}},
    DerivedCase{"AnAppendThatMakesItsFile", [] {}, OutputFile::Mode::kAppend, true, {{"f", kNew}}},
    // Even a link of this user's own in a folder of this user's: the program never chose it.
    DerivedCase{"ALink", [] { WriteWholeFile("victim", kOld), (void)!::symlink("victim", "f"); },
                OutputFile::Mode::kReplace, false, {{"f", "->victim"}, {"victim", kOld}}},
    DerivedCase{"ALinkAppendedTo", [] { WriteWholeFile("victim", kOld), (void)!::symlink("victim", "f"); },
                OutputFile::Mode::kAppend, false, {{"f", "->victim"}, {"victim", kOld}}},
    DerivedCase{"ALinkToAMissingFile", [] { (void)!::symlink("victim", "f"); }, OutputFile::Mode::kReplace, false,
                {{"f", "->victim"}}},
    DerivedCase{"AHardLinkToAnotherFile", [] { WriteWholeFile("victim", kOld), (void)!::link("victim", "f"); },
                OutputFile::Mode::kReplace, false, {{"f", kOld}, {"victim", kOld}}},
    DerivedCase{"ANamedPipe", [] { (void)!::mkfifo("f", 0600); }, OutputFile::Mode::kReplace, false, {{"f", "|"}}}),
    [](const ::testing::TestParamInfo<DerivedCase>& info) { return std::string(info.param.what); });

// A named pipe at the look, and before the open a regular file in its place that another program
// holds: it is neither written over where it stands nor cut.
TEST(OutputFile, APipeSwappedForAHeldFileBeforeTheOpenIsNotWritten) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    const std::string f = dir / "f";
    ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
    // Read only once the child has gone: no thread of the test runs while it forks.
    const int reader = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int holder = -1;
    const ChildResult child = RunTraced(
        [&] {
            if (::chdir(dir.Path().c_str()) != 0) return 3;
            OutputFile out("f", OutputFile::Mode::kReplace);
            return out.IsOpen() && out.Write(kNew.data(), kNew.size()) && out.Commit() ? 0 : 1;
        },
        [&](const TracedCall& call) {
            if (!call.entering || call.number != SYS_openat || call.Text(1) != "f" ||
                (call.args[2] & O_ACCMODE) != O_WRONLY)
                return true;
            ::unlink(f.c_str());
            WriteWholeFile(f, kOld);
            holder = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
            return ::flock(holder, LOCK_EX | LOCK_NB) != 0;   // carries on untraced once it holds it
        });
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(child.status, 1);
    EXPECT_GE(holder, 0) << "the open was never seen";
    EXPECT_EQ(ReadWholeFile(f), kOld);
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe's reader got bytes";
    ::close(reader);
}

// A console tool stopped by a signal that would end it (Ctrl+C, SIGTERM, SIGHUP, SIGPIPE, Ctrl+\,
// ...) while it writes: its temporary file goes, an append is cut back to what the file held (and
// a file it made goes), and it ends by the signal.
struct StopCase {
    const char* what;
    bool exists;   // "f" holds kOld before
    OutputFile::Mode mode;
    int signal;
};

inline void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StoppedWhileWriting : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedWhileWriting, LeavesTheFileAsItWas) {
    const StopCase& c = GetParam();
    TempDir dir;
    if (c.exists) WriteWholeFile(dir / "f", kOld);
    const auto names = NamesIn(dir.Path());
    const ChildResult child = RunInChild([&] {
        TakeSignalByDefault(c.signal);
        UndoOutputsOnStop();
        if (::chdir(dir.Path().c_str()) != 0) return 3;
        OutputFile out("f", c.mode);
        if (!out.IsOpen() || !out.Write(kNew.data(), kNew.size())) return 2;
        ::raise(c.signal);
        return 1;
    });
    EXPECT_EQ(child.signal, c.signal);
    EXPECT_EQ(NamesIn(dir.Path()), names);
    if (c.exists) EXPECT_EQ(ReadWholeFile(dir / "f"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedWhileWriting, ::testing::Values(
    StopCase{"AReplacement", true, OutputFile::Mode::kReplace, SIGTERM},
    StopCase{"ANewFile", false, OutputFile::Mode::kReplace, SIGINT},
    StopCase{"AnAppend", true, OutputFile::Mode::kAppend, SIGHUP},
    StopCase{"AnAppendThatMadeItsFile", false, OutputFile::Mode::kAppend, SIGTERM},
    // A reader of the tool's output that has gone (... | head), and Ctrl+\.
    StopCase{"AReplacementWhoseReaderWentAway", true, OutputFile::Mode::kReplace, SIGPIPE},
    StopCase{"AnAppendStoppedByQuit", true, OutputFile::Mode::kAppend, SIGQUIT},
    StopCase{"ANewFileStoppedByATimer", false, OutputFile::Mode::kReplace, SIGALRM},
    StopCase{"AnAppendStoppedByARealTimeSignal", true, OutputFile::Mode::kAppend, SIGRTMIN + 1}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

// Runs write in a traced child working in folder, as a console tool that undoes its outputs on a
// stop, and sends it SIGTERM at the first system call isTheCall picks; stopped tells whether that
// call came.
ChildResult StopAtCall(const std::string& folder, const std::function<int()>& write,
                       const std::function<bool(const TracedCall&)>& isTheCall, bool& stopped) {
    return RunTraced(
        [&] {
            TakeSignalByDefault(SIGTERM);
            UndoOutputsOnStop();
            if (::chdir(folder.c_str()) != 0) return 3;
            return write();
        },
        [&](const TracedCall& call) {
            if (!isTheCall(call)) return true;
            stopped = ::kill(call.pid, SIGTERM) == 0;
            return false;
        });
}

// Stopped in the middle of an in-place copy (the file has a second name), the tool ends only once
// the file holds all of the new bytes and no more: never part new, part old.
TEST(OutputFile, AStopWaitsUntilAnInPlaceCopyIsDone) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    WriteWholeFile(dir / "f", std::string(100000, 'o'));
    SecondName(dir.Path());
    bool stopped = false;
    const ChildResult child = StopAtCall(
        dir.Path(),
        [] {
            OutputFile out("f", OutputFile::Mode::kReplace);
            return out.IsOpen() && out.Write(kNew.data(), kNew.size()) && out.Commit() ? 0 : 1;
        },
        [](const TracedCall& call) {
            return call.entering && call.number == SYS_pwrite64 && call.FileOf(0).ends_with("/f");
        },
        stopped);
    EXPECT_TRUE(stopped) << "the copy was never seen";
    EXPECT_EQ(child.signal, SIGTERM);
    EXPECT_EQ(ReadWholeFile(dir / "f"), kNew);
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"f", "g"}));
}

// Stopped just as the file it writes into is made, before anything is written: the stop waits
// until the file is one the stop removes, so none is left.
struct MadeCase {
    const char* what;
    OutputFile::Mode mode;
    const char* made;   // the start of the name made
};

inline void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.what; }

class StoppedAsItsFileIsMade : public ::testing::TestWithParam<MadeCase> {};

TEST_P(StoppedAsItsFileIsMade, LeavesNothing) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    const MadeCase& c = GetParam();
    TempDir dir;
    bool stopped = false;
    const ChildResult child = StopAtCall(
        dir.Path(), [&] { return OutputFile("f", c.mode).IsOpen() ? 0 : 1; },
        [&](const TracedCall& call) {
            return !call.entering && call.number == SYS_openat && call.result >= 0 && (call.args[2] & O_CREAT) &&
                   call.Text(1).starts_with(c.made);
        },
        stopped);
    EXPECT_TRUE(stopped) << "the file was never made";
    EXPECT_EQ(child.signal, SIGTERM);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedAsItsFileIsMade, ::testing::Values(
    MadeCase{"ATemporaryFile", OutputFile::Mode::kReplace, "f.tmp"},
    MadeCase{"AnAppendsNewFile", OutputFile::Mode::kAppend, "f"}),
    [](const ::testing::TestParamInfo<MadeCase>& info) { return std::string(info.param.what); });

// The file an output made (its temporary file, or an append's new file) renamed away, and its
// name made again by another, before the output is dropped or the tool stopped: only the file
// made is ever removed by that name, so the other stays.
struct RemadeCase {
    const char* what;
    OutputFile::Mode mode;
    bool stopped;   // by SIGTERM, else dropped
};

inline void PrintTo(const RemadeCase& c, std::ostream* os) { *os << c.what; }

class NameMadeAgain : public ::testing::TestWithParam<RemadeCase> {};

TEST_P(NameMadeAgain, IsNotRemovedByTheOutput) {
    const RemadeCase& c = GetParam();
    TempDir dir;
    const ChildResult child = RunInChild([&] {
        TakeSignalByDefault(SIGTERM);
        UndoOutputsOnStop();
        if (::chdir(dir.Path().c_str()) != 0) return 3;
        OutputFile out("f", c.mode);
        if (!out.IsOpen() || !out.Write(kNew.data(), kNew.size())) return 2;
        const std::string made = *NamesIn(".").begin();
        if (::rename(made.c_str(), "moved") != 0) return 4;
        WriteWholeFile(made, "theirs");
        if (c.stopped) ::raise(SIGTERM);
        out.DropAppended();
        return 0;
    });
    EXPECT_EQ(child.signal, c.stopped ? SIGTERM : 0);
    auto contents = Contents(dir.Path());
    ASSERT_EQ(contents.erase("moved"), 1u);
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents.begin()->second, "theirs");
}

INSTANTIATE_TEST_SUITE_P(Table, NameMadeAgain, ::testing::Values(
    RemadeCase{"ATemporaryFileOnAStop", OutputFile::Mode::kReplace, true},
    RemadeCase{"ATemporaryFileDropped", OutputFile::Mode::kReplace, false},
    RemadeCase{"AnAppendsNewFileOnAStop", OutputFile::Mode::kAppend, true}),
    [](const ::testing::TestParamInfo<RemadeCase>& info) { return std::string(info.param.what); });

// Another writer renames a file of its own over the name between this writer's open and its
// lock (its commit came between): a lock on the file taken away guards nothing, and bytes written
// into it would have no name. The writer looks at the name again and goes on with what stands
// there now, as the rule allows; after three such looks it gives up as on a held file.
struct LockRaceCase {
    const char* what;
    const char* before;   // what "f" holds at the open
    // Opens "f" in the child's folder and writes kMine: 0, or errno.
    std::function<int()> write;
    // Run in the folder while the writer stands at its lock of "f"; "kept", a second name of the
    // old "f", shows what becomes of the file taken away.
    std::function<void()> swap;
    bool everyTime;   // at each of its locks of "f", not only the first
    int error;        // 0: written
    std::string after;   // what "f" holds at the end
    // What "kept" holds at the end, where the file stays at the name (none: before).
    const char* keptAfter = nullptr;
};

inline void PrintTo(const LockRaceCase& c, std::ostream* os) { *os << c.what; }

const std::string kMine = "mine";

int Replacing(const OutputOptions& options) {
    OutputFile out("f", OutputFile::Mode::kReplace, options);
    return out.IsOpen() && out.Write(kMine.data(), kMine.size()) && out.Commit() ? 0 : errno;
}

int Appending() {
    OutputFile out("f", OutputFile::Mode::kAppend);
    return out.IsOpen() && out.Append(kMine.data(), kMine.size()) && out.Commit() ? 0 : errno;
}

int Updating(UpdateOpen how) {
    const int fd = OpenForUpdate("f", how);
    if (fd < 0) return errno;
    const bool written = ::lseek(fd, 0, SEEK_END) >= 0 && ::write(fd, kMine.data(), kMine.size()) == 4;
    ::close(fd);
    return written ? 0 : EIO;
}

void TheirsRenamedOver() {
    WriteWholeFile("new", "theirs");
    (void)::rename("new", "f");
}

// Appends kMine and then drops it, as a tool does whose later step failed.
int AppendingThenDropping() {
    OutputFile out("f", OutputFile::Mode::kAppend);
    if (!out.IsOpen() || !out.Append(kMine.data(), kMine.size())) return errno;
    out.DropAppended();
    return 0;
}

void TheirsAppended() {
    OutputFile out("f", OutputFile::Mode::kAppend);
    (void)(out.IsOpen() && out.Append("theirs", 6) && out.Commit());
}

class NameTakenBeforeTheLock : public ::testing::TestWithParam<LockRaceCase> {};

TEST_P(NameTakenBeforeTheLock, IsLookedAtAgain) {
    const LockRaceCase& c = GetParam();
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    if (c.before != nullptr) {
        WriteWholeFile(dir / "f", c.before);
        ASSERT_EQ(::link((dir / "f").c_str(), (dir / "kept").c_str()), 0);
    }
    int swaps = 0;
    const ChildResult child = RunTraced(
        [&] { return ::chdir(dir.Path().c_str()) == 0 ? c.write() : 100; },
        [&](const TracedCall& call) {
            if (call.entering && call.number == SYS_flock && call.FileOf(0) == dir / "f") {
                const std::string here = fs::current_path();
                fs::current_path(dir.Path());
                c.swap();
                fs::current_path(here);
                ++swaps;
                return c.everyTime;
            }
            return true;
        });
    EXPECT_GE(swaps, 1) << "the writer never took its lock";
    EXPECT_EQ(child.status, c.error) << strerror(child.status);
    if (c.before != nullptr) {
        EXPECT_EQ(ReadWholeFile(dir / "kept"), c.keptAfter ? c.keptAfter : c.before) << "the file taken away is changed";
    }
    EXPECT_EQ(fs::is_symlink(dir / "f") ? "(a link)" : ReadWholeFile(dir / "f"), c.after);
    auto names = NamesIn(dir.Path());
    names.erase("victim");
    names.erase("kept");
    EXPECT_EQ(names, (std::set<std::string>{"f"})) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, NameTakenBeforeTheLock, ::testing::Values(
    LockRaceCase{"AnAppend", "old", Appending, TheirsRenamedOver, false, 0, "theirs" + kMine},
    LockRaceCase{"AnUpdate", "old", [] { return Updating(UpdateOpen::kExisting); }, TheirsRenamedOver, false, 0,
                 "theirs" + kMine},
    // Only the file at the name is cut.
    LockRaceCase{"ACutUpdate", "old", [] { return Updating(UpdateOpen::kCreateOrCut); }, TheirsRenamedOver, false, 0,
                 kMine},
    LockRaceCase{"AReplacement", "old", [] { return Replacing({}); }, TheirsRenamedOver, false, 0, kMine},
    LockRaceCase{"AnEmptyFileFilledMeanwhile", "", [] { return Replacing({.replaces = OutputOptions::Replaces::kEmptyFile}); },
                 TheirsRenamedOver, false, EEXIST, "theirs"},
    LockRaceCase{"TakenAtEveryLook", "old", Appending, TheirsRenamedOver, true, EWOULDBLOCK, "theirs"},
    // Another append comes before the lock: a dropped append cuts back to what the file held once
    // locked, and a file it made that another has written to is not its own to remove.
    LockRaceCase{"AnotherAppendBeforeTheLock", "old", AppendingThenDropping, TheirsAppended, false, 0, "oldtheirs",
                 "oldtheirs"},
    LockRaceCase{"AnotherAppendToTheFileMadeWithoutRenameFlagsOrLinks", nullptr,
                 [] {
                     return WithoutRenameFlags() && FailSystemCall(SYS_linkat, EPERM) ? AppendingThenDropping() : 100;
                 },
                 TheirsAppended, false, 0, "theirs"},
    // Looked at again, the name is not walked: a link there now is refused, not followed.
    LockRaceCase{"ALinkRenamedOver", "old", Appending,
                 [] {
                     WriteWholeFile("victim", "secret");
                     (void)::symlink("victim", "new");
                     (void)::rename("new", "f");
                 },
                 false, ELOOP, "(a link)"}),
    [](const ::testing::TestParamInfo<LockRaceCase>& info) { return std::string(info.param.what); });

// An append whose commit fails (the disk reports an error as it syncs) is taken back: the file
// holds what it held before, and a file the append made is gone.
struct FailedAppendCase {
    const char* what;
    const char* before;   // what "f" holds; null: nothing
};

inline void PrintTo(const FailedAppendCase& c, std::ostream* os) { *os << c.what; }

class AnAppendWhoseSyncFails : public ::testing::TestWithParam<FailedAppendCase> {};

TEST_P(AnAppendWhoseSyncFails, LeavesTheFileAsItWas) {
    const FailedAppendCase& c = GetParam();
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    if (c.before != nullptr) WriteWholeFile(dir / "f", c.before);
    int failed = 0;
    const ChildResult child = RunTraced([&] { return ::chdir(dir.Path().c_str()) == 0 ? Appending() : 100; },
                                        [&](const TracedCall& call) {
                                            if (!call.entering && call.number == SYS_fsync && failed++ == 0)
                                                call.SetResult(-EIO);
                                            return true;
                                        });
    EXPECT_EQ(failed, 1) << "the append never synced its file";
    EXPECT_EQ(child.status, EIO) << strerror(child.status);
    EXPECT_EQ(NamesIn(dir.Path()), c.before ? std::set<std::string>{"f"} : std::set<std::string>{});
    if (c.before != nullptr) {
        EXPECT_EQ(ReadWholeFile(dir / "f"), c.before);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AnAppendWhoseSyncFails, ::testing::Values(
    FailedAppendCase{"ToAFile", "old"},
    FailedAppendCase{"ToAMissingName", nullptr}),
    [](const ::testing::TestParamInfo<FailedAppendCase>& info) { return std::string(info.param.what); });

// A writer that goes on with its file is handed what now stands at the name, still locked, so
// that no other writer comes between its commit and its next step.
struct HandOverCase {
    const char* what;
    std::function<void(const std::string& dir)> prepare;
};

inline void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.what; }

class CommitHandsOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(CommitHandsOver, TheFileAtTheNameStillLocked) {
    TempDir dir;
    GetParam().prepare(dir.Path());
    const std::string f = dir / "f";
    OutputFile out(f, OutputFile::Mode::kReplace);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.Write(kNew.data(), kNew.size()));
    int kept = -1;
    ASSERT_TRUE(out.Commit(&kept));
    ASSERT_GE(kept, 0);
    struct stat named {}, held {};
    ASSERT_EQ(::stat(f.c_str(), &named), 0);
    ASSERT_EQ(::fstat(kept, &held), 0);
    EXPECT_TRUE(named.st_dev == held.st_dev && named.st_ino == held.st_ino);
    EXPECT_EQ(OpenForUpdate(f, UpdateOpen::kExisting), -1);
    EXPECT_EQ(errno, EWOULDBLOCK) << "another writer takes it";
    char first = 0;
    EXPECT_EQ(::pread(kept, &first, 1, 0), 1);
    EXPECT_EQ(first, 'n');
    EXPECT_EQ(::pwrite(kept, "m", 1, 0), 1);
    ::close(kept);
    EXPECT_EQ(ReadWholeFile(f), "m" + kNew.substr(1));
}

INSTANTIATE_TEST_SUITE_P(Table, CommitHandsOver, ::testing::Values(
    HandOverCase{"ANewName", [](const std::string&) {}},
    HandOverCase{"AFileRenamedOver", [](const std::string& dir) { WriteWholeFile(dir + "f", kOld); }},
    HandOverCase{"AFileWrittenInPlace", [](const std::string& dir) {
                     WriteWholeFile(dir + "f", kOld);
                     SecondName(dir);
                 }}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.what); });

// A replacement that may stand only once its writer's next step has succeeded (the action
// recording's snapshot beside it): the file it replaced waits at a temporary name, both held under
// the lock, until the writer confirms (the old file goes) or puts back (the old file takes its
// name again and the new one goes; on a new name the new one only goes). A name another file took
// meanwhile keeps it, and the old file then stays at its temporary name. An output ended while it
// waits, or a console tool stopped then, puts back.
struct KeepAsideCase {
    const char* what;
    bool exists;   // "f" holds kOld before
    enum class End { kConfirm, kPutBack, kDropped, kStopped } end;
    bool nameTaken = false;   // another file is renamed over "f" while it waits
    bool back = true;         // what PutBack answers
    std::map<std::string, std::string> after;   // by name, a temporary one as "f.tmp"
    std::function<bool()> become = [] { return true; };
};

inline void PrintTo(const KeepAsideCase& c, std::ostream* os) { *os << c.what; }

class CommitKeepingAside : public ::testing::TestWithParam<KeepAsideCase> {};

TEST_P(CommitKeepingAside, LeavesTheOldFileUntilTheWriterSays) {
    const KeepAsideCase& c = GetParam();
    using End = KeepAsideCase::End;
    TempDir dir;
    if (c.exists) WriteWholeFile(dir / "f", kOld);
    const ino_t old = InodeOf(dir / "f");
    const ChildResult child = RunInChild([&] {
        TakeSignalByDefault(SIGTERM);
        UndoOutputsOnStop();
        if (::chdir(dir.Path().c_str()) != 0 || !c.become()) return 100;
        OutputFile out("f", OutputFile::Mode::kReplace);
        if (!out.IsOpen() || !out.Write(kNew.data(), kNew.size())) return 101;
        if (!out.CommitKeepingAside() || !out.KeepsAside()) return 102;
        // While it waits the name holds the new bytes, the old file lies beside it, and another
        // writer takes neither.
        if (ReadWholeFile("f") != kNew || NamesIn(".").size() != (c.exists ? 2u : 1u)) return 103;
        for (const std::string& name : NamesIn(".")) {
            const int other = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
            const bool held = other >= 0 && !TakeImageLock(other);
            if (other >= 0) ::close(other);
            if (!held) return 104;
        }
        if (c.nameTaken) {
            WriteWholeFile("g", "theirs");
            fs::rename("g", "f");
        }
        switch (c.end) {
        case End::kConfirm: out.ConfirmReplacement(); break;
        case End::kPutBack: if (out.PutBack() != c.back) return 105; break;
        case End::kDropped: break;
        case End::kStopped: ::raise(SIGTERM); return 106;
        }
        return out.KeepsAside() && c.end != End::kDropped ? 107 : 0;
    });
    if (c.end == End::kStopped) {
        EXPECT_EQ(child.signal, SIGTERM);
    } else {
        EXPECT_EQ(child.status, 0);
    }
    std::map<std::string, std::string> after;
    for (const std::string& name : NamesIn(dir.Path()))
        after[name.starts_with("f.tmp") ? "f.tmp" : name] = ReadWholeFile(dir / name);
    EXPECT_EQ(after, c.after);
    if (c.after.count("f") != 0 && c.after.at("f") == kOld) {
        EXPECT_EQ(InodeOf(dir / "f"), old) << "the old file itself";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommitKeepingAside, ::testing::Values(
    KeepAsideCase{.what = "Confirmed", .exists = true, .end = KeepAsideCase::End::kConfirm, .after = {{"f", kNew}}},
    KeepAsideCase{.what = "PutBack", .exists = true, .end = KeepAsideCase::End::kPutBack, .after = {{"f", kOld}}},
    KeepAsideCase{.what = "PutBackOverANameTakenMeanwhile", .exists = true, .end = KeepAsideCase::End::kPutBack,
                  .nameTaken = true, .back = false, .after = {{"f", "theirs"}, {"f.tmp", kOld}}},
    KeepAsideCase{.what = "ANewNamePutBack", .exists = false, .end = KeepAsideCase::End::kPutBack, .after = {}},
    KeepAsideCase{.what = "DroppedWhileItWaits", .exists = true, .end = KeepAsideCase::End::kDropped,
                  .after = {{"f", kOld}}},
    KeepAsideCase{.what = "StoppedWhileItWaits", .exists = true, .end = KeepAsideCase::End::kStopped,
                  .after = {{"f", kOld}}},
    // Without the exchange the old file gets a second name first, or, without links, is renamed aside.
    KeepAsideCase{.what = "ConfirmedWithoutRenameFlags", .exists = true, .end = KeepAsideCase::End::kConfirm,
                  .after = {{"f", kNew}}, .become = WithoutRenameFlags},
    KeepAsideCase{.what = "PutBackWithoutRenameFlags", .exists = true, .end = KeepAsideCase::End::kPutBack,
                  .after = {{"f", kOld}}, .become = WithoutRenameFlags},
    KeepAsideCase{.what = "PutBackOverANameTakenWithoutRenameFlags", .exists = true,
                  .end = KeepAsideCase::End::kPutBack, .nameTaken = true, .back = false,
                  .after = {{"f", "theirs"}, {"f.tmp", kOld}}, .become = WithoutRenameFlags},
    KeepAsideCase{.what = "PutBackWithoutRenameFlagsOrLinks", .exists = true, .end = KeepAsideCase::End::kPutBack,
                  .after = {{"f", kOld}},
                  .become = [] { return WithoutRenameFlags() && FailSystemCall(SYS_linkat, EPERM); }}),
    [](const ::testing::TestParamInfo<KeepAsideCase>& info) { return std::string(info.param.what); });

// A replacement's new file is locked before it takes the name: a writer that opens it there at
// once finds it held.
TEST(OutputFile, ATemporaryFileIsLockedBeforeItTakesTheName) {
    TempDir dir;
    OutputFile out(dir / "f", OutputFile::Mode::kReplace);
    ASSERT_TRUE(out.IsOpen());
    ASSERT_EQ(NamesIn(dir.Path()).size(), 1u);
    const int other = ::open((dir / *NamesIn(dir.Path()).begin()).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_FALSE(TakeImageLock(other));
    ::close(other);
}

// Another program without the lock renames a file over the name as the exchange comes: the
// exchange is undone, and the temporary file, which stood at the name for that moment, is
// removed before its lock is let go, so that a writer that opened it there finds it nameless.
TEST(OutputFile, AnExchangeUndoneRemovesItsFileWhileLocked) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    WriteWholeFile(dir / "f", kOld);
    int exchanges = 0;
    bool lockedAtRemoval = false, removed = false;
    const ChildResult child = RunTraced(
        [&] {
            if (::chdir(dir.Path().c_str()) != 0) return 100;
            OutputFile out("f", OutputFile::Mode::kReplace);
            return out.IsOpen() && out.Write(kNew.data(), kNew.size()) && out.Commit() ? 0 : errno;
        },
        [&](const TracedCall& call) {
            if (call.entering && call.number == SYS_renameat2 && (call.args[4] & RENAME_EXCHANGE) && ++exchanges == 1) {
                WriteWholeFile(dir / "new", "theirs");
                fs::rename(dir / "new", dir / "f");
            }
            if (call.entering && call.number == SYS_unlinkat && call.Text(1).starts_with("f.tmp")) {
                const int temporary = ::open((dir / call.Text(1)).c_str(), O_RDONLY | O_CLOEXEC);
                lockedAtRemoval = temporary >= 0 && !TakeImageLock(temporary);
                if (temporary >= 0) ::close(temporary);
                removed = true;
            }
            return true;
        });
    EXPECT_EQ(exchanges, 2) << "the exchange and its undoing";
    EXPECT_TRUE(removed);
    EXPECT_TRUE(lockedAtRemoval);
    EXPECT_EQ(child.status, ESTALE) << strerror(child.status);
    EXPECT_EQ(Contents(dir.Path()), (std::map<std::string, std::string>{{"f", "theirs"}}));
}

// On a file system without RENAME_NOREPLACE a new name is taken by a second name: a request that
// the server replayed after it made the link finds the name taken by the file itself, which is
// success.
TEST(OutputFile, ANewNameWhoseLinkWasReplayedIsTaken) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    bool replayed = false;
    const ChildResult child = RunTraced(
        [&] {
            if (::chdir(dir.Path().c_str()) != 0 || !WithoutRenameFlags()) return 100;
            OutputFile out("f", OutputFile::Mode::kReplace);
            return out.IsOpen() && out.Write(kNew.data(), kNew.size()) && out.Commit() ? 0 : errno;
        },
        [&](const TracedCall& call) {
            if (!call.entering && call.number == SYS_linkat && call.result == 0) {
                call.SetResult(-EEXIST);
                replayed = true;
            }
            return true;
        });
    EXPECT_TRUE(replayed);
    EXPECT_EQ(child.status, 0) << strerror(child.status);
    EXPECT_EQ(Contents(dir.Path()), (std::map<std::string, std::string>{{"f", kNew}}));
}

// Dromlet tells an image another program holds from one it cannot open for another reason.
TEST(OpenForUpdate, TellsAFileAnotherHoldsFromAMissingOne) {
    TempDir dir;
    WriteWholeFile(dir / "held", kOld);
    const int holder = ::open((dir / "held").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    errno = 0;
    EXPECT_EQ(OpenForUpdate(dir / "held", UpdateOpen::kExisting), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(OpenForUpdate(dir / "missing", UpdateOpen::kExisting), -1);
    EXPECT_EQ(errno, ENOENT);
    ::close(holder);
}

// A stop the tool was started to ignore (a background job's Ctrl+C, SIGPIPE under a shell that
// ignores it) stays ignored: the output goes on and is committed.
TEST(UndoOutputsOnStop, ASignalIgnoredAtStartStaysIgnored) {
    for (const int signal : {SIGINT, SIGPIPE}) {
        TempDir dir;
        const ChildResult child = RunInChild([&] {
            ::signal(signal, SIG_IGN);
            UndoOutputsOnStop();
            if (::chdir(dir.Path().c_str()) != 0) return 3;
            OutputFile out("f", OutputFile::Mode::kReplace);
            if (!out.IsOpen() || !out.Write(kNew.data(), kNew.size())) return 2;
            ::raise(signal);
            return out.Commit() ? 0 : 1;
        });
        EXPECT_EQ(child.status, 0) << strsignal(signal);
        EXPECT_EQ(ReadWholeFile(dir / "f"), kNew) << strsignal(signal);
    }
}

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
