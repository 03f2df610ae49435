#include "common/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/messages.h"

std::string MakeRelativePath(std::string_view path) {
    if (!AppDir.empty() && path.starts_with(AppDir)) return std::string(path.substr(AppDir.size()));
    return std::string(path);
}

std::string MakeAbsolutePath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (!p.empty() && p[0] == '/') return p;
    return AppDir + p;
}

namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string FindFileIgnoringCase(const std::string& folder, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {};
    namespace fs = std::filesystem;
    if (IsRegularFile(fs::path(folder) / std::string(name))) return std::string(name);
    const std::string wanted = LowerAscii(name);
    std::string best;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (LowerAscii(file) == wanted && IsRegularFile(it->path()) && (best.empty() || file < best)) best = file;
    }
    return best;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CanReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int ReadFileBlock(const std::string& path, int64_t offset, int count, void* buffer) {
    if (count < 1) return 0;
    if (offset < 0 || buffer == nullptr) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    auto* p = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        const ssize_t r = ::pread(fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            done = -1;
            break;
        }
        if (r == 0) break;
        done += static_cast<int>(r);
    }
    ::close(fd);
    return done;
}

namespace {

bool WriteAll(std::FILE* f, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

}  // namespace

int WriteFileBlock(const std::string& path, int64_t offset, int count, const void* data, bool create) {
    if (count <= 0 && !create) return 0;
    if (offset < 0 || (count > 0 && data == nullptr)) return -1;
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    if (create) {
        ReplacingFile out(path);
        if (out.File() == nullptr) return -1;
        // A pipe written in place cannot seek, not even to where it stands.
        if (size > 0 && ((offset != 0 && ::fseeko(out.File(), offset, SEEK_SET) != 0) || !WriteAll(out.File(), data, size)))
            return -1;
        return out.Commit() ? static_cast<int>(size) : -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::pwrite(fd, p + done, size - done, offset + static_cast<int64_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool closed = ::close(fd) == 0;
    return done == size && closed ? static_cast<int>(done) : -1;
}

bool CreateMediumFile(const std::string& path, int64_t size, uint8_t fill, std::string_view section) {
    bool ok = false;
    // The file is written in 128-byte pieces; a size that is not a whole number of them
    // cannot come out exact, so it fails before anything is made.
    if (size >= 0 && size % 128 == 0) {
        ReplacingFile out(path);
        if (out.File() != nullptr) {
            const std::vector<uint8_t> piece(64 * 128, fill);
            int64_t left = size;
            ok = true;
            while (ok && left > 0) {
                const size_t n = left < static_cast<int64_t>(piece.size()) ? static_cast<size_t>(left) : piece.size();
                ok = WriteAll(out.File(), piece.data(), n);
                left -= static_cast<int64_t>(n);
            }
            ok = ok && out.Commit();
        }
    }
    if (!ok && !section.empty()) {
        const std::string sec(section);
        ReportMessage(MessageIcon::Error, LangText(sec, "err.CreateMedium.Title"),
                      LangText(sec, "err.CreateMedium.Message"));
    }
    return ok;
}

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

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, OutputWait wait) : target_(path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        if (!S_ISREG(st.st_mode)) {
            OpenInPlace(path, wait);
            return;
        }
        // A link is followed to the file's own name, so that the file is replaced and the
        // link stays. A regular file with no such name (a deleted file behind /proc/self/fd)
        // cannot be replaced by name and is written in place.
        target_ = FinalName(path);
        struct stat named;
        if (target_.empty() || ::lstat(target_.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            OpenInPlace(path, wait);
            return;
        }
    } else {
        if (errno != ENOENT) return;
        target_ = FinalName(path);  // a link to a missing file makes that file
        if (target_.empty()) return;
    }
    OpenTemporary();
}

void ReplacingFile::OpenInPlace(const std::string& path, OutputWait wait) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    // Without a reader a named pipe then refuses the open (ENXIO) instead of waiting for one.
    if (wait == OutputWait::kNever) flags |= O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return;
    // Only the open must not wait: writes wait for a slow reader as they would for a disk.
    if (wait == OutputWait::kNever) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st;
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) ||
        (file_ = ::fdopen(fd, "wb")) == nullptr)
        ::close(fd);
}

void ReplacingFile::OpenTemporary() {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
        std::string name = target_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            ::close(fd);
            ::unlink(name.c_str());
            return;
        }
        temp_ = std::move(name);
    }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacingFile::Commit() {
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    if (temp_.empty()) {
        // Written in place: there is nothing to rename, and a pipe or a device refuses fsync.
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(::fileno(file_), st.st_mode & 07777);
    ok = ok && ::fsync(::fileno(file_)) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    return ok;
}

bool WriteReplacingFile(const std::string& path, std::string_view bytes) {
    ReplacingFile out(path);
    if (out.File() == nullptr) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size()) return false;
    return out.Commit();
}
