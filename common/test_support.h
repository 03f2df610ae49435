#pragma once
// Helpers for tests: a temporary folder removed afterwards, $TMPDIR pointed at a folder of the
// test's own, the running test's name as a folder name, whole-file reads and writes, a signal's
// action for the test's own process, a child process that may not hang the test, whose writes
// may fail and whose output may be caught, a child whose system calls the test sees and may act
// on, a system call made to fail, and a reader of a named pipe.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/output_files.h"

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvtest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending with "/".
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

private:
    std::string path_;
};

// While it lives, the environment variable holds the value; it is set back (or unset again) at
// the end. Made and ended while no other thread of the test runs.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        const char* old = std::getenv(name_.c_str());
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable() {
        if (hadOld_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// While it lives, the temporary folder ($TMPDIR) is a folder of the test's own (made here), so
// that the files the code under test makes there can be found and counted; TMPDIR is set back at
// the end. Made and ended while no other thread of the test runs.
class OwnTemporaryFolder {
public:
    explicit OwnTemporaryFolder(std::string folder) : folder_(std::move(folder)), variable_("TMPDIR", folder_) {
        std::filesystem::create_directories(folder_);
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

    const std::string& Path() const { return folder_; }
    // What lies in it, by full name.
    std::vector<std::string> Files() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) found.push_back(entry.path().string());
        return found;
    }

private:
    std::string folder_;
    ScopedEnvironmentVariable variable_;
};

// The real PMD 85-2A monitor, which the suite never ships: beside the checkout (sourceDir) or
// on the project's machines under /work/shared. Empty when it is not here; the tests that need
// it skip.
inline std::string RealMonitorRom(const std::string& sourceDir) {
    for (const std::string& path : {sourceDir + "/../shared/roms/monit2A.bin", std::string("/work/shared/roms/monit2A.bin")})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// The running test's name as one folder name: the "/" before a parameterised case's index
// becomes "-", as a "/" would make a parent folder that outlives the test.
inline std::string CurrentTestFolderName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "";
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

inline void WriteWholeFile(const std::string& path, std::string_view bytes) {
    if (const auto folder = std::filesystem::path(path).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a child process of RunInChild did: its exit status (-1 when a signal ended it, the
// timeout's among them), the signal that ended it, and, when it was caught, what it wrote to its
// standard output.
struct ChildResult {
    int status = -1;
    int signal = 0;
    std::string output;
};

inline void TakeWaitStatus(int status, ChildResult& result) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

struct ChildOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // a write past it fails as on a full disk
    bool catchOutput = false;              // the child's standard output is a pipe to the test
    unsigned timeoutSeconds = 60;          // a child that blocks is ended, so the test fails instead of hanging
    // The child's standard output is this file, as the shell's "> file" (cut) or ">> file" opens it.
    std::string outputFile = {};
    bool appendOutput = false;
};

// In the child process that is to take a signal the test raises or sends (or before it starts a
// program that is to take it): the signal goes back to its default action and is let through. A
// test started under nohup, or as a script's background job, inherits it ignored, and the
// programs rightly keep such a signal ignored. For SIGQUIT (Ctrl+\) core files are turned off
// too, so that its default leaves none in the test's folders; any other signal keeps the core
// file limit the test was started with.
inline void TakeSignalByDefault(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    if (signal == SIGQUIT) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
}

// In the test's own process, while it lives: the signal has the action given (SIG_DFL, SIG_IGN)
// and is let through, as TakeSignalByDefault does for a child; the action and mask it found come
// back at its end.
class TestSignalAction {
public:
    TestSignalAction(int signal, void (*action)(int)) : signal_(signal) {
        struct sigaction wanted {};
        wanted.sa_handler = action;
        sigemptyset(&wanted.sa_mask);
        ::sigaction(signal, &wanted, &old_);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &one, &oldMask_);
    }
    ~TestSignalAction() {
        ::sigaction(signal_, &old_, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    TestSignalAction(const TestSignalAction&) = delete;
    TestSignalAction& operator=(const TestSignalAction&) = delete;

private:
    int signal_;
    struct sigaction old_ {};
    sigset_t oldMask_ {};
};

// Runs action in a child process; its result is the child's exit status.
inline ChildResult RunInChild(const std::function<int()>& action, const ChildOptions& options = {}) {
    int pipeEnds[2] = {-1, -1};
    if (options.catchOutput && ::pipe(pipeEnds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(options.timeoutSeconds);
        if (options.catchOutput) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        if (!options.outputFile.empty()) {
            const int fd = ::open(options.outputFile.c_str(),
                                  O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC), 0666);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
            ::close(fd);
        }
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // As every program does: a write past the limit then fails instead of ending it.
            CatchFileSizeLimit();
            const rlimit files{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &files);
        }
        const int status = action();
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(status);
    }
    ChildResult result;
    if (options.catchOutput) {
        ::close(pipeEnds[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR) break;
        }
        ::close(pipeEnds[0]);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) TakeWaitStatus(status, result);
    return result;
}

// Makes every later call of one system call of this process fail with the error given, as a file
// system or kernel that lacks what it asks would (flock on NFS without its lock service, a rename
// flag that a file system does not know). For a child process of the test only.
inline bool FailSystemCall(long number, int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A system call of a traced child, seen as it enters the kernel and as it leaves it.
struct TracedCall {
    pid_t pid;
    long number;
    unsigned long long args[6];
    long long result;   // once it leaves
    bool entering;

    // A text the call was given, such as a path.
    std::string Text(int arg) const {
        std::string text;
        const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
        char c = 0;
        for (off_t at = static_cast<off_t>(args[arg]); memory >= 0 && text.size() < 4096; ++at) {
            if (::pread(memory, &c, 1, at) != 1 || c == '\0') break;
            text += c;
        }
        if (memory >= 0) ::close(memory);
        return text;
    }
    // Makes the call, as it leaves the kernel, return value instead (-errno for a failure).
    void SetResult(long long value) const {
#if defined(__x86_64__)
        user_regs_struct regs {};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        regs.rax = static_cast<unsigned long long>(value);
        ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
#else
        (void)value;
#endif
    }
    // The file the child holds as one of its descriptors, by the name the kernel shows for it.
    std::string FileOf(int arg) const {
        char name[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[arg]);
        const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
        return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
    }
};

// Whether this machine lets a test trace its children's system calls, as RunTraced needs.
inline bool CanTraceSystemCalls() {
#if defined(__x86_64__)
    const ChildResult child = RunInChild([] { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1; });
    return child.status == 0;
#else
    return false;
#endif
}

// A child process whose system calls the test sees one by one, as they enter the kernel and as
// they leave it: the test may hold it at one of them while it runs other programs or holds other
// such children, and then let it go on. Driven from the thread that made it. x86-64 only
// (CanTraceSystemCalls); elsewhere the child never runs and Finish gives status -1.
class TracedChild {
public:
    // Starts action in the child, which may replace itself with another program; one that runs
    // longer than timeoutSeconds is ended, so that a test fails instead of hanging.
    explicit TracedChild(const std::function<int()>& action, unsigned timeoutSeconds = 60) {
#if defined(__x86_64__)
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(timeoutSeconds);
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
            ::raise(SIGSTOP);
            const int status = action();
            std::cout.flush();
            std::fflush(nullptr);
            ::_exit(status);
        }
        int status = 0;
        if (pid_ < 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
            ended_ = true;
            return;
        }
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
#else
        (void)action;
        (void)timeoutSeconds;
#endif
    }
    ~TracedChild() {
        if (ended_ || pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    TracedChild(const TracedChild&) = delete;
    TracedChild& operator=(const TracedChild&) = delete;

    // Lets the child go on until a system call that isTheCall picks, and holds it there; false
    // when it ended first. isTheCall may act on the child or its files right then.
    bool RunTo(const std::function<bool(const TracedCall&)>& isTheCall) {
#if defined(__x86_64__)
        while (!ended_) {
            ::ptrace(PTRACE_SYSCALL, pid_, nullptr, passOn_);
            passOn_ = 0;
            if (::waitpid(pid_, &status_, 0) != pid_ || WIFEXITED(status_) || WIFSIGNALED(status_)) {
                ended_ = true;
                break;
            }
            if (WSTOPSIG(status_) == (SIGTRAP | 0x80)) {
                user_regs_struct regs {};
                ::ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
                const TracedCall call{pid_, static_cast<long>(regs.orig_rax),
                                      {regs.rdi, regs.rsi, regs.rdx, regs.r10, regs.r8, regs.r9},
                                      static_cast<long long>(regs.rax), static_cast<long long>(regs.rax) == -ENOSYS};
                if (isTheCall(call)) return true;
                continue;
            }
            // A signal for the child goes on to it; the trap of a new program started is the tracer's.
            if (WSTOPSIG(status_) != SIGTRAP) passOn_ = WSTOPSIG(status_);
        }
#else
        (void)isTheCall;
#endif
        return false;
    }

    // Lets it go on untraced, and waits for its end.
    ChildResult Finish() {
        ChildResult result;
#if defined(__x86_64__)
        if (!ended_) {
            ::ptrace(PTRACE_DETACH, pid_, nullptr, passOn_);
            ended_ = ::waitpid(pid_, &status_, 0) == pid_;
            if (!ended_) return result;
        }
        if (pid_ > 0) TakeWaitStatus(status_, result);
#endif
        return result;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    long passOn_ = 0;
};

// Runs action in a child process that the test traces: onCall sees each of its system calls as
// it enters and as it leaves the kernel, and may act on the child or its files right then (give
// a name to another file, send a signal); once it returns false the child goes on untraced. The
// action may replace the child with another program. x86-64 only (CanTraceSystemCalls).
inline ChildResult RunTraced(const std::function<int()>& action, const std::function<bool(const TracedCall&)>& onCall,
                             unsigned timeoutSeconds = 60) {
    TracedChild child(action, timeoutSeconds);
    child.RunTo([&](const TracedCall& call) { return !onCall(call); });
    return child.Finish();
}

// Runs action in a child process whose files cannot grow beyond limit bytes, so that a write
// past it fails as on a full disk. True when the action returned true there.
inline bool InChildWithFileSizeLimit(rlim_t limit, const std::function<bool()>& action) {
    return RunInChild([&] { return action() ? 0 : 1; }, {.fileSizeLimit = limit}).status == 0;
}

// The threads of this process as the kernel counts them. A thread that has finished its work
// may still be ending, holding a lock of the allocator; a child forked then finds that lock
// taken for ever, and so waits for ever for memory. WaitForThreads waits (a few seconds at most)
// until no more than count threads are left.
inline size_t ThreadCount() {
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

inline void WaitForThreads(size_t count) {
    for (int tries = 0; tries < 500 && ThreadCount() > count; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A terminal that nobody reads, as a program started from a terminal that nobody empties meets
// it: its output queue fills, and a blocking write into it then waits. Held() names the
// terminal's descriptor, as /dev/stdout would name it.
class StalledTerminal {
public:
    StalledTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const char* name = ::ptsname(master_);
        if (name != nullptr) terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~StalledTerminal() {
        if (terminal_ >= 0) ::close(terminal_);
        if (master_ >= 0) ::close(master_);
    }
    StalledTerminal(const StalledTerminal&) = delete;
    StalledTerminal& operator=(const StalledTerminal&) = delete;

    bool IsOpen() const { return terminal_ >= 0; }
    int Descriptor() const { return terminal_; }
    std::string Held() const { return "/dev/fd/" + std::to_string(terminal_); }

private:
    int master_ = -1;
    int terminal_ = -1;
};

// Reads a named pipe from before its writer comes until after it has gone. The pipe is held
// open for reading all along, so the writer's open never waits.
class PipeReader {
public:
    explicit PipeReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { Read(); }) {}
    ~PipeReader() { Finish(); }

    // Call once the writer has closed the pipe: the bytes it wrote.
    std::string Finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void Read() {
        char buffer[65536];
        for (;;) {
            // Taken before the read, so that a read after the writer has gone drains the pipe.
            const bool writerGone = done_;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                bytes_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (writerGone) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int fd_;
    std::atomic<bool> done_{false};
    std::string bytes_;
    std::thread thread_;
};
