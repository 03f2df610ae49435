#pragma once
// Files and names shared by the tape tools. Each tool reports these outcomes with its own codes
// and messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tape_file.h"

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
    kNotReadBack,    // the PTP tape would not read back as written: nothing was written
};

// The codes a tool reports these outcomes with (one tool's input or its output).
struct FileErrorCodes {
    int open;
    int access;
    int noLength;
    int tooLong;
    int transfer;   // reading or writing failed
    int aboveLimit = 0;   // 0: reported as transfer
    int notReadBack = 0;  // 0: reported as transfer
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
// A PTP tape (OutputKind::kPtpTape) is written only where the tape windows read it back as the
// tool wrote it, and only within the largest tape they open (kLargestPtpTape):
// - bytes over that size are refused before anything is opened, and an append onto a file that
//   holds too much for them, as the append's lock finds it, leaves that file byte for byte as it
//   was (one the append made for them goes again): kAboveLimit;
// - the tape the file would hold (the bytes alone, or for an append to a regular file the bytes
//   it holds under the append's lock followed by them) is read by the windows' reader before
//   anything is written: where it would not give the blocks it gave before followed by the
//   records written, each the block it was written as (a tape under 65 bytes gives none; bytes
//   after a tape's last whole record read as no record, a header record last would take the first
//   record written as its body, and a PMD tape takes no records), nothing is written
//   (kNotReadBack), and readBack, when given, tells how it reads and why. A file whose bytes
//   cannot be read to check them is kAccessFailed. An append to a named pipe or a device has no
//   file to read.
enum class OutputKind { kAnyBytes, kPtpTape };
struct TapeRefusal {
    bool pmd = false;       // the file is a PMD tape
    TapeAppendCheck::Cause cause = TapeAppendCheck::Cause::kNone;   // otherwise why
    int64_t readsTo = 0;    // the tape reads as written only up to this byte
    int64_t held = 0;       // what the file held before
    int64_t size = 0;       // and would hold with the bytes
};
FileStatus writeFile(const std::string& name, const uint8_t* data, size_t length, bool append, OutputNaming naming,
                     OutputKind kind = OutputKind::kAnyBytes, TapeRefusal* readBack = nullptr);

// The message of a tape refused as kNotReadBack, naming the file and its case.
std::string tapeRefusalMessage(const std::string& name, const TapeRefusal& refusal);

// The largest PTP tape the tools write or append to: the largest the tape windows open, so that
// every tape a tool makes can be opened and cut there.
extern const int64_t kLargestPtpTape;

// Whether a tape name the user gave holds only characters a PTP header's name takes, as the tape
// windows' header editor takes them (printable ASCII, space to "~"): the windows then show it as
// it was typed.
bool isTapeName(std::string_view name);

// The output name when the user gave none: the input name without its extension (a "." in the
// file name itself, not in a folder name) followed by `extension`; when that is the input name
// itself, ".pck" is added once more, so the input is never overwritten.
std::string defaultOutputName(const std::string& inputName, const std::string& extension);

}  // namespace zv::tapetools
