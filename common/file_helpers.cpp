/*
 * Maps paths to and from the program folder and reads or writes regular files whole or in blocks
 * at an offset. Readers open through OpenRegularFile and report failure by -1, false or a
 * WholeFileRead status. New whole files go through ReplacingFile, whose Commit result decides
 * success, while writes into an existing file use a descriptor from OpenForUpdate and pwrite.
 * CreateMediumFile follows the same ReplacingFile path and adds a message from a language section
 * when it fails.
 */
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
    // An empty AppDir leaves every path unchanged. The prefix test is byte-exact, so a path
    // differing only in letter case stays absolute.
    if (!AppDir.empty() && path.starts_with(AppDir)) return std::string(path.substr(AppDir.size()));
    return std::string(path);
}

std::string MakeAbsolutePath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // Only a leading "/" counts as absolute, so "\\srv\x" becomes "//srv/x" and is kept. Otherwise
    // AppDir is prefixed with no separator added: "/opt/sim/" + "roms/a.rom".
    if (!p.empty() && p[0] == '/') return p;
    return AppDir + p;
}

namespace {

// Only A to Z change; other bytes, such as those of UTF-8 names, pass as they are, so non-ASCII
// letters of differing case never match.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The error_code overload keeps a missing or unreadable path from throwing; such a path gives
// false.
bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string FindFileIgnoringCase(const std::string& folder, std::string_view name) {
    // Rejecting these keeps the lookup inside folder: a "/" would reach other folders, "." and
    // ".." name folders, and an embedded NUL would cut the name short at the system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {};
    namespace fs = std::filesystem;
    // The exact name wins without listing the folder.
    if (IsRegularFile(fs::path(folder) / std::string(name))) return std::string(name);
    const std::string wanted = LowerAscii(name);
    std::string best;
    std::error_code ec;
    // A listing error ends the loop with the best match so far. Among case variants the
    // byte-smallest wins: "ENGLISH.ini" sorts before "English.ini" because 'N' < 'n'.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (LowerAscii(file) == wanted && IsRegularFile(it->path()) && (best.empty() || file < best)) best = file;
    }
    return best;
}

int64_t FileSizeOf(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file gives its target's size.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CanReadFile(const std::string& path) {
    std::FILE* file = OpenRegularFile(path, RegularAccess::kRead);
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

WholeFileRead ReadRegularFile(const std::string& path, std::string& bytes, int64_t limit, RegularAccess access) {
    bytes.clear();
    std::FILE* file = OpenRegularFile(path, access);
    if (file == nullptr) return {WholeFileRead::kCannotRead};
    struct stat st;
    WholeFileRead result{WholeFileRead::kOk};
    // The size is taken from the opened file itself, so it describes the same file that is then
    // read.
    if (::fstat(::fileno(file), &st) != 0) {
        result.status = WholeFileRead::kCannotRead;
    } else if (limit < 0 || st.st_size > limit) {
        result.status = WholeFileRead::kTooLarge;
    } else {
        bytes.reserve(static_cast<size_t>(st.st_size));
        // A file that grows while it is read (or tells no size, as /proc's) ends at the limit.
        char piece[65536];
        size_t n;
        while (result && (n = std::fread(piece, 1, sizeof piece, file)) > 0) {
            // Checked before each append, so bytes never exceeds limit. With limit 16, a file that
            // reports size 0 but holds more fails on its first piece.
            if (static_cast<int64_t>(bytes.size() + n) > limit) result.status = WholeFileRead::kTooLarge;
            else bytes.append(piece, n);
        }
        if (result && std::ferror(file) != 0) result.status = WholeFileRead::kCannotRead;
    }
    std::fclose(file);
    // On any failure the buffer is emptied and its memory released, so a refused file leaves no
    // allocation behind.
    if (!result) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return result;
}

int ReadFileBlock(const std::string& path, int64_t offset, int count, void* buffer) {
    if (count < 1) return 0;
    if (offset < 0 || buffer == nullptr) return -1;
    std::FILE* file = OpenRegularFile(path, RegularAccess::kRead);
    if (file == nullptr) return -1;
    const int fd = ::fileno(file);
    auto* p = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // pread leaves the stream position alone and may return fewer bytes than asked, hence the
        // loop. EINTR repeats the same request.
        const ssize_t r = ::pread(fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            done = -1;
            break;
        }
        // End of file: done is the short count, and 0 when offset lies past the end.
        if (r == 0) break;
        done += static_cast<int>(r);
    }
    std::fclose(file);
    return done;
}

namespace {

bool WriteAll(std::FILE* f, const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

}  // namespace

int WriteFileBlock(const std::string& path, int64_t offset, int count, const void* data, bool create) {
    // When create is set, a count <= 0 still goes on to make the empty file.
    if (count <= 0 && !create) return 0;
    if (offset < 0 || (count > 0 && data == nullptr)) return -1;
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    if (create) {
        ReplacingFile out(path);
        if (out.File() == nullptr) return -1;
        // A pipe written in place cannot seek, not even to where it stands.
        if (size > 0 && ((offset != 0 && ::fseeko(out.File(), offset, SEEK_SET) != 0) || !WriteAll(out.File(), data, size)))
            return -1;
        // A seek past 0 in the new file leaves a gap that reads as zeros: offset 2 with "XY" gives
        // "\0\0XY".
        return out.Commit() ? static_cast<int>(size) : -1;
    }
    // Written at an offset, so only a regular file takes it; the open never waits for a named
    // pipe's reader.
    const int fd = OpenForUpdate(path, UpdateOpen::kCreateIfMissing);
    if (fd < 0) return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // A short write continues where it stopped. A zero or failed write other than EINTR ends
        // the loop with done < size, which returns -1.
        const ssize_t w = ::pwrite(fd, p + done, size - done, offset + static_cast<int64_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    // close is checked too, because a delayed write error can be reported there; a failed close
    // also gives -1.
    const bool closed = ::close(fd) == 0;
    return done == size && closed ? static_cast<int>(done) : -1;
}

bool CreateMediumFile(const std::string& path, int64_t size, uint8_t fill, std::string_view section,
                      const OutputOptions& options) {
    bool ok = false;
    // The file is written in 128-byte pieces; a size that is not a whole number of them
    // cannot come out exact, so it fails before anything is made.
    if (size >= 0 && size % 128 == 0) {
        ReplacingFile out(path, options);
        if (out.File() != nullptr) {
            // One 8 KB buffer of fill bytes serves every write, with a shorter last piece when
            // needed. 368640 bytes take exactly 45 full pieces.
            const std::vector<uint8_t> piece(64 * 128, fill);
            int64_t left = size;
            ok = true;
            while (ok && left > 0) {
                const size_t n = left < static_cast<int64_t>(piece.size()) ? static_cast<size_t>(left) : piece.size();
                ok = WriteAll(out.File(), piece.data(), n);
                left -= static_cast<int64_t>(n);
            }
            // Commit runs only after every write succeeded. Size 0 writes nothing and commits an
            // empty file.
            ok = ok && out.Commit();
        }
    }
    // A rejected size or a failed open also reaches this report, because ok is still false.
    if (!ok && !section.empty()) {
        const std::string sec(section);
        ReportMessage(MessageIcon::Error, LangText(sec, "err.CreateMedium.Title"),
                      LangText(sec, "err.CreateMedium.Message"));
    }
    return ok;
}
