#include "host_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::disk {

namespace {

bool IsRegular(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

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
    if (!IsRegular(fd_)) {
        Close();
        return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool HostFile::OpenForUpdate(const std::string& path, bool allowCreate)
{
    Close();
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | (allowCreate ? O_CREAT : 0);
    fd_ = open(path.c_str(), flags, 0666);
    if (fd_ < 0)
        return false;
    if (!IsRegular(fd_) || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        Close();
        return false;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool HostFile::CreateReplacing(const std::string& path)
{
    Close();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            tempPath_ = temp;
            targetPath_ = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool HostFile::Commit()
{
    if (fd_ < 0)
        return false;
    if (tempPath_.empty())
        return true;
    bool ok = close(fd_) == 0;
    fd_ = -1;
    ok = ok && rename(tempPath_.c_str(), targetPath_.c_str()) == 0;
    if (!ok)
        unlink(tempPath_.c_str());
    tempPath_.clear();
    return ok;
}

void HostFile::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        unlink(tempPath_.c_str());
    tempPath_.clear();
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
