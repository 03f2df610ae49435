#include "common/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace {

// The name a chain of symbolic links finally leads to: the path itself when it is no link,
// empty when the chain cannot be followed. A relative link is read from the link's folder.
std::string FinalName(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        std::string link = std::filesystem::read_symlink(path, ec).string();
        if (ec || link.empty()) return {};
        const size_t slash = path.rfind('/');
        if (link[0] != '/' && slash != std::string::npos) link = path.substr(0, slash + 1) + link;
        path = std::move(link);
    }
    return {};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name still leads to the open file.
bool StillNames(const std::string& path, int fd) {
    struct stat named, opened;
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

void ClearNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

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
// no window hangs on a pipe or device that nobody empties.
constexpr int kReaderPatienceMs = 2000;

// A pipe or terminal that another process also writes cannot be switched to non-blocking
// writes without changing them for that process too. A piece no longer than PIPE_BUF, written
// once poll reports room, goes out without waiting. The reader may take nothing for patienceMs
// (0: not at all) before the write gives up; each piece it takes starts that time again.
enum class Unwaited { kWritten, kWouldWait, kFailed };

Unwaited WriteWithin(int fd, const char* p, size_t size, int patienceMs) {
    using Clock = std::chrono::steady_clock;
    const auto patience = std::chrono::milliseconds(patienceMs);
    auto deadline = Clock::now() + patience;
    while (size > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0 || (ready.revents & (POLLERR | POLLNVAL))) return Unwaited::kFailed;
        if (polled == 0 || !(ready.revents & POLLOUT)) return Unwaited::kWouldWait;
        const ssize_t n = ::write(fd, p, size < PIPE_BUF ? size : PIPE_BUF);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() >= deadline) return Unwaited::kWouldWait;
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

// Gives the new file the old one's owner and group as far as this process may (root both, a
// member of the old file's group that group), then its mode, after them because a change of owner
// clears the set-user and set-group bits. True when the new file has all three of the old.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
    return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// The new bytes copied over the old ones, for a file a rename would change (another owner, more
// links) or may not replace. The old bytes are set aside first, so that a copy that fails puts
// them back. The lock the PMD 32 and the disk tools hold an image under keeps this off an image
// they use.
bool CopyInPlace(int from, int target) {
    if (::flock(target, LOCK_EX | LOCK_NB) != 0) return false;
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
    ::flock(target, LOCK_UN);
    return ok;
}

// The stdio stream of an output whose writes must not wait: each piece stdio hands on goes
// through OutputFile::Write, and a piece it refuses sets the stream's error.
ssize_t WriteThroughOutput(void* output, const char* data, size_t size) {
    return static_cast<OutputFile*>(output)->Write(data, size) ? static_cast<ssize_t>(size) : 0;
}

}  // namespace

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
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    std::FILE* file = nullptr;
    // Only once it is known to be a regular file may it be cut.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (access != RegularAccess::kCreate || ::ftruncate(fd, 0) == 0)) {
        ClearNonBlocking(fd);
        file = ::fdopen(fd, access == RegularAccess::kRead ? "rb" : "r+b");
    }
    if (file == nullptr) ::close(fd);
    return file;
}

OutputFile::OutputFile(const std::string& path, Mode mode, const OutputOptions& options)
    : options_(options), mode_(mode), target_(path) {
    const int held = HeldDescriptorOf(path);
    if (held >= 0) {
        if (!options_.regularFileOnly) OpenHeld(held);
        return;
    }
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return;
    if (exists && S_ISDIR(st.st_mode)) return;
    if (exists && !S_ISREG(st.st_mode)) {
        if (!options_.regularFileOnly) OpenSpecial(path);
        return;
    }
    if (mode == Mode::kAppend)
        OpenAppending(path);
    else if (exists)
        OpenReplacing(path, st);
    else if (!(target_ = FinalName(path)).empty())
        OpenTemporary();   // a new name, or a link to a missing file, which makes that file
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::OpenHeld(int held) {
    const int flags = ::fcntl(held, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
    fd_ = ::fcntl(held, F_DUPFD_CLOEXEC, 3);
    struct stat st;
    regular_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

void OutputFile::OpenSpecial(const std::string& path) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    // Without a reader a named pipe then refuses the open (ENXIO) instead of waiting for one,
    // and the descriptor stays non-blocking: a write waits for its reader only as long as Write
    // allows.
    if (options_.wait != OutputWait::kForReader) flags |= O_NONBLOCK;
    fd_ = ::open(path.c_str(), flags);
}

void OutputFile::OpenReplacing(const std::string& path, const struct stat& named) {
    // A link is replaced at the file it names, so the link stays. A file whose name is gone (a
    // descriptor of another process, under /proc) has nothing to replace: it is written in place.
    target_ = FinalName(path);
    struct stat final;
    const bool hasName = !target_.empty() && ::lstat(target_.c_str(), &final) == 0 && SameFile(final, named);
    // Opening it for writing, without cutting it, asks the system whether this user may. It is
    // held until the end: an in-place write reads its old bytes and copies the new ones into it.
    const char* name = hasName ? target_.c_str() : path.c_str();
    const int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    int existing = ::open(name, O_RDWR | flags);
    if (existing < 0 && errno == EACCES) existing = ::open(name, O_WRONLY | flags);
    if (existing < 0) return;
    struct stat opened;
    if (::fstat(existing, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(named, opened)) {
        ::close(existing);
        return;
    }
    ClearNonBlocking(existing);
    existing_ = existing;
    if (hasName && OpenTemporary()) return;
    // No file can be made beside it (a folder this user may not write): the new bytes are made
    // elsewhere and copied in at the end.
    const bool inPlace = !hasName || (options_.inPlaceFallback && (errno == EACCES || errno == EPERM));
    if (inPlace && (fd_ = OpenScratch()) >= 0) {
        regular_ = seekable_ = true;
        return;
    }
    ::close(existing_);
    existing_ = -1;
}

void OutputFile::OpenAppending(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        target_ = FinalName(path);   // a link to a missing file makes that file
        if (target_.empty()) return;
        fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        made_ = fd >= 0;
    }
    struct stat st;
    if (fd < 0) return;
    // Between the look at the name and the open, it may have become something else.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    ClearNonBlocking(fd);
    fd_ = fd;
    regular_ = seekable_ = true;
    startLength_ = st.st_size;
}

bool OutputFile::OpenTemporary() {
    static std::atomic<unsigned> serial{0};
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = target_.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // A long but valid name leaves no room for the suffix: the temporary name takes less of it.
        const size_t keep = name.size() + suffix.size() > NAME_MAX ? NAME_MAX - suffix.size() : name.size();
        std::string temp = folder + name.substr(0, keep) + suffix;
        // Read back by an in-place write at the end.
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (fd_ < 0) return false;
    const auto* p = static_cast<const char*>(data);
    if (options_.wait == OutputWait::kForReader || regular_) return WriteWhole(fd_, p, size);
    // Once a write has given up on its reader, nothing more goes out: it would follow a gap.
    if (wouldHaveWaited_) return false;
    const int patience = options_.wait == OutputWait::kNever ? kReaderPatienceMs : 0;
    const Unwaited result = WriteWithin(fd_, p, size, patience);
    wouldHaveWaited_ = result == Unwaited::kWouldWait;
    return result == Unwaited::kWritten;
}

bool OutputFile::Append(const void* data, size_t size) {
    if (fd_ < 0) return false;
    struct stat before;
    const bool cutBack = seekable_ && mode_ == Mode::kAppend && ::fstat(fd_, &before) == 0;
    if (Write(data, size)) return true;
    if (cutBack && ::ftruncate(fd_, before.st_size) == 0 && made_ && before.st_size == 0 && StillNames(target_, fd_))
        RemoveRegularFile(target_);
    return false;
}

void OutputFile::DropAppended() {
    if (fd_ >= 0 && seekable_ && mode_ == Mode::kAppend && ::ftruncate(fd_, startLength_) == 0 && made_ &&
        StillNames(target_, fd_))
        RemoveRegularFile(target_);
    Discard();
}

bool OutputFile::StillNamed() const { return fd_ >= 0 && StillNames(target_, fd_); }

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
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (existing_ >= 0) ::close(existing_);
    existing_ = -1;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return false;
    bool ok = stream_ == nullptr || (std::fflush(stream_) == 0 && !std::ferror(stream_));
    if (temp_.empty() && existing_ < 0) {   // written where it stands
        // A pipe or a device refuses fsync; only a regular file of our own is synced.
        if (seekable_) ok = ::fsync(fd_) == 0 && ok;
        return Close() && ok;
    }
    struct stat old;
    bool byRename = !temp_.empty();
    if (byRename && existing_ >= 0) {
        // A rename keeps the file only when the new one has its owner, group and mode and the
        // old one no second name that would keep the old bytes. The settings file is renamed over
        // even then: it is never written in place.
        const bool kept = ::fstat(existing_, &old) == 0 && TakeOwnerAndMode(fd_, old) && old.st_nlink <= 1;
        byRename = kept || !options_.inPlaceFallback;
    }
    // What is renamed must be on the disk before its name is; an in-place copy syncs the target.
    if (byRename) ok = ok && ::fsync(fd_) == 0;
    bool renamed = false;
    if (byRename && ok) {
        // The temporary file stays open: a folder that refuses the rename (a sticky folder and
        // another user's file) gets the bytes in place.
        renamed = ::rename(temp_.c_str(), target_.c_str()) == 0;
        ok = renamed || (existing_ >= 0 && options_.inPlaceFallback && (errno == EPERM || errno == EACCES));
        // Given to the old file's owner, the temporary file would be as hard to remove.
        if (!renamed) (void)::fchown(fd_, ::geteuid(), ::getegid());
    }
    if (ok && !renamed) ok = CopyInPlace(fd_, existing_);
    ok = Close() && ok;
    if (!renamed && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (existing_ >= 0) ::close(existing_);
    existing_ = -1;
    return ok;
}

bool WriteReplacingFile(const std::string& path, std::string_view bytes, const OutputOptions& options) {
    OutputFile out(path, OutputFile::Mode::kReplace, options);
    return out.IsOpen() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}
