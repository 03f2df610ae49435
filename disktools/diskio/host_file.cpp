/*
 * Wraps one POSIX descriptor for the disk-image tools, opened for reading, for in-place update, or
 * as a replacing output. A replacing output's descriptor belongs to a ReplacingFile until Commit.
 * fd_ and replacing_ are shared state: while replacing_ is set, fd_ only borrows its descriptor,
 * so Close and Commit release it through replacing_ rather than close(). Every transfer loops
 * until the whole count has moved, retrying when a signal interrupts it.
 */
#include "host_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_helpers.h"
#include "common/output_files.h"

namespace zv::disk {

namespace {

// A failed fstat counts as not regular, so the caller refuses the file either way.
bool IsRegular(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

HostFile::HostFile() = default;

HostFile::~HostFile()
{
    Close();
}

bool HostFile::OpenForReading(const std::string& path)
{
    Close();
    // O_NONBLOCK keeps a named pipe from stalling the open; such files are refused below.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    // Directories, devices and named pipes are closed again and refused.
    if (!IsRegular(fd_)) {
        Close();
        return false;
    }
    // Clears O_NONBLOCK again, so the transfers below see an ordinary blocking descriptor.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool HostFile::OpenForUpdate(const std::string& path)
{
    Close();
    fd_ = ::OpenForUpdate(path, UpdateOpen::kExisting);
    if (fd_ < 0)
        return false;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool HostFile::CreateReplacing(const std::string& path, OutputOptions options)
{
    Close();
    // Whatever wait the caller passed is overridden, so a named-pipe target always waits for a
    // reader.
    options.wait = OutputWait::kForReader;
    auto file = std::make_unique<ReplacingFile>(path, options);
    if (file->File() == nullptr) {
        // errno is saved across the reset because destroying the ReplacingFile may change it.
        const int error = errno;
        file.reset();
        errno = error;
        return false;
    }
    replacing_ = std::move(file);
    fd_ = fileno(replacing_->File());   // written past the stream, which stays empty
    return true;
}

bool HostFile::Commit(bool keepOpen)
{
    if (fd_ < 0)
        return false;
    if (!replacing_)
        return true;
    // fd_ is cleared first because the descriptor belongs to replacing_, whose Commit hands it
    // over or closes it. Afterwards fd_ holds only what Commit put in kept, or -1.
    fd_ = -1;
    int kept = -1;
    bool ok = replacing_->Commit(keepOpen ? &kept : nullptr);
    const int error = errno;
    replacing_.reset();
    fd_ = kept;
    errno = error;
    return ok;
}

void HostFile::Close()
{
    // A replacing file's descriptor is released by resetting replacing_, not by close(), so it is
    // not closed twice.
    if (replacing_)
        replacing_.reset();
    else if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

int64_t HostFile::Size() const
{
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

bool HostFile::ReadAt(int64_t offset, void* buffer, size_t count)
{
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        // pread may move fewer bytes than asked, so the loop advances and asks for the rest: 4096
        // bytes may come as 3000, then 1096 at offset+3000. A 0 return (end of file) fails like an
        // error.
        ssize_t n = pread(fd_, p, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool HostFile::WriteAt(int64_t offset, const void* buffer, size_t count)
{
    auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        // Same loop as ReadAt. A 0 return counts as failure, so the loop cannot spin forever.
        ssize_t n = pwrite(fd_, p, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool HostFile::Read(void* buffer, size_t count)
{
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        // Unlike ReadAt this moves the file position, so successive calls must come in the order
        // of the data.
        ssize_t n = read(fd_, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool HostFile::Write(const void* buffer, size_t count)
{
    auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = write(fd_, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace zv::disk
