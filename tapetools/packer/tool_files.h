#pragma once
// Files and names shared by the tape tools. Each tool reports these outcomes with its own codes
// and messages.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::tapetools {

enum class FileStatus {
    kOk,
    kOpenFailed,     // the file could not be opened (or, replacing it, the temporary file made)
    kAccessFailed,   // seeking in it failed
    kNoLength,       // its length could not be found
    kTooLong,        // longer than the caller's maximum; nothing was read
    kReadFailed,     // fewer bytes than its length could be read
    kWriteFailed,    // writing, flushing or renaming over the old file failed
    kAboveLimit,     // the file would grow past the caller's largest size: nothing was written
};

// The codes a tool reports these outcomes with (one tool's input or its output).
struct FileErrorCodes {
    int open;
    int access;
    int noLength;
    int tooLong;
    int transfer;   // reading or writing failed
    int aboveLimit = 0;   // 0: reported as transfer
};

// The tool's code of an outcome; 0 for kOk.
int fileErrorCode(FileStatus status, const FileErrorCodes& codes);

// Reads a whole file of at most `maximum` bytes into buffer, which must hold that many;
// `length` receives its length on success.
FileStatus readFile(const std::string& name, uint8_t* buffer, size_t maximum, size_t& length);

// Who named the output: the user (-o), or the tool itself from the input's name (no -o given).
enum class OutputNaming { kGiven, kMade };

// Writes the bytes to the file under the rule of common/output_files.h. Replacing makes the new
// bytes aside and puts them in the old file's place only at the end, so a failure leaves the
// user's file as it was; appending adds to the file (making it when it is missing), and a
// regular file whose append fails is cut back to what it held. A device or a named pipe is
// written in place either way, a named pipe once it has a reader. A name the tool made is no
// file the user chose: it is only ever renamed over (OutputOptions::derivedName), so a link, a
// file with a second name, a named pipe or a device standing there is refused (kOpenFailed) and
// stays as it was, and an append makes a new file that begins with the old one's bytes.
// With largestFile (not kAnySize), a write that would make a regular file larger than that writes
// nothing (kAboveLimit): bytes over it are refused before anything is opened, and an append onto
// a file that holds too much for them, as the append's lock finds it, leaves that file byte for
// byte as it was (one the append made for them goes again).
constexpr int64_t kAnySize = -1;
FileStatus writeFile(const std::string& name, const uint8_t* data, size_t length, bool append, OutputNaming naming,
                     int64_t largestFile = kAnySize);

// The largest PTP tape the tools write or append to: the largest the tape windows open, so that
// every tape a tool makes can be opened and cut there.
extern const int64_t kLargestPtpTape;

// The output name when the user gave none: the input name without its extension (a "." in the
// file name itself, not in a folder name) followed by `extension`; when that is the input name
// itself, ".pck" is added once more, so the input is never overwritten.
std::string defaultOutputName(const std::string& inputName, const std::string& extension);

// A tape name from a file name: the part after the last "/" or "\", cut to maxLength
// characters, then at its last ".".
std::string defaultTapeName(const std::string& fileName, size_t maxLength);

}  // namespace zv::tapetools
