#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/output_files.h"

namespace zv::disk {

// One open host file for the disk-image tools. Transfers either move the whole count or fail;
// a short read counts as a failure.
//
// A file opened with CreateReplacing is the common replacing file (common/output_files.h): a
// regular file's new bytes are made aside and take the target's place only on Commit, so a failed
// run never leaves half a file where the user's file was; a replacing file that is closed without
// Commit is dropped. A device or a named pipe is written in place, and being a console tool's
// output, a named pipe is waited on until it has a reader.
class HostFile {
public:
    HostFile();
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Opens an existing regular file for reading only.
    bool OpenForReading(const std::string& path);
    // Opens an existing regular file for reading and writing, and takes an exclusive lock on it
    // so two runs never edit it at once; errno EWOULDBLOCK when another holds it, ENOENT when
    // nothing has the name. A new file is made whole with CreateReplacing.
    bool OpenForUpdate(const std::string& path);
    // Starts a file that replaces path on Commit, under the options given (a console tool's: a
    // named pipe is waited on); fails when the folder cannot take a new file or path names a
    // folder, errno telling why. Written with Write only.
    bool CreateReplacing(const std::string& path, OutputOptions options = {});
    // errno tells why it failed (EEXIST: the name came to hold what the options do not replace).
    // With keepOpen the file stays open for update as what now stands at the name, under the
    // lock OpenForUpdate takes, so that no other run takes it between the commit and the next
    // step; otherwise it is closed.
    bool Commit(bool keepOpen = false);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int64_t Size() const;   // -1 when unknown

    bool ReadAt(int64_t offset, void* buffer, size_t count);
    bool WriteAt(int64_t offset, const void* buffer, size_t count);
    bool Read(void* buffer, size_t count);          // from the current position
    bool Write(const void* buffer, size_t count);   // at the current position

private:
    int fd_ = -1;
    std::unique_ptr<ReplacingFile> replacing_;   // owns fd_ while a replacing file waits for Commit
};

}  // namespace zv::disk
