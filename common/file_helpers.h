#pragma once
// Paths relative to the program folder, block reads and writes at an offset, and medium files
// (files that replace others safely: output_files.h). None of these throws; each reports by its
// result.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/output_files.h"

// The path without the leading program folder when it begins with it (compared exactly),
// otherwise unchanged.
std::string MakeRelativePath(std::string_view path);

// A stored path made usable: "\" read as "/" (a settings file made on Windows), then the
// path unchanged when it is absolute (starts with "/"), otherwise the program folder
// followed by it (an empty path gives the program folder).
std::string MakeAbsolutePath(std::string_view path);

// The size of a regular file in bytes; -1 when it is missing or not a regular file.
int64_t FileSizeOf(const std::string& path);

// Whether the path names a regular file that can be opened for reading. Like every reader
// here, it never waits: a named pipe, a device or a folder is refused at once.
bool CanReadFile(const std::string& path);

// What a whole-file read came to; true only when the bytes were read.
struct WholeFileRead {
    enum Status { kOk, kCannotRead, kTooLarge } status = kCannotRead;
    explicit operator bool() const { return status == kOk; }
    bool TooLarge() const { return status == kTooLarge; }
};

// The whole of a regular file into bytes, when it holds at most limit bytes; otherwise
// (bytes empty) kTooLarge, told by its size before anything is read (a file that grows past
// the limit meanwhile, or one that only looks regular and tells no size, is refused too), or
// kCannotRead when the path names anything else or the file cannot be read. Each reader
// passes a limit fitted to its kind of file, so no file takes more memory or time than that.
// RegularAccess::kReadAsItStands refuses a link at the last part.
WholeFileRead ReadRegularFile(const std::string& path, std::string& bytes, int64_t limit,
                              RegularAccess access = RegularAccess::kRead);

// The name of the regular file in folder whose name equals name without regard to ASCII
// letter case: the exact name when it is there, else the first in byte order. Empty when
// there is none, or when name is empty, ".", ".." or holds a "/" (it never leads outside
// the folder). Files that came from a system that ignores case keep any mix of cases.
std::string FindFileIgnoringCase(const std::string& folder, std::string_view name);

// Reads up to count bytes at offset of a regular file. Returns the bytes read (fewer at the
// end of the file), 0 without touching the file when count < 1, -1 when the file cannot be
// opened or read or is no regular file.
int ReadFileBlock(const std::string& path, int64_t offset, int count, void* buffer);

// Writes count bytes at offset. create makes a new file in place of any existing one
// (count <= 0 then makes only the empty file); without it the existing file is opened, or
// created when missing, and count <= 0 does nothing. Returns the bytes written, 0, or -1.
int WriteFileBlock(const std::string& path, int64_t offset, int count, const void* data, bool create);

// Creates a file of size bytes, every byte equal to fill, in place of any existing one.
// The size must be a whole number of 128-byte pieces. On failure nothing is left behind
// (an existing file stays as it was) and, when a language section is given, the message
// "err.CreateMedium.Title" / "err.CreateMedium.Message" of that section is reported. The
// emulation thread passes OutputWait::kNeverToWrite, and a name a guest program gave
// OutputOptions::derivedName.
bool CreateMediumFile(const std::string& path, int64_t size, uint8_t fill, std::string_view section = {},
                      const OutputOptions& options = {});
