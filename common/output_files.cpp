#include "common/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

constexpr long kProcSuperMagic = 0x9fa0;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void ClearNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

void CloseIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The folder part of a path opened as a place to work in (the kernel follows any link on the
// way, under the machine's own rules), and its last part into name.
int OpenFolderOf(int base, const std::string& path, std::string& name) {
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether this process may follow a link in the folder. The kernel's rule for sticky folders
// (fs.protected_symlinks), applied whatever the machine's setting, as the link is followed here
// and not by the kernel: in a sticky folder that everyone may write, only a link of this user's
// or of the folder's owner, so that another user's link cannot send a write elsewhere.
bool MayFollow(int folder, const struct stat& link) {
    struct stat dir;
    if (::fstat(folder, &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

bool InProcFileSystem(int folder) {
    struct statfs fs;
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == kProcSuperMagic;
}

// Where a name finally leads, once its links are followed: the folder it lies in, held open, and
// its last part there.
struct FinalPlace {
    int folder = -1;
    std::string name;
    bool kernelFollows = false;   // a link under /proc, which only the kernel can follow
};

// Follows the path's links one by one, so that the name is looked at once: the temporary file,
// the rename and an append's create all go to the one folder and name found now, and a link made
// in their place later is replaced, not followed. st is what the name holds when exists. False
// (place.folder closed) when the path leads nowhere this process may write: a folder it cannot
// reach, a loop, or another user's link in a sticky folder.
bool ResolveForWriting(const std::string& path, FinalPlace& place, struct stat& st, bool& exists) {
    place.folder = OpenFolderOf(AT_FDCWD, path, place.name);
    for (int hops = 0; place.folder >= 0 && hops < 40; ++hops) {
        if (place.name.empty() || place.name == "." || place.name == "..") {
            exists = true;
            st.st_mode = S_IFDIR;
            return true;
        }
        if (::fstatat(place.folder, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            exists = false;
            if (errno == ENOENT) return true;
            break;
        }
        exists = true;
        if (!S_ISLNK(st.st_mode)) return true;
        if (InProcFileSystem(place.folder)) {
            // A descriptor of another process: what it names may have no name left (a deleted
            // file, a pipe), so the kernel follows it, and a file is written in place.
            place.kernelFollows = true;
            if (::fstatat(place.folder, place.name.c_str(), &st, 0) == 0) return true;
            break;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(place.folder, place.name.c_str(), link, sizeof link);
        if (!MayFollow(place.folder, st) || length <= 0 || length == static_cast<ssize_t>(sizeof link)) break;
        const std::string text(link, static_cast<size_t>(length));
        const int next = OpenFolderOf(text[0] == '/' ? AT_FDCWD : place.folder, text, place.name);
        CloseIfOpen(place.folder);
        place.folder = next;
    }
    CloseIfOpen(place.folder);
    return false;
}

int OpenAtPlace(const FinalPlace& place, int flags, mode_t mode = 0) {
    return ::openat(place.folder, place.name.c_str(),
                    flags | O_NOCTTY | O_CLOEXEC | (place.kernelFollows ? 0 : O_NOFOLLOW), mode);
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

// The process's file mode mask, read without setting it (another thread may be making files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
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

enum class Unwaited { kWritten, kWouldWait, kFailed };

// How a descriptor is written without waiting for a reader that takes nothing.
enum class UnwaitedWrites {
    kOwn,          // a description of our own, non-blocking
    kSocket,       // shared, but each send may be told not to wait
    kSharedPipe,   // shared and blocking: only a piece poll has made room for
};

// Writes that never wait longer than patienceMs (0: not at all) for a reader that takes nothing;
// each piece it takes starts that time again. A pipe that another process also writes cannot be
// switched to non-blocking writes without changing them for that process too, but a piece no
// longer than PIPE_BUF, written once poll reports room, goes into it without waiting.
Unwaited WriteWithin(int fd, const char* p, size_t size, int patienceMs, UnwaitedWrites how) {
    using Clock = std::chrono::steady_clock;
    const auto patience = std::chrono::milliseconds(patienceMs);
    auto deadline = Clock::now() + patience;
    const bool shared = how == UnwaitedWrites::kSharedPipe;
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
        if (shared)
            if (const Unwaited room = awaitRoom(); room != Unwaited::kWritten) return room;
        const ssize_t n = how == UnwaitedWrites::kSocket
                              ? ::send(fd, p, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(fd, p, shared && size > PIPE_BUF ? PIPE_BUF : size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (shared) {
                if (Clock::now() >= deadline) return Unwaited::kWouldWait;
            } else if (const Unwaited room = awaitRoom(); room != Unwaited::kWritten) {
                return room;
            }
            continue;
        }
        if (n <= 0) return Unwaited::kFailed;
        p += n;
        size -= static_cast<size_t>(n);
        deadline = Clock::now() + patience;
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

// Gives the new file the old one's extended attributes, its ACL among them, and takes away those
// the old one lacks (an ACL inherited from the folder). An attribute the new file already has
// with the same value (the security label every new file in the folder gets) counts as given.
// True when the new file ends with exactly the old one's.
bool TakeAttributes(int fd, int old) {
    std::vector<std::string> oldNames, newNames;
    if (!AttributeNames(old, oldNames) || !AttributeNames(fd, newNames)) return false;
    bool kept = true;
    std::string value, present;
    for (const std::string& name : oldNames) {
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

void IgnoreSignal(int) {}

}  // namespace

bool TakeImageLock(int fd) {
    // Only a lock that another holds refuses: a file system that keeps no locks (ENOLCK,
    // EOPNOTSUPP) has nothing to refuse.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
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

bool RemoveRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0;
}

std::FILE* OpenRegularFile(const std::string& path, RegularAccess access) {
    if (HeldDescriptorOf(path) >= 0) return nullptr;
    int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    flags |= access == RegularAccess::kRead ? O_RDONLY : O_RDWR;
    if (access == RegularAccess::kCreate) flags |= O_CREAT;
    int fd = -1;
    if (access == RegularAccess::kRead) {
        fd = ::open(path.c_str(), flags);
    } else {
        // A writer follows the name's links under the writing rule, as OutputFile does.
        FinalPlace place;
        struct stat named;
        bool exists = false;
        if (ResolveForWriting(path, place, named, exists)) fd = OpenAtPlace(place, flags, 0666);
        CloseIfOpen(place.folder);
    }
    if (fd < 0) return nullptr;
    struct stat st;
    std::FILE* file = nullptr;
    // Only once it is known to be a regular file may it be cut.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (access != RegularAccess::kCreate || ::ftruncate(fd, 0) == 0)) {
        // A reader stays non-blocking: a file that only looks regular (/proc/kmsg) then fails
        // instead of waiting. A regular file's reads never wait anyway.
        if (access != RegularAccess::kRead) ClearNonBlocking(fd);
        file = ::fdopen(fd, access == RegularAccess::kRead ? "rb" : "r+b");
    }
    if (file == nullptr) ::close(fd);
    return file;
}

OutputFile::OutputFile(const std::string& path, Mode mode, const OutputOptions& options)
    : options_(options), mode_(mode) {
    const int held = HeldDescriptorOf(path);
    if (held >= 0) {
        if (!options_.regularFileOnly) OpenHeld(held);
        return;
    }
    struct stat st;
    bool exists = false;
    FinalPlace place;
    if (!ResolveForWriting(path, place, st, exists)) return;
    folder_ = place.folder;
    name_ = std::move(place.name);
    kernelFollows_ = place.kernelFollows;
    if (exists && S_ISDIR(st.st_mode)) return;
    if (exists && !S_ISREG(st.st_mode)) {
        if (!options_.regularFileOnly) OpenSpecial();
        return;
    }
    if (mode == Mode::kAppend)
        OpenAppending(exists);
    else if (exists)
        OpenReplacing(st);
    else if (!kernelFollows_)
        OpenTemporary();   // a new name, or a link to a missing file, which makes that file
}

OutputFile::~OutputFile() {
    Discard();
    CloseIfOpen(folder_);
}

int OutputFile::OpenFinal(int flags, mode_t mode) const {
    return OpenAtPlace(FinalPlace{folder_, name_, kernelFollows_}, flags, mode);
}

void OutputFile::OpenHeld(int held) {
    const int flags = ::fcntl(held, F_GETFL);
    struct stat st;
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(held, &st) != 0) return;
    regular_ = S_ISREG(st.st_mode);
    socket_ = S_ISSOCK(st.st_mode);
    if (!regular_ && !S_ISFIFO(st.st_mode) && !socket_ && options_.wait != OutputWait::kForReader) {
        // A terminal or device that others share: a description of our own may be non-blocking
        // without changing it for them, so that a reader that takes nothing never holds a write.
        const int own = ::open(("/proc/self/fd/" + std::to_string(held)).c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened;
        if (own >= 0 && ::fstat(own, &opened) == 0 && SameFile(opened, st) && opened.st_rdev == st.st_rdev) {
            fd_ = own;
            ownDescription_ = true;
            return;
        }
        if (own >= 0) ::close(own);
    }
    fd_ = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
}

void OutputFile::OpenSpecial() {
    // Without a reader a named pipe then refuses the open (ENXIO) instead of waiting for one,
    // and the descriptor stays non-blocking: a write waits for its reader only as long as Write
    // allows.
    const bool unwaited = options_.wait != OutputWait::kForReader;
    fd_ = OpenFinal(O_WRONLY | (unwaited ? O_NONBLOCK : 0));
    ownDescription_ = unwaited;
    struct stat st;
    socket_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
}

void OutputFile::OpenReplacing(const struct stat& named) {
    // Opening it for writing, without cutting it, asks the system whether this user may. It is
    // held until the end: an in-place write reads its old bytes and copies the new ones into it.
    int existing = OpenFinal(O_RDWR | O_NONBLOCK);
    if (existing < 0 && errno == EACCES) existing = OpenFinal(O_WRONLY | O_NONBLOCK);
    if (existing < 0) return;
    struct stat opened;
    // An image that the emulator or a disk tool holds is not replaced under it.
    if (::fstat(existing, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(named, opened) ||
        !TakeImageLock(existing)) {
        ::close(existing);
        return;
    }
    ClearNonBlocking(existing);
    existing_ = existing;
    if (!kernelFollows_ && OpenTemporary()) return;
    // No file can be made beside it: the new bytes are made elsewhere and copied in at the end.
    const bool inPlace = kernelFollows_ || (options_.inPlaceFallback && InPlaceServes(errno));
    if (inPlace && (fd_ = OpenScratch()) >= 0) {
        regular_ = seekable_ = true;
        return;
    }
    CloseIfOpen(existing_);
}

void OutputFile::OpenAppending(bool exists) {
    int fd = exists ? OpenFinal(O_WRONLY | O_APPEND | O_NONBLOCK) : -1;
    if (!exists && !kernelFollows_) {
        // A new name, or a link to a missing file, which makes that file.
        fd = OpenFinal(O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
        made_ = fd >= 0;
    }
    struct stat st;
    if (fd < 0) return;
    // Between the look at the name and the open, it may have become something else; an image
    // that the emulator or a disk tool holds is not added to under it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakeImageLock(fd)) {
        ::close(fd);
        if (made_) ::unlinkat(folder_, name_.c_str(), 0);
        made_ = false;
        return;
    }
    ClearNonBlocking(fd);
    fd_ = fd;
    regular_ = seekable_ = true;
    startLength_ = st.st_size;
}

bool OutputFile::OpenTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".tmp" + RandomSuffix();
        // A long but valid name leaves no room for the suffix: the temporary name takes less of it.
        const size_t keep = name_.size() + suffix.size() > NAME_MAX ? NAME_MAX - suffix.size() : name_.size();
        std::string temp = name_.substr(0, keep) + suffix;
        // No other user reads or holds the new bytes before they take the target's place. Read
        // back by an in-place write at the end.
        const int fd = ::openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        fd_ = fd;
        temp_ = std::move(temp);
        regular_ = seekable_ = true;
        return true;
    }
    errno = EEXIST;
    return false;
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
                                               : UnwaitedWrites::kSharedPipe;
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
    if (fd_ >= 0 && seekable_ && mode_ == Mode::kAppend && ::ftruncate(fd_, startLength_) == 0 && made_)
        RemoveMade();
    Discard();
}

void OutputFile::RemoveMade() {
    if (StillNamed()) ::unlinkat(folder_, name_.c_str(), 0);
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
    Close();
    if (!temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
    temp_.clear();
    CloseIfOpen(existing_);
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    bool ok = !failed_ && (stream_ == nullptr || (std::fflush(stream_) == 0 && !std::ferror(stream_)));
    if (temp_.empty() && existing_ < 0) {   // written where it stands
        // A pipe or a device refuses fsync; only a regular file of our own is synced.
        if (seekable_ && ok) ok = ::fsync(fd_) == 0;
        return Close() && ok;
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
    } else if (byRename) {
        // A new file gets the mode any new file of this process would.
        (void)::fchmod(fd_, 0666 & ~CurrentUmask());
    }
    // What is renamed must be on the disk before its name is; an in-place copy syncs the target.
    if (byRename) ok = ::fsync(fd_) == 0;
    bool renamed = false;
    if (byRename && ok) {
        // The temporary file stays open: a rename the folder or the file refuses (a sticky
        // folder and another user's file, a file that is a mount point) gets the bytes in place.
        renamed = ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0;
        ok = renamed || (existing_ >= 0 && options_.inPlaceFallback && InPlaceServes(errno));
    }
    // Given to the old file's owner, the temporary file would be as hard to remove.
    if (!renamed && !temp_.empty()) (void)::fchown(fd_, ::geteuid(), ::getegid());
    if (ok && !renamed) ok = CopyInPlace(fd_, existing_);
    ok = Close() && ok;
    if (!renamed && !temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
    temp_.clear();
    CloseIfOpen(existing_);
    return ok;
}

bool WriteReplacingFile(const std::string& path, std::string_view bytes, const OutputOptions& options) {
    OutputFile out(path, OutputFile::Mode::kReplace, options);
    return out.IsOpen() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}
