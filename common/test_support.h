#pragma once
// Helpers for tests: a temporary folder removed afterwards, the running test's name as a folder
// name, whole-file reads and writes, a child process that may not hang the test, whose writes
// may fail and whose output may be caught, and a reader of a named pipe.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a child process of RunInChild did: its exit status (-1 when a signal ended it, the
// timeout's among them) and, when it was caught, what it wrote to its standard output.
struct ChildResult {
    int status = -1;
    std::string output;
};

struct ChildOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // a write past it fails as on a full disk
    bool catchOutput = false;              // the child's standard output is a pipe to the test
    unsigned timeoutSeconds = 60;          // a child that blocks is ended, so the test fails instead of hanging
    // The child's standard output is this file, as the shell's "> file" (cut) or ">> file" opens it.
    std::string outputFile = {};
    bool appendOutput = false;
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
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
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
