// Every program of the suite, started as a user starts it, under a file-size limit (ulimit -f)
// with the signal at its default: a write past the limit fails as on a full disk, with the
// program's usual message, and leaves nothing behind; an append is cut back to what the file
// held; the desktop programs start and keep running. And a console tool stopped (SIGTERM) in the
// middle of its write: it leaves nothing behind either, and ends by the signal.

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr rlim_t kLimit = 4096;

// Bytes drawn from a few values only: a packer shrinks them, but not below the limit.
std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>("PMD85-2A"[(state >> 16) & 7]);
    }
    return bytes;
}

// Where the build lays a program: beside the others, or, for a test program, beside the tests.
std::string ProgramPath(const std::string& name) {
    if (name.starts_with("./")) return name;
    const fs::path bin = ZV_BIN_DIR;
    return fs::exists(bin / name) ? (bin / name).string() : (bin.parent_path() / "tests" / name).string();
}

struct ProgramRun {
    bool ended = false;    // by itself, within the time given
    int status = -1;       // its exit status when it ended normally
    int signal = 0;        // the signal that ended it
    std::string messages;  // what it wrote to its standard output and error
};

// Replaces the child with the program args[0] names, given args; 127 when it cannot start.
[[noreturn]] void Exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(ProgramPath(args[0]).c_str(), argv.data());
    ::_exit(127);
}

// Starts bin/<args[0]> with the other arguments, working in folder, its files limited to kLimit
// bytes once started and SIGXFSZ at its default, and waits up to the given time for its end. One
// still running then is killed; what it keeps in the temporary folder (a desktop program's
// single-instance socket) goes to folder's tmp, which the caller has made and which goes with the
// test.
ProgramRun RunLimited(const std::string& folder, const std::vector<std::string>& args, std::chrono::seconds patience,
                      const std::string& messagesFile) {
    const std::string temporary = folder + "tmp";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int messages = ::open(messagesFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (messages < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(messages, 1) < 0 || ::dup2(messages, 2) < 0)
            ::_exit(126);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        // Not private, so the single-instance socket goes below the temporary folder too.
        ::setenv("XDG_RUNTIME_DIR", temporary.c_str(), 1);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
        const rlimit files{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &files);
        Exec(args);
    }
    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!run.ended && std::chrono::steady_clock::now() < deadline) {
        run.ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!run.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.messages = ReadWholeFile(messagesFile);
    return run;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

struct LimitCase {
    const char* what;
    // Lays the inputs into the folder (ending with "/"), runs what the case needs unlimited, and
    // gives the arguments of the limited run.
    std::function<std::vector<std::string>(const std::string& folder)> prepare;
    // The file the run writes, which may hold bytes already (an append), or empty.
    std::string output;
    int status;   // -1: a desktop program, which keeps running
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class UnderAFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UnderAFileSizeLimit, AWriteFailsAsOnAFullDiskAndLeavesNothingBehind) {
    const LimitCase& c = GetParam();
    TempDir dir, messages;
    const std::vector<std::string> args = c.prepare(dir.Path());
    if (!fs::exists(ProgramPath(args[0])) && !fs::exists(dir / args[0])) GTEST_SKIP() << args[0] << " is not built";
    const bool hadOutput = !c.output.empty() && fs::exists(dir / c.output);
    const std::string old = hadOutput ? ReadWholeFile(dir / c.output) : "";
    fs::create_directory(dir / "tmp");
    const auto names = NamesIn(dir.Path());
    const bool desktop = c.status < 0;
    const ProgramRun run = RunLimited(dir.Path(), args, std::chrono::seconds(desktop ? 8 : 60), messages / "messages");
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.messages;
    if (desktop) {
        EXPECT_FALSE(run.ended) << "ended with " << run.status << "\n" << run.messages;
        return;
    }
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, c.status) << run.messages;
    EXPECT_FALSE(run.messages.empty()) << "the usual message";
    EXPECT_EQ(NamesIn(dir.Path()), names) << "left behind:\n" << run.messages;
    if (hadOutput) EXPECT_EQ(ReadWholeFile(dir / c.output), old) << "an append is cut back, a file kept as it was";
}

// A run that must succeed to lay an input: 0, or the test fails.
void Unlimited(const std::string& folder, const std::vector<std::string>& args) {
    const ChildResult child = RunInChild([&] {
        if (::chdir(folder.c_str()) != 0) return 126;
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        Exec(args);
    });
    ASSERT_EQ(child.status, 0) << args[0] << " " << args[1];
}

// A tape of a few blocks, made as a user makes one: most of what the limit allows, so that what
// is added to it crosses the limit.
void LayTape(const std::string& folder, const std::string& name) {
    WriteWholeFile(folder + "t.bin", Noise(2500));
    Unlimited(folder, {"pellam", "-o", name, "t.bin"});
    fs::remove(folder + "t.bin");
}

// The desktop programs start from a folder of their own beside their shipped files, so that
// they run apart from any other start of the build's programs.
std::vector<std::string> DesktopProgram(const std::string& folder, const std::string& program) {
    const fs::path bin = ZV_BIN_DIR;
    std::error_code error;
    fs::create_hard_link(bin / program, fs::path(folder) / program, error);
    if (error) fs::copy_file(bin / program, fs::path(folder) / program, error);
    if (fs::exists(bin / "Zoravex.xml")) fs::copy_file(bin / "Zoravex.xml", fs::path(folder) / "Zoravex.xml", error);
    if (fs::exists(bin / "Lang")) fs::copy(bin / "Lang", fs::path(folder) / "Lang", fs::copy_options::recursive, error);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return {"./" + program};
}

INSTANTIATE_TEST_SUITE_P(Programs, UnderAFileSizeLimit, ::testing::Values(
    LimitCase{"brusk",
              [](const std::string& folder) {
                  WriteWholeFile(folder + "t.bin", Noise(20000));
                  return std::vector<std::string>{"brusk", "-ptp", "-o", "t.ptp", "t.bin"};
              },
              "", 12},
    LimitCase{"brusk_append",
              [](const std::string& folder) {
                  LayTape(folder, "tape.ptp");
                  WriteWholeFile(folder + "t.bin", Noise(20000));
                  return std::vector<std::string>{"brusk", "-ptp", "-append", "-o", "tape.ptp", "t.bin"};
              },
              "tape.ptp", 12},
    LimitCase{"pellam",
              [](const std::string& folder) {
                  WriteWholeFile(folder + "x.bin", Noise(20000));
                  return std::vector<std::string>{"pellam", "-o", "x.ptp", "x.bin"};
              },
              "", 11},
    LimitCase{"pellam_append",
              [](const std::string& folder) {
                  LayTape(folder, "tape.ptp");
                  WriteWholeFile(folder + "x.bin", Noise(20000));
                  return std::vector<std::string>{"pellam", "-append", "-o", "tape.ptp", "x.bin"};
              },
              "tape.ptp", 11},
    LimitCase{"bruskscr",
              [](const std::string& folder) {
                  WriteWholeFile(folder + "p.scr", Noise(16384));
                  return std::vector<std::string>{"bruskscr", "-a", "0x9000", "-o", "p.pck", "p.scr"};
              },
              "", 12},
    LimitCase{"skellin",
              [](const std::string& folder) {
                  fs::copy_file(std::string(ZV_SOURCE_DIR) + "/disktools/skellin/corpus/skellin_fuzz/two-sides",
                                folder + "in.dsk");
                  return std::vector<std::string>{"skellin", "in.dsk", "out.raw"};
              },
              "", 7},
    LimitCase{"dromlet",
              [](const std::string& folder) {
                  WriteWholeFile(folder + "GAME.COM", Noise(20000));
                  Unlimited(folder, {"dromlet", "disk.p32", "/a", "GAME.COM"});
                  fs::create_directory(folder + "out");
                  return std::vector<std::string>{"dromlet", "disk.p32", "/x", "out/GAME.COM"};
              },
              "", 0},   // Dromlet tells of a file it cannot write and goes on
    LimitCase{"dromlet_new_image",
              [](const std::string&) { return std::vector<std::string>{"dromlet", "new.p32", "/f"}; }, "", 1},
    // An empty file the user made for the image stays theirs, and empty.
    LimitCase{"dromlet_empty_image",
              [](const std::string& folder) {
                  WriteWholeFile(folder + "new.p32", "");
                  return std::vector<std::string>{"dromlet", "new.p32", "/f"};
              },
              "new.p32", 1},
    LimitCase{"tarnwick_wav_play",
              [](const std::string& folder) {
                  LayTape(folder, "tape.ptp");
                  return std::vector<std::string>{"tarnwick-wav", "play", "tape.ptp", "tape.wav"};
              },
              "", 1},
    LimitCase{"tarnwick_wav_record",
              [](const std::string& folder) {
                  LayTape(folder, "tape.ptp");
                  Unlimited(folder, {"tarnwick-wav", "play", "tape.ptp", "line.wav"});
                  return std::vector<std::string>{"tarnwick-wav", "record", "line.wav", "tape.ptp"};
              },
              "tape.ptp", 1},
    LimitCase{"zoravex3", [](const std::string& folder) { return DesktopProgram(folder, "zoravex3"); }, "", -1},
    LimitCase{"tarnwick", [](const std::string& folder) { return DesktopProgram(folder, "tarnwick"); }, "", -1}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.what); });


struct StopCase {
    const char* what;
    std::function<std::vector<std::string>(const std::string& folder)> prepare;   // as LimitCase's
    std::string output;   // the file an append adds to, or empty
    // Whether a call of the tool's is the write to stop it at: the first of its output's.
    std::function<bool(const TracedCall&)> isTheWrite;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

// Starts the program args name, working in folder with its messages thrown away, and sends it
// SIGTERM at the first system call isTheCall picks; stopped tells whether that call came.
ChildResult StopProgramAt(const std::string& folder, const std::vector<std::string>& args,
                          const std::function<bool(const TracedCall&)>& isTheCall, bool& stopped) {
    return RunTraced(
        [&] {
            const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (::chdir(folder.c_str()) != 0 || ::dup2(quiet, 1) < 0 || ::dup2(quiet, 2) < 0) return 126;
            TakeSignalByDefault(SIGTERM);
            Exec(args);
        },
        [&](const TracedCall& call) {
            if (!isTheCall(call)) return true;
            stopped = ::kill(call.pid, SIGTERM) == 0;
            return false;
        });
}

class StoppedMidWrite : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedMidWrite, LeavesNothingBehindAndEndsByTheSignal) {
    const StopCase& c = GetParam();
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    TempDir dir;
    const std::vector<std::string> args = c.prepare(dir.Path());
    if (!fs::exists(ProgramPath(args[0]))) GTEST_SKIP() << args[0] << " is not built";
    const std::string old = c.output.empty() ? "" : ReadWholeFile(dir / c.output);
    const auto names = NamesIn(dir.Path());
    bool stopped = false;
    const ChildResult run = StopProgramAt(dir.Path(), args, c.isTheWrite, stopped);
    EXPECT_TRUE(stopped) << "the write was never seen";
    EXPECT_EQ(run.signal, SIGTERM) << "status " << run.status;
    EXPECT_EQ(NamesIn(dir.Path()), names);
    if (!c.output.empty()) EXPECT_TRUE(ReadWholeFile(dir / c.output) == old) << "an append is cut back";
}

// Dromlet's first write of the image it makes as new.p32, built aside.
bool WritesTheNewImage(const TracedCall& call) {
    return call.entering && call.number == SYS_write && call.FileOf(0).find("/new.p32.tmp") != std::string::npos;
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedMidWrite, ::testing::Values(
    // Stopped as it begins to write its temporary file.
    StopCase{"brusk",
             [](const std::string& folder) {
                 WriteWholeFile(folder + "t.bin", Noise(20000));
                 return std::vector<std::string>{"brusk", "-ptp", "-o", "t.ptp", "t.bin"};
             },
             "",
             [](const TracedCall& call) {
                 return call.entering && call.number == SYS_write &&
                        call.FileOf(0).find("/t.ptp.tmp") != std::string::npos;
             }},
    // Stopped once the first bytes went onto the tape's end.
    StopCase{"pellam_append",
             [](const std::string& folder) {
                 LayTape(folder, "tape.ptp");
                 WriteWholeFile(folder + "x.bin", Noise(20000));
                 return std::vector<std::string>{"pellam", "-append", "-o", "tape.ptp", "x.bin"};
             },
             "tape.ptp",
             [](const TracedCall& call) {
                 return !call.entering && call.number == SYS_write && call.result > 0 &&
                        call.FileOf(0).ends_with("/tape.ptp");
             }},
    // Stopped as it writes a new image: no part of one is left.
    StopCase{"dromlet_new_image",
             [](const std::string&) { return std::vector<std::string>{"dromlet", "new.p32", "/f"}; },
             "", WritesTheNewImage},
    StopCase{"dromlet_empty_image",
             [](const std::string& folder) {
                 WriteWholeFile(folder + "new.p32", "");
                 return std::vector<std::string>{"dromlet", "new.p32", "/f"};
             },
             "new.p32", WritesTheNewImage}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

// A full format over an image writes its boot sector, signature and directory apart: stopped at
// the first of them, Dromlet ends only once all are written, never leaving it half formatted.
TEST(StoppedMidFormat, DromletFormatsTheImageWholeAndEndsByTheSignal) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    if (!fs::exists(ProgramPath("dromlet"))) GTEST_SKIP() << "dromlet is not built";
    TempDir dir;
    WriteWholeFile(dir / "GAME.COM", Noise(20000));
    Unlimited(dir.Path(), {"dromlet", "disk.p32", "/a", "GAME.COM"});
    // Its boot sector and signature are the ones the format writes; the directory (the 2 KB after
    // the two system tracks) comes out empty, the files' blocks as they were.
    std::string formatted = ReadWholeFile(dir / "disk.p32");
    ASSERT_EQ(formatted.size(), 368640u);
    formatted.replace(9216, 2048, std::string(2048, '\xE5'));
    ASSERT_NE(formatted, ReadWholeFile(dir / "disk.p32"));
    bool stopped = false;
    const ChildResult run = StopProgramAt(
        dir.Path(), {"dromlet", "disk.p32", "/f"},
        [](const TracedCall& call) {
            return call.entering && call.number == SYS_pwrite64 && call.FileOf(0).ends_with("/disk.p32");
        },
        stopped);
    EXPECT_TRUE(stopped) << "the format was never seen";
    EXPECT_EQ(run.signal, SIGTERM) << "status " << run.status;
    EXPECT_TRUE(ReadWholeFile(dir / "disk.p32") == formatted) << "the image is formatted whole";
}

}  // namespace

namespace {

// Whether a call of Dromlet's looks at the image's name (a stat, an open of it).
bool LooksAtTheImage(const TracedCall& call) {
    const bool byName = call.number == SYS_newfstatat || call.number == SYS_statx || call.number == SYS_openat;
    if (!call.entering || !byName) return false;
    const std::string path = call.Text(1);
    return path == "E.p32" || path.ends_with("/E.p32");
}

struct RaceCase {
    const char* what;
    bool emptyFile;   // the user made E.p32 empty for the image; else there is none
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.what; }

class TwoDromletRuns : public ::testing::TestWithParam<RaceCase> {};

// Two runs that make one image at once, each to add its file: the second is held at one of its
// looks at the image's name while the first makes the image and adds its file. Then the second
// adds its file to that image too, or is refused with its message: never are both told "added"
// with one's file gone. Held at each of its looks in turn.
TEST_P(TwoDromletRuns, MakingOneImageLoseNeithersFile) {
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    if (!fs::exists(ProgramPath("dromlet"))) GTEST_SKIP() << "dromlet is not built";
    int look = 1;
    for (bool held = true; held; ++look) {
        TempDir dir, messages;
        WriteWholeFile(dir / "ONE.TXT", "one");
        WriteWholeFile(dir / "TWO.TXT", "two");
        if (GetParam().emptyFile) WriteWholeFile(dir / "E.p32", "");
        int looks = 0;
        held = false;
        const ChildResult second = RunTraced(
            [&] {
                const int out = ::open((messages / "second").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (::chdir(dir.Path().c_str()) != 0 || ::dup2(out, 1) < 0) return 126;
                Exec({"dromlet", "E.p32", "/a", "TWO.TXT"});
            },
            [&](const TracedCall& call) {
                if (!LooksAtTheImage(call) || ++looks < look) return true;
                Unlimited(dir.Path(), {"dromlet", "E.p32", "/a", "ONE.TXT"});
                held = true;
                return false;
            });
        if (!held) break;   // it looked fewer times
        const std::string said = ReadWholeFile(messages / "second");
        const ChildResult listing = RunInChild(
            [&] {
                if (::chdir(dir.Path().c_str()) != 0) return 126;
                Exec({"dromlet", "E.p32", "/c"});
            },
            {.catchOutput = true});
        EXPECT_NE(listing.output.find("ONE.TXT"), std::string::npos) << "held at look " << look << "\n" << said;
        if (second.status == 0) {
            EXPECT_NE(said.find("File 'TWO.TXT' added"), std::string::npos) << said;
            EXPECT_NE(listing.output.find("TWO.TXT"), std::string::npos) << "held at look " << look << "\n" << said;
        } else {
            EXPECT_EQ(second.status, 1) << said;
            EXPECT_NE(said.find("!!!"), std::string::npos) << "the refusal's message\n" << said;
        }
    }
    EXPECT_GT(look, 1) << "the second run was never held";
}

INSTANTIATE_TEST_SUITE_P(Table, TwoDromletRuns, ::testing::Values(RaceCase{"ANewImage", false},
                                                                  RaceCase{"AnEmptyFile", true}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.what); });

}  // namespace
