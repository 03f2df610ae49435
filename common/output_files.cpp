#include "common/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "common/path_parts.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

// Where a name finally leads, once its links are followed: the folder it lies in, held open, and
// its last part there.
struct FinalPlace {
    int folder = -1;
    std::string name;
    bool kernelFollows = false;   // a link under /proc, which only the kernel can follow
};

namespace {

constexpr long kProcSuperMagic = 0x9fa0;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name, not followed, is the file of that device and inode. Async-signal-safe.
bool Holds(int folder, const char* name, dev_t device, ino_t inode) {
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Removes the name only while it still is the file that was made under it: a file given the name
// since (the made one renamed away, and the name made again) stays. Async-signal-safe, for a stop.
bool RemoveIfStill(int folder, const char* name, dev_t device, ino_t inode) {
    return Holds(folder, name, device, inode) && ::unlinkat(folder, name, 0) == 0;
}

// Undoes a replacement whose old file waits at the temporary name aside (OutputFile::PutBack): the
// old file takes its name again in place of the new one (device, inode), which goes. Only that new
// file is replaced: the exchange is undone when another file came out, and without an exchange the
// name is looked at just before. A name left free takes the old file too. With no aside (a new
// name) the new file only goes, while the name still holds it. False when the old file stays aside.
// Async-signal-safe, for a stop.
bool PutBackAt(int folder, const char* name, dev_t device, ino_t inode, const char* aside) {
    if (aside[0] == '\0') return RemoveIfStill(folder, name, device, inode);
    if (::renameat2(folder, aside, folder, name, RENAME_EXCHANGE) == 0) {
        if (Holds(folder, aside, device, inode)) {
            (void)::unlinkat(folder, aside, 0);
            return true;
        }
        (void)::renameat2(folder, aside, folder, name, RENAME_EXCHANGE);
        return false;
    }
    if (errno == ENOENT) return ::renameat2(folder, aside, folder, name, RENAME_NOREPLACE) == 0;
    if (errno != EINVAL) return false;
    struct stat st;
    const bool vacant = ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    return (vacant || Holds(folder, name, device, inode)) && ::renameat(folder, aside, folder, name) == 0;
}

void ClearNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Whether what lies in the folder may be trusted: a link followed, a regular file or a named
// pipe written into. The kernel's rules for sticky folders (fs.protected_symlinks,
// protected_regular, protected_fifos), applied whatever the machine's settings, as the links are
// followed here and an existing name is opened without O_CREAT, where the kernel applies none: in
// a sticky folder that everyone may write, only what this user or the folder's owner made, so that
// another user can neither send a write elsewhere nor have it in a file or pipe of theirs, to read
// or change before it is used.
bool TrustedIn(int folder, const struct stat& st) {
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return true;
    struct stat dir;
    if (::fstat(folder, &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || st.st_uid == ::geteuid() || st.st_uid == dir.st_uid;
}

bool InProcFileSystem(int folder) {
    struct statfs fs;
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == kProcSuperMagic;
}


// Holds the next folder of a walk in place of the last one.
void StepInto(int& folder, int next) {
    CloseIfOpen(folder);
    folder = next;
}

// Walks the path part by part, from the working folder or the root, and follows each link itself,
// in a middle part as in the last, so that the rule for sticky folders holds for every link on the
// way (the kernel's own rule looks at the last part only). The name is looked at once: the
// temporary file, the rename and an append's create all go to the one folder and name found now,
// and a link made in their place later is replaced, not followed. st is what the name holds when
// it exists. False (place.folder closed) when the path leads nowhere this process may write: a
// folder it cannot reach, a loop, or another user's link in a sticky folder. A link under /proc (a
// process's folder, a descriptor) is left to the kernel: what it names may have no name left.
// Unless followLast, a link in the last part is where the walk ends (a removal takes the link,
// never what it names).
bool ResolveForWriting(const std::string& path, FinalPlace& place, struct stat& st, bool& exists,
                       bool followLast = true) {
    if (path.empty()) return false;
    std::deque<std::string> pending;
    PrependPathParts(path, pending);
    place.folder = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int links = 0; place.folder >= 0 && !pending.empty();) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (last && (part == "." || part == "..")) {
            exists = true;
            st.st_mode = S_IFDIR;
            return true;
        }
        if (part == "..") {
            StepInto(place.folder, ::openat(place.folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            continue;
        }
        if (::fstatat(place.folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT) break;
            exists = false;
            place.name = part;
            return true;
        }
        if (last && !followLast) {
            exists = true;
            place.name = part;
            return true;
        }
        if (S_ISLNK(st.st_mode) && InProcFileSystem(place.folder)) {
            if (!last) {
                StepInto(place.folder, ::openat(place.folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                continue;
            }
            // A descriptor of another process: a file is written in place.
            place.kernelFollows = true;
            place.name = part;
            exists = ::fstatat(place.folder, part.c_str(), &st, 0) == 0;
            if (exists) return true;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            const ssize_t length = ::readlinkat(place.folder, part.c_str(), link, sizeof link);
            if (++links > 40 || !TrustedIn(place.folder, st) || length <= 0 ||
                length == static_cast<ssize_t>(sizeof link)) {
                errno = links > 40 ? ELOOP : EACCES;
                break;
            }
            const std::string_view text(link, static_cast<size_t>(length));
            if (text[0] == '/') StepInto(place.folder, ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            PrependPathParts(text, pending);
            continue;
        }
        if (last) {
            exists = true;
            place.name = part;
            return true;
        }
        // Made a link since the look, the part is not followed: the open fails.
        StepInto(place.folder, ::openat(place.folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    const int error = errno;
    CloseIfOpen(place.folder);
    errno = error;
    return false;
}

int OpenAtPlace(const FinalPlace& place, int flags, mode_t mode = 0) {
    return ::openat(place.folder, place.name.c_str(),
                    flags | O_NOCTTY | O_CLOEXEC | (place.kernelFollows ? 0 : O_NOFOLLOW), mode);
}

// How many times a writer opens a name that came to hold another file before the lock on what it
// opened was its own (another writer's rename came between): then it gives up, as on a file
// another holds.
constexpr int kLooksAtAName = 3;

// Whether the name still holds the file open as fd. A writer goes on only then once it holds the
// lock: a lock taken on a file that another writer has just renamed away guards nothing, and
// what is written into it has no name.
bool NameHolds(const FinalPlace& place, int fd) {
    struct stat named, opened;
    return ::fstatat(place.folder, place.name.c_str(), &named, place.kernelFollows ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

// Looks again at the last part of the name, in the folder already held: the path is not walked
// again, and a link found there now is not followed but refused (ELOOP).
bool LookAgain(const FinalPlace& place, struct stat& st, bool& exists) {
    exists = ::fstatat(place.folder, place.name.c_str(), &st, place.kernelFollows ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) return errno == ENOENT && !place.kernelFollows;
    if (!S_ISLNK(st.st_mode)) return true;
    errno = ELOOP;
    return false;
}

// An open of what the look found that failed because the name holds something else by now: it
// was removed, or made a link (O_NOFOLLOW), or a new name was taken first (O_EXCL).
bool NameMovedSinceTheLook(bool existed, int error) {
    return error == EEXIST || (existed && (error == ENOENT || error == ELOOP));
}

enum class Locking {
    kLocked,   // fd is the file at the name, under the image lock
    kFailed,   // errno tells why (EWOULDBLOCK: another holds it)
    kMoved,    // the name holds another file by now: it is looked at again
};

// Takes the image lock on fd, opened at the name after the look found named there (none: fd is a
// file the writer has just made), once it is known to be that file, and then looks that the name
// still holds it: between the look and the open the name may have come to hold something else,
// and between the open and the lock another writer may have renamed a file of its own over it.
// An image that the emulator or a disk tool holds is not changed under it. opened: what fd is,
// read once the lock is taken and the name seen to hold it, so that its length counts what another
// writer added before.
Locking LockWhatTheNameHolds(const FinalPlace& place, int fd, const struct stat* named, struct stat& opened) {
    if (::fstat(fd, &opened) != 0) return Locking::kFailed;
    if (named != nullptr && !SameFile(*named, opened)) return Locking::kMoved;
    if (!TakeImageLock(fd)) {
        errno = EWOULDBLOCK;
        return Locking::kFailed;
    }
    if (!NameHolds(place, fd)) return Locking::kMoved;
    return ::fstat(fd, &opened) == 0 ? Locking::kLocked : Locking::kFailed;
}

// The refusals, of a file made beside the target or of the rename over it, that writing into
// the file itself does not meet: a folder this user may not write or that does not take the
// rename (a sticky one), a read-only or full file system under a writable file, a file that is
// a mount point of its own.
bool InPlaceServes(int error) {
    switch (error) {
    case EACCES: case EPERM: case EROFS: case EBUSY: case ENOSPC: case EDQUOT: case EEXIST:
        return true;
    default:
        return false;
    }
}

// Twelve characters another user cannot guess, so that nobody can take a temporary name first.
std::string RandomSuffix() {
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, sizeof bytes);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string suffix;
    for (const unsigned char b : bytes) {
        suffix += kDigits[b >> 4];
        suffix += kDigits[b & 15];
    }
    return suffix;
}

// A temporary name beside the given one (a random name kept within 255 bytes).
std::string TemporaryName(const std::string& name) {
    const std::string suffix = ".tmp" + RandomSuffix();
    // A long but valid name leaves no room for the suffix: the temporary name takes less of it.
    const size_t keep = name.size() + suffix.size() > NAME_MAX ? NAME_MAX - suffix.size() : name.size();
    return name.substr(0, keep) + suffix;
}

// A new file beside the name, under a temporary name nobody can guess, locked from its making so
// that no other writer takes it at the name before its writer is done with it: its descriptor, or
// -1 with errno. temp and made: its name and what it is.
int MakeAside(int folder, const std::string& name, int flags, mode_t mode, std::string& temp, struct stat& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(name);
        const int fd = ::openat(folder, temp.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        (void)::fstat(fd, &made);
        (void)TakeImageLock(fd);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// How a file made aside took a name the look found free.
enum class FreeName {
    kTaken,        // the name holds it now
    kTakenFirst,   // another file took the name first (errno EEXIST)
    kNoRoad,       // the file system takes neither RENAME_NOREPLACE nor a second name
    kFailed,       // errno tells why
};

// Gives the file made aside as temp (fd, made: what it is) the name, only while no file holds
// it: by RENAME_NOREPLACE, or where the file system refuses the flag (NFS, 9p, vboxsf, some FUSE)
// by a second name, which refuses a taken one at once, after which the temporary name goes. A
// request the server replayed finds the name taken by the file itself, which counts as made.
// Where links are refused too (CIFS, FAT), only a look and a plain rename are left: kNoRoad, so
// that each writer decides whether it may take that road.
FreeName TakeFreeName(int folder, const std::string& temp, const std::string& name, int fd, const struct stat& made) {
    if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return FreeName::kTaken;
    if (errno != EINVAL) return errno == EEXIST ? FreeName::kTakenFirst : FreeName::kFailed;
    if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
        const int error = errno;
        struct stat named;
        const bool replayed = error == EEXIST && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                              SameFile(named, made);
        errno = error;
        if (!replayed) {
            if (error == EEXIST) return FreeName::kTakenFirst;
            return error == EPERM || error == EOPNOTSUPP || error == ENOSYS ? FreeName::kNoRoad : FreeName::kFailed;
        }
    }
    RemoveIfStill(folder, temp.c_str(), made.st_dev, made.st_ino);
    return FreeName::kTaken;
}

bool WriteWhole(int fd, const char* p, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// How long a GUI-thread write waits for a reader that takes nothing: then it gives up, so that
// no window hangs on a pipe, terminal or device that nobody empties.
constexpr int kReaderPatienceMs = 2000;
// What a blocking write is handed at a time.
constexpr size_t kBoundedPiece = 4096;

enum class Unwaited { kWritten, kWouldWait, kFailed };

// How a descriptor is written without waiting for a reader that takes nothing.
enum class UnwaitedWrites {
    kOwn,       // a description of our own, non-blocking
    kSocket,    // shared, but each send may be told not to wait
    kBounded,   // shared and blocking (a terminal or pipe this user may not open again): each write
                // is cut short by a timer
};

void IgnoreSignal(int) {}

// The signal that cuts a bounded write short. Its handler does nothing and is installed without
// SA_RESTART, so that a blocking write it meets returns what it has written, or EINTR.
int WriteTimerSignal() {
    static const int signal = [] {
        const int number = SIGRTMIN + 5;
        struct sigaction action {};
        action.sa_handler = IgnoreSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

// A timer of the calling thread's own that interrupts its blocking writes: it fires when armed,
// and then every 50 ms until disarmed, so that a signal that came just before the write began is
// no loss.
class WriteTimer {
public:
    WriteTimer() {
        sigset_t signal;
        sigemptyset(&signal);
        sigaddset(&signal, WriteTimerSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &signal, &oldMask_);
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WriteTimerSignal();
        event.sigev_notify_thread_id = ::gettid();
        ready_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    }
    ~WriteTimer() {
        if (ready_) ::timer_delete(timer_);
        ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    }
    WriteTimer(const WriteTimer&) = delete;
    WriteTimer& operator=(const WriteTimer&) = delete;

    bool Ready() const { return ready_; }
    void Arm(std::chrono::nanoseconds first) { Set(first < std::chrono::nanoseconds(1) ? std::chrono::nanoseconds(1) : first, kRepeat); }
    void Disarm() { Set({}, {}); }

private:
    static constexpr std::chrono::nanoseconds kRepeat = std::chrono::milliseconds(50);
    static timespec Spec(std::chrono::nanoseconds time) {
        return {static_cast<time_t>(time.count() / 1000000000), static_cast<long>(time.count() % 1000000000)};
    }
    void Set(std::chrono::nanoseconds first, std::chrono::nanoseconds repeat) {
        const itimerspec spec{Spec(repeat), Spec(first)};
        ::timer_settime(timer_, 0, &spec, nullptr);
    }

    timer_t timer_ {};
    bool ready_ = false;
    sigset_t oldMask_ {};
};

// Writes that never wait longer than patienceMs (0: not at all) for a reader that takes nothing;
// each piece it takes starts that time again.
Unwaited WriteWithin(int fd, const char* p, size_t size, int patienceMs, UnwaitedWrites how) {
    using Clock = std::chrono::steady_clock;
    const auto patience = std::chrono::milliseconds(patienceMs);
    auto deadline = Clock::now() + patience;
    std::optional<WriteTimer> timer;
    if (how == UnwaitedWrites::kBounded) {
        timer.emplace();
        if (!timer->Ready()) return Unwaited::kFailed;
    }
    // Waits until the deadline for room: kWritten when there is some.
    const auto awaitRoom = [&] {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0 || (ready.revents & (POLLERR | POLLNVAL))) return Unwaited::kFailed;
            return polled > 0 && (ready.revents & POLLOUT) ? Unwaited::kWritten : Unwaited::kWouldWait;
        }
    };
    while (size > 0) {
        // A blocking write is given pieces small enough that one taken whole shows a reader that
        // still takes bytes; one the timer cuts short shows a reader that stopped.
        const size_t piece = timer ? std::min<size_t>(size, kBoundedPiece) : size;
        if (timer) timer->Arm(deadline - Clock::now());
        const ssize_t n = how == UnwaitedWrites::kSocket ? ::send(fd, p, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                                                          : ::write(fd, p, piece);
        const int error = errno;
        if (timer) timer->Disarm();
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        }
        const bool whole = n == static_cast<ssize_t>(piece);
        if (timer && !whole && Clock::now() >= deadline) return Unwaited::kWouldWait;
        if (n > 0) {
            deadline = Clock::now() + patience;
            continue;
        }
        if (n < 0 && error == EINTR) continue;
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            if (const Unwaited room = awaitRoom(); room != Unwaited::kWritten) return room;
            continue;
        }
        return Unwaited::kFailed;
    }
    return Unwaited::kWritten;
}

// A file with no name, in the temporary folder or else in memory: nothing of it outlives the
// process. -1 when neither can be made.
int OpenScratch() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    int fd = ec ? -1 : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::memfd_create("zv-output", MFD_CLOEXEC);
    return fd;
}

// The first size bytes of one file over the start of another.
bool CopyBytes(int from, int to, off_t size) {
    char buffer[65536];
    for (off_t done = 0; done < size;) {
        const size_t want = size - done < off_t(sizeof buffer) ? size_t(size - done) : sizeof buffer;
        const ssize_t got = ::pread(from, buffer, want, done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(to, buffer + put, size_t(got - put), done + put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            put += n;
        }
        done += got;
    }
    return true;
}

// The names of a file's extended attributes (its ACL among them); false when they cannot be
// listed. A file system without them has none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::string list(static_cast<size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;   // one was added meanwhile
        if (got < 0) return false;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
}

// One attribute's value; false when the file has none of that name or it cannot be read.
bool AttributeValue(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value.resize(static_cast<size_t>(got));
        return true;
    }
}

// A file capability gives a program privileges; the kernel takes it away from any file whose bytes
// change, root's writes included, so new bytes never get it.
constexpr std::string_view kCapabilityAttribute = "security.capability";

// Gives the new file the old one's extended attributes, its ACL among them but never a file
// capability, and takes away those the old one lacks (an ACL inherited from the folder). An
// attribute the new file already has with the same value (the security label every new file in
// the folder gets) counts as given. True when the new file ends with exactly the old one's, less
// a capability.
bool TakeAttributes(int fd, int old) {
    std::vector<std::string> oldNames, newNames;
    if (!AttributeNames(old, oldNames) || !AttributeNames(fd, newNames)) return false;
    bool kept = true;
    std::string value, present;
    for (const std::string& name : oldNames) {
        if (name == kCapabilityAttribute) continue;
        if (!AttributeValue(old, name, value)) return false;
        if (AttributeValue(fd, name, present) && present == value) continue;
        kept = ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 && kept;
    }
    for (const std::string& name : newNames)
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end())
            kept = ::fremovexattr(fd, name.c_str()) == 0 && kept;
    return kept;
}

// Gives the new file the old one's owner and group as far as this process may (root both, a
// member of the old file's group that group), then its extended attributes, then its mode: a
// change of owner clears the set-user and set-group bits and a file capability, and an ACL sets
// the group's bits. True when the new file has all of the old one's.
bool TakeOwnerModeAndAttributes(int fd, int oldFd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    const bool attributes = TakeAttributes(fd, oldFd);
    (void)::fchmod(fd, old.st_mode & 07777);
    return attributes && ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// The new bytes copied over the old ones, for a file a rename would change (another owner, more
// links, other attributes) or may not replace. The old bytes are set aside first, so that a copy
// that fails puts them back. The target is held under the image lock already.
bool CopyInPlace(int from, int target) {
    struct stat old, fresh;
    const int kept = OpenScratch();
    bool ok = kept >= 0 && ::fstat(target, &old) == 0 && ::fstat(from, &fresh) == 0 &&
              CopyBytes(target, kept, old.st_size);
    if (ok && !(CopyBytes(from, target, fresh.st_size) && ::ftruncate(target, fresh.st_size) == 0 &&
                ::fsync(target) == 0)) {
        if (CopyBytes(kept, target, old.st_size)) (void)::ftruncate(target, old.st_size);
        (void)::fsync(target);
        ok = false;
    }
    if (kept >= 0) ::close(kept);
    return ok;
}

// The stdio stream of an output whose writes must not wait: each piece stdio hands on goes
// through OutputFile::Write, and a piece it refuses sets the stream's error.
ssize_t WriteThroughOutput(void* output, const char* data, size_t size) {
    return static_cast<OutputFile*>(output)->Write(data, size) ? static_cast<ssize_t>(size) : 0;
}

// The signals that end a console tool, by their default action, and that its stop handles: all
// but those only a fault of the program itself raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS), which are left as they are, and SIGXFSZ, which CatchFileSizeLimit turns into
// a failed write. The real-time signals end it too.
constexpr int kStopSignals[] = {SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1,
                                SIGUSR2,   SIGSTKFLT, SIGIO, SIGPWR, SIGXCPU, SIGVTALRM, SIGPROF};

// Those signals, as one set (the real-time ones are known only at run time). Filled once, before
// any stop is handled.
sigset_t stopSignals;

void FillStopSignals() {
    sigemptyset(&stopSignals);
    for (const int signal : kStopSignals) sigaddset(&stopSignals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&stopSignals, signal);
}

// What a console tool's stop undoes of an output it is writing: a temporary file to remove, or an
// append to cut back (and its file to remove, when the append made it). Read by the signal
// handler, so plain data, changed only while the stop signals are held.
struct StopUndo {
    bool used = false;
    int folder = -1;
    // Each removed from the folder, unless empty, while it is still the file made under it: a
    // file made aside has its temporary name, and then the one it takes, and both for as long as
    // a second name stands beside the first.
    char names[2][NAME_MAX + 1] = {};
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;                    // cut back to length, unless -1
    off_t length = 0;
    // A replacement kept aside (CommitKeepingAside): the file at this temporary name takes the
    // name again in place of the file named by device and inode, which is removed.
    char aside[NAME_MAX + 1] = {};
};
StopUndo stopUndo[8];
std::atomic<bool> undoOnStop{false};

// Gives the undo a free slot, whole, with the stop signals held: that slot, or -1 when all are taken.
int KeepStopUndo(StopUndo undo) {
    const StopsHeld held;
    for (size_t slot = 0; slot < std::size(stopUndo); ++slot) {
        if (stopUndo[slot].used) continue;
        undo.used = true;
        stopUndo[slot] = undo;
        return static_cast<int>(slot);
    }
    return -1;
}

void UndoOutputsAndStop(int signal) {
    const int saved = errno;
    for (const StopUndo& undo : stopUndo) {
        if (!undo.used) continue;
        if (undo.fd >= 0) (void)::ftruncate(undo.fd, undo.length);
        if (undo.aside[0] != '\0') {
            (void)PutBackAt(undo.folder, undo.names[0], undo.device, undo.inode, undo.aside);
            continue;
        }
        for (const char* name : undo.names)
            if (name[0] != '\0') (void)RemoveIfStill(undo.folder, name, undo.device, undo.inode);
    }
    errno = saved;
    // The handler was reset as it was called: once it returns, the signal ends the program as it
    // would have without it, with its usual status (and a core file where SIGQUIT leaves one).
    ::raise(signal);
}

}  // namespace

bool TakeImageLock(int fd) {
    // Only a lock that another holds refuses: a file system that keeps no locks (ENOLCK,
    // EOPNOTSUPP) has nothing to refuse.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

StopsHeld::StopsHeld() : held_(undoOnStop.load()) {
    if (held_) ::pthread_sigmask(SIG_BLOCK, &stopSignals, &old_);
}

StopsHeld::~StopsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void UndoOutputsOnStop() {
    if (undoOnStop) return;
    FillStopSignals();
    struct sigaction action {};
    action.sa_handler = UndoOutputsAndStop;
    action.sa_mask = stopSignals;
    action.sa_flags = SA_RESETHAND;
    for (int signal = 1; signal < NSIG; ++signal) {
        // A signal the program was started to ignore (a job in the background, SIGPIPE under
        // some shells) stays ignored, and one that already has a handler keeps it.
        struct sigaction current {};
        if (sigismember(&stopSignals, signal) == 1 && ::sigaction(signal, nullptr, &current) == 0 &&
            !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            ::sigaction(signal, &action, nullptr);
    }
    undoOnStop = true;
}

void CatchFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

int HeldDescriptorOf(std::string_view path) {
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal == "/dev/stdout") return 1;
    if (normal == "/dev/stderr") return 2;
    std::string_view number;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"})
        if (normal.starts_with(folder)) number = std::string_view(normal).substr(folder.size());
    int fd = -1;
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    std::from_chars(number.data(), number.data() + number.size(), fd);
    return fd;
}

bool NamesStandardOutput(const std::string& name) {
    if (HeldDescriptorOf(name) == STDOUT_FILENO) return true;
    struct stat named, standard;
    return ::stat(name.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 && SameFile(named, standard);
}

namespace {

// Walks the path as a write does, its last part not followed, and removes the name there when
// removable says so of what it holds (looked at in the folder held).
bool RemoveWhere(const std::string& path, const std::function<bool(int folder, const struct stat&)>& removable) {
    if (HeldDescriptorOf(path) >= 0) return false;
    FinalPlace place;
    struct stat st;
    bool exists = false;
    if (!ResolveForWriting(path, place, st, exists, false)) return false;
    const bool removed = exists && removable(place.folder, st) && ::unlinkat(place.folder, place.name.c_str(), 0) == 0;
    CloseIfOpen(place.folder);
    return removed;
}

}  // namespace

bool RemoveRegularFile(const std::string& path) {
    // In a sticky folder another user's file cannot be replaced by them under our look, and any
    // other file's name is removed from the folder held, whatever links the path holds by now.
    return RemoveWhere(path, [](int folder, const struct stat& st) { return S_ISREG(st.st_mode) && TrustedIn(folder, st); });
}

bool RemoveRegularFileIfStill(const std::string& path, dev_t device, ino_t inode) {
    return RemoveWhere(path, [&](int, const struct stat& st) { return st.st_dev == device && st.st_ino == inode; });
}

namespace {

// A missing file for a writer that changes it where it stands, made as any create makes it:
// aside, locked from its making, and given the name only while none holds it, so that no other
// writer takes it at the name first. Where the file system takes neither rename flag nor links, it
// is made at the name, and when its lock then fails it belongs to whoever holds that lock and
// stays. False when another file took the name first, so that it is looked at again; otherwise fd
// is the locked descriptor, or -1 with errno telling why.
bool MakeForUpdate(const FinalPlace& place, int& fd) {
    // A console tool's stop waits until the file has its name, or is gone again.
    const StopsHeld held;
    std::string temp;
    struct stat made {};
    fd = MakeAside(place.folder, place.name, O_RDWR | O_NONBLOCK, 0666, temp, made);
    if (fd < 0) return true;
    const FreeName taken = TakeFreeName(place.folder, temp, place.name, fd, made);
    if (taken == FreeName::kTaken && NameHolds(place, fd)) return true;
    const int error = errno;
    if (taken != FreeName::kTaken) RemoveIfStill(place.folder, temp.c_str(), made.st_dev, made.st_ino);
    CloseIfOpen(fd);
    errno = error;
    if (taken != FreeName::kNoRoad) return taken == FreeName::kFailed;
    fd = OpenAtPlace(place, O_RDWR | O_NONBLOCK | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return !NameMovedSinceTheLook(false, errno);
    struct stat opened {};
    const Locking locking = LockWhatTheNameHolds(place, fd, nullptr, opened);
    if (locking == Locking::kLocked) return true;
    const int lockError = errno;
    CloseIfOpen(fd);
    errno = lockError;
    return locking == Locking::kFailed;
}

// One try of OpenForUpdate at what the look found (named, or nothing there): false when the name
// came to hold another file before the lock was taken, so that it is looked at again; otherwise fd
// is the locked descriptor, or -1 with errno telling why.
bool TryUpdateOpen(const FinalPlace& place, const struct stat* named, UpdateOpen how, bool specialFilesToo, int& fd) {
    fd = -1;
    if (named == nullptr) {
        // A new name, or a link to a missing file, which makes that file as any create would.
        if (how != UpdateOpen::kExisting && !place.kernelFollows) return MakeForUpdate(place, fd);
        errno = ENOENT;
        return true;
    }
    // A folder is never changed where it stands, a device or a pipe only by a writer that takes
    // one, and a file or pipe another user made in a sticky folder not at all.
    if (!(S_ISREG(named->st_mode) || (specialFilesToo && !S_ISDIR(named->st_mode))) ||
        !TrustedIn(place.folder, *named)) {
        errno = EACCES;
        return true;
    }
    fd = OpenAtPlace(place, O_RDWR | O_NONBLOCK);
    if (fd < 0) return !NameMovedSinceTheLook(true, errno);
    // Only a regular file is cut, and only once it is known to be the file at the name.
    struct stat opened {};
    Locking locking = LockWhatTheNameHolds(place, fd, named, opened);
    if (locking == Locking::kLocked && how == UpdateOpen::kCreateOrCut && S_ISREG(opened.st_mode) &&
        ::ftruncate(fd, 0) != 0)
        locking = Locking::kFailed;
    if (locking == Locking::kLocked) return true;
    const int error = errno;
    CloseIfOpen(fd);
    errno = error;
    return locking == Locking::kFailed;
}

}  // namespace

int OpenForUpdate(const std::string& path, UpdateOpen how, bool specialFilesToo) {
    if (HeldDescriptorOf(path) >= 0) {
        errno = EINVAL;
        return -1;
    }
    FinalPlace place;
    struct stat named;
    bool exists = false;
    if (!ResolveForWriting(path, place, named, exists)) return -1;
    int fd = -1;
    for (int look = 1; !TryUpdateOpen(place, exists ? &named : nullptr, how, specialFilesToo, fd); ++look) {
        if (look == kLooksAtAName) {
            errno = EWOULDBLOCK;
            break;
        }
        if (!LookAgain(place, named, exists)) break;
    }
    const int error = errno;
    CloseIfOpen(place.folder);
    if (fd < 0) errno = error;
    return fd;
}

std::FILE* OpenRegularFile(const std::string& path, RegularAccess access) {
    int fd = -1;
    const bool reads = access == RegularAccess::kRead || access == RegularAccess::kReadAsItStands;
    if (reads) {
        const int asItStands = access == RegularAccess::kReadAsItStands ? O_NOFOLLOW : 0;
        fd = HeldDescriptorOf(path) >= 0 ? -1
                                         : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | asItStands);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) CloseIfOpen(fd);
    } else {
        fd = OpenForUpdate(path, access == RegularAccess::kCreate ? UpdateOpen::kCreateOrCut : UpdateOpen::kExisting);
        // A writer's reads and writes of a regular file never wait anyway.
        if (fd >= 0) ClearNonBlocking(fd);
    }
    if (fd < 0) return nullptr;
    // A reader stays non-blocking: a file that only looks regular (/proc/kmsg) then fails instead
    // of waiting.
    std::FILE* file = ::fdopen(fd, reads ? "rb" : "r+b");
    if (file == nullptr) ::close(fd);
    return file;
}

OutputFile::OutputFile(const std::string& path, Mode mode, const OutputOptions& options)
    : options_(options), mode_(mode) {
    if (options_.derivedName) {
        options_.regularFileOnly = true;
        options_.inPlaceFallback = false;
    }
    const int held = HeldDescriptorOf(path);
    if (held >= 0) {
        if (!options_.regularFileOnly) OpenHeld(held);
        else errno = EINVAL;
        return;
    }
    struct stat st;
    bool exists = false;
    FinalPlace place;
    // The last part of a derived name is taken as it stands: a link there is refused below.
    if (!ResolveForWriting(path, place, st, exists, !options_.derivedName)) return;
    folder_ = place.folder;
    name_ = std::move(place.name);
    kernelFollows_ = place.kernelFollows;
    for (int look = 1; !OpenWhatStands(exists ? &st : nullptr); ++look) {
        if (look == kLooksAtAName) {
            errno = EWOULDBLOCK;
            return;
        }
        if (!LookAgain(Place(), st, exists)) return;
    }
}

bool OutputFile::OpenWhatStands(const struct stat* named) {
    // A file or pipe another user made in a sticky folder is not written.
    if (named != nullptr && (S_ISDIR(named->st_mode) || !TrustedIn(folder_, *named))) {
        errno = S_ISDIR(named->st_mode) ? EISDIR : EACCES;
        return true;
    }
    using Replaces = OutputOptions::Replaces;
    if (named != nullptr && options_.replaces != Replaces::kAnything &&
        !(options_.replaces == Replaces::kEmptyFile && S_ISREG(named->st_mode) && named->st_size == 0)) {
        errno = EEXIST;
        return true;
    }
    // A derived name's link, pipe or device, or a file with a second name whose other name a
    // rename would leave with the old bytes, is not what the program meant to write.
    if (named != nullptr && options_.derivedName && (!S_ISREG(named->st_mode) || named->st_nlink > 1)) {
        errno = S_ISLNK(named->st_mode) ? ELOOP : S_ISREG(named->st_mode) ? EMLINK : EINVAL;
        return true;
    }
    if (options_.lockedTarget >= 0 && !IsLockedTarget(named)) {
        errno = ESTALE;
        return true;
    }
    if (named != nullptr && !S_ISREG(named->st_mode)) {
        if (!options_.regularFileOnly) OpenSpecial();
        else errno = EINVAL;
        return true;
    }
    if (mode_ == Mode::kAppend && !options_.derivedName) return OpenAppending(named);
    if (named != nullptr) {
        if (!OpenReplacing(*named)) return false;
        if (mode_ == Mode::kAppend && fd_ >= 0 && !TakeOldBytes()) Discard();
    } else if (!kernelFollows_) {
        OpenTemporary(0666);   // a new name, or a link to a missing file, which makes that file
    }
    return true;
}

OutputFile::~OutputFile() {
    PutBack();
    Discard();
    CloseIfOpen(folder_);
}

FinalPlace OutputFile::Place() const { return FinalPlace{folder_, name_, kernelFollows_}; }

int OutputFile::OpenFinal(int flags, mode_t mode) const { return OpenAtPlace(Place(), flags, mode); }

void OutputFile::OpenHeld(int held) {
    const int flags = ::fcntl(held, F_GETFL);
    struct stat st;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(held, &st) != 0) return;
    regular_ = S_ISREG(st.st_mode);
    socket_ = S_ISSOCK(st.st_mode);
    if (!regular_ && !socket_ && options_.wait != OutputWait::kForReader) {
        // A terminal, device or pipe that others share: a description of our own may be
        // non-blocking without changing it for them, so that a reader that takes nothing never
        // holds a write.
        const int own = ::open(("/proc/self/fd/" + std::to_string(held)).c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened;
        if (own >= 0 && ::fstat(own, &opened) == 0 && SameFile(opened, st) && opened.st_rdev == st.st_rdev) {
            fd_ = own;
            ownDescription_ = true;
            return;
        }
        if (own >= 0) ::close(own);
        // One this user may not open again (another user's terminal after su, a pipe another user
        // made) can only be written blocking: the emulation thread, which never waits, refuses
        // it, and a GUI thread's write into it is cut short when its reader takes nothing.
        if (options_.wait == OutputWait::kNeverToWrite) return;
    }
    fd_ = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
}

void OutputFile::OpenSpecial() {
    // Without a reader a named pipe then refuses the open (ENXIO) instead of waiting for one,
    // and the descriptor stays non-blocking: a write waits for its reader only as long as Write
    // allows.
    const bool unwaited = options_.wait != OutputWait::kForReader;
    const int fd = OpenFinal(O_WRONLY | (unwaited ? O_NONBLOCK : 0));
    struct stat st;
    // The name may hold something else than at the look: a regular file is never written over
    // where it stands here, and a pipe only as the rule for sticky folders allows.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || !TrustedIn(folder_, st))) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    ownDescription_ = unwaited;
    socket_ = fd_ >= 0 && S_ISSOCK(st.st_mode);
}

// What the look found at the name (named; none: nothing) is the file the writer holds locked.
bool OutputFile::IsLockedTarget(const struct stat* named) const {
    struct stat held;
    return named != nullptr && S_ISREG(named->st_mode) && ::fstat(options_.lockedTarget, &held) == 0 &&
           SameFile(*named, held);
}

bool OutputFile::OpenReplacing(const struct stat& named) {
    // Opening it for writing, without cutting it, asks the system whether this user may. It is
    // held until the end: an in-place write reads its old bytes and copies the new ones into it.
    // A file the writer holds locked is taken as it holds it, its lock with it.
    int existing = options_.lockedTarget >= 0 ? ::fcntl(options_.lockedTarget, F_DUPFD_CLOEXEC, 3)
                                              : OpenFinal(O_RDWR | O_NONBLOCK);
    if (existing < 0 && errno == EACCES && options_.lockedTarget < 0) existing = OpenFinal(O_WRONLY | O_NONBLOCK);
    if (existing < 0) return !NameMovedSinceTheLook(true, errno);
    struct stat opened;
    const Locking locking = LockWhatTheNameHolds(Place(), existing, &named, opened);
    if (locking != Locking::kLocked) {
        const int error = errno;
        ::close(existing);
        errno = error;
        return locking == Locking::kFailed;
    }
    // Under the lock, what it holds is what the output may replace (looked at once more at the end).
    const bool filled = options_.replaces == OutputOptions::Replaces::kEmptyFile && !StillEmpty(existing);
    if (filled || (options_.derivedName && ::fstat(existing, &opened) == 0 && opened.st_nlink > 1)) {
        ::close(existing);
        errno = filled ? EEXIST : EMLINK;
        return true;
    }
    ClearNonBlocking(existing);
    existing_ = existing;
    if (!kernelFollows_ && OpenTemporary(0600)) return true;
    // No file can be made beside it: the new bytes are made elsewhere and copied in at the end.
    const bool inPlace = kernelFollows_ || (options_.inPlaceFallback && InPlaceServes(errno));
    if (inPlace && (fd_ = OpenScratch()) >= 0) {
        regular_ = seekable_ = true;
        return true;
    }
    CloseIfOpen(existing_);
    return true;
}

bool OutputFile::OpenAppending(const struct stat* named) {
    if (named == nullptr) {
        if (!kernelFollows_) return OpenAppendingNew();
        errno = ENOENT;   // another process's descriptor, with no file behind it
        return true;
    }
    // A stop waits until the append is registered to be cut back.
    const StopsHeld held;
    const int fd = OpenFinal(O_WRONLY | O_APPEND | O_NONBLOCK);
    if (fd < 0) return !NameMovedSinceTheLook(true, errno);
    return TakeAppended(fd, named, false);
}

// A missing file is made as a new name's replacement is: aside, locked from its making, and given
// the name only while none holds it, so that another append never finds it at the name before
// this one is done with it, nor this one removes what another has written.
bool OutputFile::OpenAppendingNew() {
    if (!OpenTemporary(0666, O_APPEND)) return true;
    // The stop's undo moves with the file: the name it takes is covered from the same moment.
    const StopsHeld held;
    CoverNameOnStop();
    const struct stat made = TemporaryIdentity();
    const FreeName taken = TakeFreeName(folder_, temp_, name_, fd_, made);
    if (taken == FreeName::kTaken && NameHolds(Place(), fd_)) {
        // A second name whose first could not go afterwards: both stay covered.
        struct stat own;
        return TakeMadeFile(::fstatat(folder_, temp_.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(own, made));
    }
    const int error = errno;
    if (taken == FreeName::kTaken) temp_.clear();   // it holds the name no more: nothing of it is left to remove
    Discard();
    regular_ = seekable_ = false;
    errno = error;
    if (taken != FreeName::kNoRoad) return taken == FreeName::kFailed;
    // Nor links: made at the name as any create makes it. A plain rename after a look would
    // replace a file another append had just made and written.
    const int fd = OpenFinal(O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
    if (fd < 0) return !NameMovedSinceTheLook(false, errno);
    return TakeAppended(fd, nullptr, true);
}

// The file made aside stands at the name: the append goes on with it, its temporary name gone
// (or, where it could not go, still covered by the stop's undo).
bool OutputFile::TakeMadeFile(bool temporaryStays) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) st.st_size = 0;
    startLength_ = st.st_size;
    made_ = startLength_ == 0;
    if (undoSlot_ >= 0) {
        StopUndo& undo = stopUndo[undoSlot_];
        undo.fd = fd_;
        undo.length = startLength_;
        if (!temporaryStays) undo.names[0][0] = '\0';
        if (!made_) undo.names[1][0] = '\0';
    }
    temp_.clear();
    return true;
}

// fd, opened at the name over what the look found there (named), or made there (none), is taken
// once it holds the lock and the name is seen to hold it. The length it is cut back to is read
// then: what another writer added before stays. A file made here whose lock another writer took
// belongs to that writer, and stays.
bool OutputFile::TakeAppended(int fd, const struct stat* named, bool made) {
    struct stat st {};
    const Locking locking = LockWhatTheNameHolds(Place(), fd, named, st);
    if (locking != Locking::kLocked) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return locking == Locking::kFailed;
    }
    ClearNonBlocking(fd);
    fd_ = fd;
    regular_ = seekable_ = true;
    startLength_ = st.st_size;
    // Removed again only while it holds nothing but this writer's bytes.
    made_ = made && startLength_ == 0;
    UndoOnStop(made_ ? name_ : std::string(), fd_);
    return true;
}

// An append by rename: the new file starts as a copy of the old one, and the appended bytes go
// after it.
bool OutputFile::TakeOldBytes() {
    struct stat old;
    if (::fstat(existing_, &old) != 0 || !CopyBytes(existing_, fd_, old.st_size) ||
        ::lseek(fd_, old.st_size, SEEK_SET) != old.st_size)
        return false;
    startLength_ = old.st_size;
    return true;
}

bool OutputFile::OpenTemporary(mode_t mode, int flags) {
    // A stop waits until the file made is registered to be removed again.
    const StopsHeld held;
    std::string temp;
    struct stat made {};
    // Read back by an in-place write at the end. Locked before it can take the name, so that no
    // other writer takes it there from this one (see Commit).
    const int fd = MakeAside(folder_, name_, O_RDWR | flags, mode, temp, made);
    if (fd < 0) return false;
    fd_ = fd;
    temp_ = std::move(temp);
    tempDevice_ = made.st_dev;
    tempInode_ = made.st_ino;
    regular_ = seekable_ = true;
    UndoOnStop(temp_, -1);
    return true;
}

struct stat OutputFile::TemporaryIdentity() const {
    struct stat made {};
    made.st_dev = tempDevice_;
    made.st_ino = tempInode_;
    return made;
}

void OutputFile::UndoOnStop(const std::string& removed, int cutBack) {
    struct stat made;
    if (!undoOnStop || removed.size() > NAME_MAX || ::fstat(fd_, &made) != 0) return;
    StopUndo undo;
    undo.folder = folder_;
    std::memcpy(undo.names[0], removed.c_str(), removed.size() + 1);
    undo.device = made.st_dev;
    undo.inode = made.st_ino;
    undo.fd = cutBack;
    undo.length = startLength_;
    undoSlot_ = KeepStopUndo(undo);
}

void OutputFile::CoverNameOnStop() {
    if (undoSlot_ < 0 || name_.size() > NAME_MAX) return;
    const StopsHeld held;
    std::memcpy(stopUndo[undoSlot_].names[1], name_.c_str(), name_.size() + 1);
}

void OutputFile::ForgetOnStop() {
    if (undoSlot_ < 0) return;
    const StopsHeld held;
    stopUndo[undoSlot_].used = false;
    undoSlot_ = -1;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto* p = static_cast<const char*>(data);
    if (options_.wait == OutputWait::kForReader || regular_) {
        failed_ = !WriteWhole(fd_, p, size);
        return !failed_;
    }
    const int patience = options_.wait == OutputWait::kNever ? kReaderPatienceMs : 0;
    const UnwaitedWrites how = ownDescription_ ? UnwaitedWrites::kOwn
                               : socket_       ? UnwaitedWrites::kSocket
                                               : UnwaitedWrites::kBounded;
    const Unwaited result = WriteWithin(fd_, p, size, patience, how);
    // Once a write has failed or given up on its reader, nothing more goes out: it would follow
    // a gap.
    wouldHaveWaited_ = result == Unwaited::kWouldWait;
    failed_ = result != Unwaited::kWritten;
    return !failed_;
}

bool OutputFile::Append(const void* data, size_t size) {
    if (fd_ < 0) return false;
    struct stat before;
    const bool cutBack = seekable_ && mode_ == Mode::kAppend && ::fstat(fd_, &before) == 0;
    if (Write(data, size)) return true;
    if (cutBack && ::ftruncate(fd_, before.st_size) == 0 && made_ && before.st_size == 0) RemoveMade();
    return false;
}

void OutputFile::DropAppended() {
    if (fd_ >= 0 && seekable_ && mode_ == Mode::kAppend) CutBackAppended();
    Discard();
}

void OutputFile::CutBackAppended() {
    if (::ftruncate(fd_, startLength_) == 0 && made_) RemoveMade();
}

void OutputFile::RemoveMade() {
    struct stat own;
    if (folder_ >= 0 && ::fstat(fd_, &own) == 0) RemoveIfStill(folder_, name_.c_str(), own.st_dev, own.st_ino);
}

bool OutputFile::ReplacedFile(struct stat& replaced) const {
    return existing_ >= 0 && ::fstat(existing_, &replaced) == 0;
}

bool OutputFile::StillNamed() const {
    struct stat named, opened;
    return fd_ >= 0 && folder_ >= 0 && ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd_, &opened) == 0 && SameFile(named, opened);
}

std::FILE* OutputFile::Stream() {
    if (stream_ != nullptr || fd_ < 0) return stream_;
    // A regular file, and a console tool's pipe, take plain writes; any other output is written
    // only as Write allows. That stream leaves the descriptor to Close.
    streamThroughWrite_ = !regular_ && options_.wait != OutputWait::kForReader;
    const cookie_io_functions_t throughWrite{.read = nullptr, .write = WriteThroughOutput, .seek = nullptr,
                                             .close = nullptr};
    stream_ = streamThroughWrite_ ? ::fopencookie(this, "wb", throughWrite) : ::fdopen(fd_, "wb");
    return stream_;
}

bool OutputFile::Close() {
    bool ok = true;
    if (stream_ != nullptr) {
        ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
        ok = std::fclose(stream_) == 0 && ok;
    }
    if ((stream_ == nullptr || streamThroughWrite_) && fd_ >= 0) ok = ::close(fd_) == 0 && ok;
    stream_ = nullptr;
    streamThroughWrite_ = false;
    fd_ = -1;
    return ok;
}

void OutputFile::Discard() {
    if (fd_ < 0) return;
    const StopsHeld held;
    ForgetOnStop();
    RemoveTemporary();
    Close();
    CloseIfOpen(existing_);
}

void OutputFile::RemoveTemporary() {
    if (!temp_.empty()) RemoveIfStill(folder_, temp_.c_str(), tempDevice_, tempInode_);
    temp_.clear();
}

// A file that must stay empty until the new one takes its place (OutputOptions::replaces).
bool OutputFile::StillEmpty(int fd) const {
    struct stat st;
    return options_.replaces != OutputOptions::Replaces::kEmptyFile || (::fstat(fd, &st) == 0 && st.st_size == 0);
}

// Gives the temporary file a name that holds no file: a file given it since the look is not
// replaced. Where the file system takes neither rename flag nor links, the name is looked at once
// more and then renamed over.
bool OutputFile::TakeNewName() {
    switch (TakeFreeName(folder_, temp_, name_, fd_, TemporaryIdentity())) {
    case FreeName::kTaken:
        return true;
    case FreeName::kTakenFirst:
        errno = EEXIST;
        return false;
    case FreeName::kFailed:
        return false;
    case FreeName::kNoRoad:
        break;
    }
    struct stat named;
    if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
}

// The old file was moved away: the new one takes the name it left free, as a new name's does,
// and one kept aside (CommitKeepingAside) waits as a new name's does, with nothing to put back.
bool OutputFile::TakeNameLeftFree() {
    tookNameLeftFree_ = TakeNewName();
    return tookNameLeftFree_;
}

OutputFile::AtTheName OutputFile::WhatTheNameHolds() const {
    struct stat named, locked;
    if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? AtTheName::kNothing : AtTheName::kAnother;
    return ::fstat(existing_, &locked) == 0 && SameFile(named, locked) ? AtTheName::kTarget : AtTheName::kAnother;
}

bool OutputFile::RenameOverName() {
    if (existing_ < 0) return TakeNewName();
    struct stat locked, named;
    if (::fstat(existing_, &locked) != 0) return false;
    // The exchange puts what the name held at the temporary name, where it is looked at: only the
    // file this output locked is let go, and anything else given the name meanwhile gets it back.
    // A file that had to stay empty is looked at once its name is gone, so that nothing a writer
    // without the lock added to it just before is lost: it then gets its name back.
    if (::renameat2(folder_, temp_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE) == 0) {
        const bool same = ::fstatat(folder_, temp_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, locked);
        if (same && StillEmpty(existing_)) {
            // Kept aside, the replaced file waits at the temporary name for the writer's word.
            if (keepAside_) return KeepAside(temp_, locked);
            RemoveIfStill(folder_, temp_.c_str(), locked.st_dev, locked.st_ino);
            return true;
        }
        ::renameat2(folder_, temp_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE);
        errno = ESTALE;
        return false;
    }
    // The old file was moved away, and nothing holds the name: the new one takes it, and the old
    // one keeps its bytes wherever it went.
    if (errno == ENOENT && WhatTheNameHolds() == AtTheName::kNothing) return TakeNameLeftFree();
    if (errno != EINVAL) return false;
    // A file system that does not exchange (NFS, CIFS): the name is looked at just before.
    switch (WhatTheNameHolds()) {
    case AtTheName::kNothing:
        return TakeNameLeftFree();
    case AtTheName::kAnother:
        errno = ESTALE;
        return false;
    case AtTheName::kTarget:
        break;
    }
    if (keepAside_) return RenameSettingAside(locked);
    if (!StillEmpty(existing_)) {
        errno = ESTALE;
        return false;
    }
    return ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
}

// The bytes go into the file the output was opened over, where it stands, only while the name
// still holds it. Moved away, it keeps its bytes, and the new ones take the name left free, where
// a temporary file beside it holds them; another file given the name stays, and the write fails.
// renamed: the new file took the name.
bool OutputFile::CopyIntoTarget(bool& renamed) {
    // A descriptor of another process, which only the kernel follows, is written wherever it leads.
    const AtTheName at = kernelFollows_ ? AtTheName::kTarget : WhatTheNameHolds();
    if (at == AtTheName::kNothing && !temp_.empty()) {
        renamed = ::fsync(fd_) == 0 && TakeNameLeftFree();
        return renamed;
    }
    if (at != AtTheName::kTarget || !StillEmpty(existing_)) {
        errno = ESTALE;
        return false;
    }
    return CopyInPlace(fd_, existing_);
}

// Where the file system does not exchange, the file at the name is given a temporary name first,
// a second name or, where links are refused, a rename aside, and only the file this output locked
// is kept so; then the new file takes the name by a plain rename, as without a file kept aside.
// What was set aside goes back when that fails.
bool OutputFile::RenameSettingAside(const struct stat& locked) {
    std::string aside;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        std::string name = TemporaryName(name_);
        if (::linkat(folder_, name_.c_str(), folder_, name.c_str(), 0) == 0) {
            linked = true;
            aside = std::move(name);
            continue;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
        // Nor links: a plain rename would replace what stands at the temporary name, which is
        // looked at just before.
        struct stat taken;
        if (::fstatat(folder_, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return false;
        aside = std::move(name);
    }
    if (aside.empty()) {
        errno = EEXIST;
        return false;
    }
    struct stat kept {};
    int error = ESTALE;
    if (::fstatat(folder_, aside.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(kept, locked) &&
        StillEmpty(existing_)) {
        if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0) return KeepAside(aside, locked);
        error = errno;
    }
    if (linked) (void)RemoveIfStill(folder_, aside.c_str(), kept.st_dev, kept.st_ino);
    else (void)PutBackAt(folder_, name_.c_str(), 0, 0, aside.c_str());
    errno = error;
    return false;
}

// The replaced file, now at its temporary name, is held locked for ConfirmReplacement or PutBack.
bool OutputFile::KeepAside(const std::string& name, const struct stat& old) {
    aside_.old = existing_;
    existing_ = -1;
    aside_.name = name;
    aside_.oldDevice = old.st_dev;
    aside_.oldInode = old.st_ino;
    return true;
}

bool OutputFile::CommitKeepingAside(int* kept) {
    if (kept != nullptr) *kept = -1;
    if (fd_ < 0 || temp_.empty()) return Commit(kept);
    // The new file's lock outlasts the commit on a descriptor of its own, taken before anything
    // is changed.
    struct stat fresh;
    aside_.fresh = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (aside_.fresh < 0 || ::fstat(aside_.fresh, &fresh) != 0) {
        DropAside();
        Discard();
        return false;
    }
    aside_.freshDevice = fresh.st_dev;
    aside_.freshInode = fresh.st_ino;
    const bool newName = existing_ < 0;
    // A stop finds the output before its commit or waiting, with the undo of either.
    const StopsHeld held;
    keepAside_ = true;
    const bool ok = Commit(kept);
    keepAside_ = false;
    // A new name is taken only by a rename; a file replaced was kept aside, or written in place,
    // or moved away meanwhile, its name left free.
    aside_.waiting = newName || aside_.old >= 0 || tookNameLeftFree_;
    if (ok && aside_.waiting) {
        PutBackOnStop();
        return true;
    }
    // A commit that failed once its file had the name (the close) takes it away again.
    const int error = errno;
    if (aside_.waiting) PutBack();
    else DropAside();
    errno = error;
    return ok;
}

void OutputFile::ConfirmReplacement() {
    if (!aside_.waiting) return;
    const StopsHeld held;
    if (aside_.old >= 0) (void)RemoveIfStill(folder_, aside_.name.c_str(), aside_.oldDevice, aside_.oldInode);
    DropAside();
}

bool OutputFile::PutBack() {
    if (!aside_.waiting) return false;
    const StopsHeld held;
    const bool back = PutBackAt(folder_, name_.c_str(), aside_.freshDevice, aside_.freshInode,
                                aside_.old >= 0 ? aside_.name.c_str() : "");
    DropAside();
    return back;
}

// A console tool's stop while the replacement waits puts back as PutBack does.
void OutputFile::PutBackOnStop() {
    if (!undoOnStop || name_.size() > NAME_MAX || aside_.name.size() > NAME_MAX) return;
    StopUndo undo;
    undo.folder = folder_;
    std::memcpy(undo.names[0], name_.c_str(), name_.size() + 1);
    undo.device = aside_.freshDevice;
    undo.inode = aside_.freshInode;
    std::memcpy(undo.aside, aside_.name.c_str(), aside_.name.size() + 1);
    undoSlot_ = KeepStopUndo(undo);
}

// Ends what waits: its stop undo goes, then both locks.
void OutputFile::DropAside() {
    if (aside_.waiting) ForgetOnStop();
    CloseIfOpen(aside_.fresh);
    CloseIfOpen(aside_.old);
    aside_ = {};
}

bool OutputFile::Commit(int* kept) {
    if (kept != nullptr) *kept = -1;
    if (fd_ < 0) return false;
    // What may be handed over is taken before anything is changed, so that a commit that cannot
    // hand its file over fails with the name as it was: the new bytes, or the target that takes
    // them in place.
    Handed handed;
    if (kept != nullptr && !handed.Take(fd_, existing_)) {
        Discard();
        return false;
    }
    // A console tool's stop waits until the file is whole, old or new.
    const StopsHeld held;
    bool ok = !failed_ && (stream_ == nullptr || (std::fflush(stream_) == 0 && !std::ferror(stream_)));
    if (temp_.empty() && existing_ < 0) {   // written where it stands
        // A pipe or a device refuses fsync; only a regular file of our own is synced.
        if (seekable_ && ok) ok = ::fsync(fd_) == 0;
        // An append that failed is taken back whole while its lock is still held.
        if (!ok && seekable_ && mode_ == Mode::kAppend) {
            const int error = errno;
            CutBackAppended();
            errno = error;
        }
        ForgetOnStop();
        ok = Close() && ok;
        if (ok) handed.Give(true, kept);
        return ok;
    }
    if (!ok) {
        // A replacement whose bytes did not all go out is dropped: the target keeps its old ones.
        Discard();
        return false;
    }
    struct stat old;
    bool byRename = !temp_.empty();
    if (byRename && existing_ >= 0) {
        // A rename keeps the file only when the new one has its owner, group, mode and extended
        // attributes and the old one no second name that would keep the old bytes. The settings
        // file is renamed over even then: it is never written in place.
        const bool kept = ::fstat(existing_, &old) == 0 && TakeOwnerModeAndAttributes(fd_, existing_, old) &&
                          old.st_nlink <= 1;
        byRename = kept || !options_.inPlaceFallback;
    }
    // What is renamed must be on the disk before its name is; an in-place copy syncs the target.
    if (byRename) ok = ::fsync(fd_) == 0;
    bool renamed = false;
    int error = ok ? 0 : errno;
    if (byRename && ok) {
        // The temporary file stays open: a rename the folder or the file refuses (a sticky
        // folder and another user's file, a file that is a mount point) gets the bytes in place.
        renamed = RenameOverName();
        error = renamed ? 0 : errno;
        ok = renamed || (existing_ >= 0 && options_.inPlaceFallback && InPlaceServes(error));
    }
    // Given to the old file's owner, the temporary file would be as hard to remove.
    if (!renamed && !temp_.empty()) (void)::fchown(fd_, ::geteuid(), ::getegid());
    if (ok && !renamed) {
        ok = CopyIntoTarget(renamed);
        error = ok ? 0 : errno;
    }
    ForgetOnStop();
    // A temporary file that did not take the name goes while it is still locked: after an
    // exchange that was undone it stood at the name for a moment, and a writer that opened it
    // there finds it without a name once the lock is its own.
    if (!renamed) RemoveTemporary();
    temp_.clear();
    if (!Close() && ok) {
        ok = false;
        error = errno;
    }
    CloseIfOpen(existing_);
    // What the name holds now is not what this output may replace.
    errno = error == ESTALE && options_.replaces != OutputOptions::Replaces::kAnything ? EEXIST : error;
    if (ok) handed.Give(renamed, kept);
    return ok;
}

OutputFile::Handed::~Handed() {
    const int error = errno;
    CloseIfOpen(own);
    CloseIfOpen(target);
    errno = error;
}

bool OutputFile::Handed::Take(int fd, int existing) {
    own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    target = existing >= 0 ? ::fcntl(existing, F_DUPFD_CLOEXEC, 3) : -1;
    return own >= 0 && (existing < 0 || target >= 0);
}

void OutputFile::Handed::Give(bool ownFile, int* kept) {
    if (kept == nullptr) return;
    int& given = ownFile || target < 0 ? own : target;
    *kept = given;
    given = -1;
}

bool WriteReplacingFile(const std::string& path, std::string_view bytes, const OutputOptions& options) {
    OutputFile out(path, OutputFile::Mode::kReplace, options);
    return out.IsOpen() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}
