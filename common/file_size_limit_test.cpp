// Every program of the suite, started as a user starts it, under a file-size limit (ulimit -f)
// with the signal at its default: a write past the limit fails as on a full disk, with the
// program's usual message, and leaves nothing behind; an append is cut back to what the file
// held; the desktop programs start and keep running. And a console tool stopped (SIGTERM) in the
// middle of its write: it leaves nothing behind either, and ends by the signal. And runs that write
// one file at once, each held at its steps in turn: none loses what another says it wrote.

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// The moments at which a test holds a run that writes the file name: each look at the name and
// each open of it, each lock, and each rename or link as it leaves the kernel (a name has just
// changed hands then).
bool IsAStep(const TracedCall& call, const std::string& name) {
    switch (call.number) {
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_openat: {
        if (!call.entering) return false;
        const std::string path = call.Text(1);
        return path == name || path.ends_with("/" + name);
    }
    case SYS_flock:
        return call.entering;
    case SYS_renameat2:
    case SYS_linkat:
        return !call.entering;
    default:
        return false;
    }
}

// Who moves, and by how many of its steps (kToTheEnd: it runs to its end).
struct Move {
    int run;
    int steps;
};
constexpr int kToTheEnd = -1;

// One run of a console tool, in folder, held step by step while others run.
class HeldRun {
public:
    HeldRun(const std::string& folder, const std::vector<std::string>& args, std::string messages, std::string name)
        : messages_(std::move(messages)), name_(std::move(name)),
          child_([folder, args, this] {
              const int out = ::open(messages_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
              if (::chdir(folder.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) return 126;
              // LeakSanitizer, in the test build, fails a program that ends traced; the tools'
              // own tests look for leaks.
              const char* options = std::getenv("ASAN_OPTIONS");
              ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
              Exec(args);
          }) {}

    // Lets it go on by count steps, or to its end (kToTheEnd); false when it ended before it took
    // them all.
    bool Go(int count) {
        if (count == kToTheEnd) {
            Finish();
            return true;
        }
        for (int step = 0; step < count; ++step)
            if (!child_.RunTo([this](const TracedCall& call) { return IsAStep(call, name_); })) return false;
        return true;
    }
    // Lets it go on untraced to its end.
    ChildResult Finish() {
        if (!result_) result_ = child_.Finish();
        return *result_;
    }
    std::string Said() const { return ReadWholeFile(messages_); }

private:
    std::string messages_, name_;
    TracedChild child_;
    std::optional<ChildResult> result_;
};


const char* const kRunFiles[] = {"ONE.TXT", "TWO.TXT", "THREE.TXT"};

// Dromlet runs that each add their file to E.p32, none there or an empty file the user made,
// moved in the order given and then each to its end: every run that says it added its file has
// it in the image, and every other is refused with its message. Empty when so, else what went
// wrong. unmade: the first move whose run ended before it, or -1.
std::string RunDromlets(bool emptyFile, const std::vector<Move>& moves, int& unmade) {
    TempDir dir, messages;
    for (const char* file : kRunFiles) WriteWholeFile(dir / file, file);
    if (emptyFile) WriteWholeFile(dir / "E.p32", "");
    std::map<int, std::unique_ptr<HeldRun>> runs;
    for (const Move& move : moves)
        if (!runs.contains(move.run))
            runs[move.run] = std::make_unique<HeldRun>(dir.Path(),
                                                       std::vector<std::string>{"dromlet", "E.p32", "/a", kRunFiles[move.run]},
                                                       messages / std::to_string(move.run), "E.p32");
    unmade = -1;
    std::string schedule;
    for (size_t at = 0; at < moves.size(); ++at) {
        if (!runs[moves[at].run]->Go(moves[at].steps) && unmade < 0) unmade = static_cast<int>(at);
        schedule += std::string(" ") + "ABC"[moves[at].run] +
                    (moves[at].steps == kToTheEnd ? std::string("*") : std::to_string(moves[at].steps));
    }
    std::map<int, ChildResult> results;
    for (auto& [run, held] : runs) results[run] = held->Finish();
    const ChildResult listing = RunInChild(
        [&] {
            if (::chdir(dir.Path().c_str()) != 0) return 126;
            Exec({"dromlet", "E.p32", "/c"});
        },
        {.catchOutput = true});
    std::string wrong;
    int added = 0;
    for (const auto& [run, result] : results) {
        const std::string said = runs[run]->Said();
        const std::string file = kRunFiles[run];
        if (result.status == 0 && said.find("File '" + file + "' added") != std::string::npos) {
            ++added;
            if (listing.output.find(file) == std::string::npos)
                wrong += file + " was told added, yet is not in the image:\n" + said;
        } else if (result.status != 1 || said.find("!!!") == std::string::npos) {
            wrong += file + "'s run ended with " + std::to_string(result.status) + " without the refusal's message:\n" + said;
        }
    }
    if (added == 0) wrong += "no run added its file\n";
    std::set<std::string> names{"E.p32"};
    for (const char* file : kRunFiles) names.insert(file);
    if (NamesIn(dir.Path()) != names) wrong += "a temporary file was left behind\n";
    return wrong.empty() ? wrong : "moves" + schedule + ":\n" + wrong + listing.output;
}

struct RaceCase {
    const char* what;
    bool emptyFile;   // the user made E.p32 empty for the image; else there is none
    // The moves for the held run's step i and, where the case sweeps it, another's step j (each
    // from 1): the first two moves are the held ones.
    std::function<std::vector<Move>(int i, int j)> moves;
    bool sweepsJ = false;
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.what; }

class DromletRunsOnOneImage : public ::testing::TestWithParam<RaceCase> {};

// Several runs make one image at once and add their files to it, one held at each of its steps
// in turn (its opens of the image's name, its locks, its renames) while the others go on, or are
// held themselves: never is a run told "added" with its file gone.
TEST_P(DromletRunsOnOneImage, LoseNoFileTheyTellAdded) {
    const RaceCase& c = GetParam();
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    if (!fs::exists(ProgramPath("dromlet"))) GTEST_SKIP() << "dromlet is not built";
    int steps = 0;
    for (int i = 1;; ++i) {
        int unmade = -1;
        for (int j = 1;; ++j) {
            EXPECT_EQ(RunDromlets(c.emptyFile, c.moves(i, j), unmade), "");
            if (!c.sweepsJ || unmade == 0 || unmade == 1) break;
        }
        if (unmade == 0) break;
        ++steps;
    }
    EXPECT_GT(steps, 1) << "the held run was never held";
}

constexpr int kA = 0, kB = 1, kC = 2;

// B held at its step i while A adds its file.
std::vector<Move> WhileAnotherAdds(int i, int) { return {{kB, i}, {kA, kToTheEnd}, {kB, kToTheEnd}}; }
// B held at its step i while A adds its file, then at its next step while C adds its own.
std::vector<Move> WhileTwoOthersAdd(int i, int) {
    return {{kB, i}, {kA, kToTheEnd}, {kB, 1}, {kC, kToTheEnd}, {kB, kToTheEnd}};
}
// B held at its step i while A goes on to its step j; then B goes on by a step before A ends.
std::vector<Move> BothHeld(int i, int j) { return {{kB, i}, {kA, j}, {kB, 1}, {kA, kToTheEnd}, {kB, kToTheEnd}}; }

INSTANTIATE_TEST_SUITE_P(Table, DromletRunsOnOneImage, ::testing::Values(
    RaceCase{"ANewImageWhileAnotherAdds", false, WhileAnotherAdds},
    RaceCase{"AnEmptyFileWhileAnotherAdds", true, WhileAnotherAdds},
    RaceCase{"ANewImageWhileTwoOthersAdd", false, WhileTwoOthersAdd},
    RaceCase{"AnEmptyFileWhileTwoOthersAdd", true, WhileTwoOthersAdd},
    RaceCase{"ANewImageBothHeld", false, BothHeld, true},
    RaceCase{"AnEmptyFileBothHeld", true, BothHeld, true}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.what); });

// Two Pellam runs on one tape: an append, held at each of its steps (its looks at the name, its
// opens, its locks, its renames) while the other run, a replacement or a second append, is held at
// each of its own, the append going on by a step before the other ends. An append that says it is
// done has its block at the end of the tape that stood at the name when it ended, never in a tape
// another run took away, and nothing a run wrote is removed or cut by the other.
struct PellamPairCase {
    const char* what;
    bool tapeBefore;       // an old tape stands at the name; else there is none
    bool otherReplaces;    // the other run writes a new tape; else it appends its own block
};

void PrintTo(const PellamPairCase& c, std::ostream* os) { *os << c.what; }

class TwoPellamRuns : public ::testing::TestWithParam<PellamPairCase> {};

TEST_P(TwoPellamRuns, LoseNothingEitherSaysItWrote) {
    const PellamPairCase& c = GetParam();
    if (!CanTraceSystemCalls()) GTEST_SKIP() << "this machine does not let a test trace its child's system calls";
    if (!fs::exists(ProgramPath("pellam"))) GTEST_SKIP() << "pellam is not built";
    // What each run adds, or writes, as a tape of its own (a block is named after the tape).
    TempDir made, alone;
    WriteWholeFile(made / "a.bin", Noise(300));
    WriteWholeFile(made / "o.bin", Noise(700));
    const auto tapeOf = [&](const std::string& input) {
        Unlimited(alone.Path(), {"pellam", "-o", "tape.ptp", made / input});
        const std::string tape = ReadWholeFile(alone / "tape.ptp");
        fs::remove(alone / "tape.ptp");
        return tape;
    };
    const std::string appended = tapeOf("a.bin"), others = tapeOf("o.bin");
    std::vector<std::string> otherArgs{"pellam", "-o", "tape.ptp", made / "o.bin"};
    if (!c.otherReplaces) otherArgs.insert(otherArgs.begin() + 1, "-append");
    int held = 0;
    for (int i = 1;; ++i) {
        int unmade = -1;
        for (int j = 1;; ++j) {
            TempDir dir, messages;
            if (c.tapeBefore) LayTape(dir.Path(), "tape.ptp");
            const std::string old = c.tapeBefore ? ReadWholeFile(dir / "tape.ptp") : "";
            std::map<int, std::unique_ptr<HeldRun>> runs;
            runs[kB] = std::make_unique<HeldRun>(dir.Path(), std::vector<std::string>{"pellam", "-append", "-o", "tape.ptp", made / "a.bin"},
                                                 messages / "append", "tape.ptp");
            runs[kA] = std::make_unique<HeldRun>(dir.Path(), otherArgs, messages / "other", "tape.ptp");
            // What the name held as the append ended, when it ended before the other.
            std::optional<std::string> atTheAppendsEnd;
            bool otherEnded = false;
            unmade = -1;
            const std::vector<Move> moves = BothHeld(i, j);
            for (size_t at = 0; at < moves.size(); ++at) {
                const bool ended = !runs[moves[at].run]->Go(moves[at].steps) || moves[at].steps == kToTheEnd;
                if (ended && moves[at].steps != kToTheEnd && unmade < 0) unmade = static_cast<int>(at);
                if (ended && moves[at].run == kA) otherEnded = true;
                if (ended && moves[at].run == kB && !otherEnded && !atTheAppendsEnd)
                    atTheAppendsEnd = fs::exists(dir / "tape.ptp") ? ReadWholeFile(dir / "tape.ptp") : "(none)";
            }
            const ChildResult append = runs[kB]->Finish(), other = runs[kA]->Finish();
            const std::string tape = fs::exists(dir / "tape.ptp") ? ReadWholeFile(dir / "tape.ptp") : "(none)";
            // The tapes the name may hold at the end, by who says it is done.
            std::set<std::string> allowed;
            const std::string none = c.tapeBefore ? old : "(none)";
            if (append.status == 0 && other.status == 0 && c.otherReplaces) {
                allowed.insert(others + appended);
                // The append was over before the replacement began, with its block in the old tape.
                if (atTheAppendsEnd == old + appended) allowed.insert(others);
            } else if (append.status == 0 && other.status == 0) {
                allowed = {old + appended + others, old + others + appended};
            } else if (append.status == 0) {
                allowed.insert(old + appended);
            } else if (other.status == 0) {
                allowed.insert(c.otherReplaces ? others : old + others);
            } else {
                allowed.insert(none);
            }
            EXPECT_TRUE(allowed.contains(tape))
                << "held at the append's step " << i << " and the other's " << j << "; the append ended with "
                << append.status << ", the other with " << other.status << ", and the tape is " << tape.size()
                << " bytes\n" << runs[kB]->Said() << runs[kA]->Said();
            EXPECT_EQ(NamesIn(dir.Path()), c.tapeBefore || tape != "(none)" ? std::set<std::string>{"tape.ptp"}
                                                                            : std::set<std::string>{})
                << "a temporary file was left behind, held at " << i << " and " << j;
            if (!c.tapeBefore && tape == "(none)" && (append.status == 0 || other.status == 0))
                ADD_FAILURE() << "the tape a run says it wrote is gone, held at " << i << " and " << j;
            if (unmade == 0 || unmade == 1) break;
        }
        if (unmade == 0) break;
        ++held;
    }
    EXPECT_GT(held, 1) << "the append was never held";
}

INSTANTIATE_TEST_SUITE_P(Table, TwoPellamRuns, ::testing::Values(
    PellamPairCase{"AnAppendAndAReplacementOfATape", true, true},
    PellamPairCase{"TwoAppendsToAMissingName", false, false}),
    [](const ::testing::TestParamInfo<PellamPairCase>& info) { return std::string(info.param.what); });

}  // namespace
