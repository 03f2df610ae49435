/*
 * Reads and writes the tape tools' files, and turns the outcomes into each tool's codes and
 * messages. readFile takes a whole file into the caller's buffer under a size cap. writeFile goes
 * through OutputFile; for a PTP tape it first checks the size limit and how the tape would read
 * back (CheckTapeAppend, or CheckAppendToHeld under the append's lock), and writes nothing on
 * refusal. It fills a TapeRefusal that tapeRefusalMessage turns into words, and fileErrorCode maps
 * every FileStatus onto one tool's FileErrorCodes.
 */
#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/file_helpers.h"
#include "tape_file.h"
#include "tape_record.h"
#include "tool_text.h"

namespace zv::tapetools {

int fileErrorCode(FileStatus status, const FileErrorCodes& codes) {
    switch (status) {
        case FileStatus::kOk: return 0;
        case FileStatus::kOpenFailed: return codes.open;
        case FileStatus::kAccessFailed: return codes.access;
        case FileStatus::kNoLength: return codes.noLength;
        case FileStatus::kTooLong: return codes.tooLong;
        // A tool that leaves aboveLimit or notReadBack at 0 reports these outcomes under its
        // transfer code.
        case FileStatus::kAboveLimit: return codes.aboveLimit != 0 ? codes.aboveLimit : codes.transfer;
        case FileStatus::kNotReadBack: return codes.notReadBack != 0 ? codes.notReadBack : codes.transfer;
        // kReadFailed and kWriteFailed land here as transfer failures.
        default: return codes.transfer;
    }
}

FileStatus readFile(const std::string& name, uint8_t* buffer, size_t maximum, size_t& length) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return FileStatus::kOpenFailed;
    FileStatus status = FileStatus::kOk;
    // size stays -1 until ftell succeeds, and length is set only on kOk, so every failure leaves
    // the caller's length as it was.
    long size = -1;
    struct stat st;
    // A folder opens for reading as well, and its "length" would be reported as the fault.
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        status = FileStatus::kOpenFailed;
    } else if (std::fseek(f, 0, SEEK_END) != 0) {
        status = FileStatus::kAccessFailed;
    } else if ((size = std::ftell(f)) < 0) {
        status = FileStatus::kNoLength;
    } else if (static_cast<unsigned long>(size) > maximum) {
        status = FileStatus::kTooLong;
    } else if (std::fseek(f, 0, SEEK_SET) != 0) {
        status = FileStatus::kAccessFailed;
    } else if (size > 0 && std::fread(buffer, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
        status = FileStatus::kReadFailed;
    }
    // Closed on every path once the open has succeeded, whatever the status.
    std::fclose(f);
    if (status == FileStatus::kOk) length = static_cast<size_t>(size);
    return status;
}

const int64_t kLargestPtpTape = kLargestTapeFile;

namespace {

// A tape's refusal as the check tells it; none when it reads back.
bool refused(const TapeAppendCheck& check, TapeRefusal* readBack) {
    // Every outcome other than kReadsBack counts as a refusal, and readBack is filled only when
    // the caller gave one.
    if (check.outcome == TapeAppendCheck::Outcome::kReadsBack) return false;
    if (readBack)
        *readBack = {check.outcome == TapeAppendCheck::Outcome::kPmdTape, check.cause, check.readsTo, check.held,
                     check.size};
    return true;
}

}  // namespace

FileStatus writeFile(const std::string& name, const uint8_t* data, size_t length, bool append, OutputNaming naming,
                     OutputKind kind, TapeRefusal* readBack) {
    using Mode = OutputFile::Mode;
    const bool tape = kind == OutputKind::kPtpTape;
    // Checked before OutputFile is made, so bytes over the limit leave nothing at the name.
    if (tape && static_cast<uint64_t>(length) > static_cast<uint64_t>(kLargestPtpTape)) return FileStatus::kAboveLimit;
    // The bytes alone are the whole file a write makes, and all a named pipe or a device is
    // known to take.
    if (tape && !append && refused(CheckTapeAppend(std::vector<uint8_t>(data, data + length), 0), readBack))
        return FileStatus::kNotReadBack;
    // kForReader makes a named pipe wait for a reader; derivedName marks a name the tool made
    // itself.
    OutputFile out(name, append ? Mode::kAppend : Mode::kReplace,
                   {.wait = OutputWait::kForReader, .derivedName = naming == OutputNaming::kMade});
    if (!out.IsOpen()) return FileStatus::kOpenFailed;
    // Looked at under the append's lock, so that what another run added meanwhile counts too. A
    // pipe or a device has no size to keep within, and no bytes to read back.
    struct stat held;
    if (tape && append && ::fstat(out.Descriptor(), &held) == 0 && S_ISREG(held.st_mode)) {
        FileStatus status = FileStatus::kOk;
        // The sum is taken in uint64_t. A tape of kLargestPtpTape - added + 1 bytes plus added
        // bytes is one byte over, so kAboveLimit; one of kLargestPtpTape - added reaches the limit
        // exactly and goes in.
        if (static_cast<uint64_t>(held.st_size) + length > static_cast<uint64_t>(kLargestPtpTape)) {
            status = FileStatus::kAboveLimit;
        } else {
            const std::optional<TapeAppendCheck> check = CheckAppendToHeld(out.Descriptor(), data, length);
            // An empty optional means the held bytes could not be read for the check.
            if (!check) status = FileStatus::kAccessFailed;
            else if (refused(*check, readBack)) status = FileStatus::kNotReadBack;
        }
        if (status != FileStatus::kOk) {
            // A file that holds bytes is left untouched (even a cut to its own length would
            // change it); an empty one this append made goes.
            if (held.st_size > 0)
                out.Discard();
            else
                out.DropAppended();
            return status;
        }
    }
    // No byte reaches the file before this point; a failed write or a failed Commit is
    // kWriteFailed.
    const bool written = append ? out.Append(data, length) : out.Write(data, length);
    if (!written) return FileStatus::kWriteFailed;
    return out.Commit() ? FileStatus::kOk : FileStatus::kWriteFailed;
}

std::string tapeRefusalMessage(const std::string& name, const TapeRefusal& refusal) {
    const char* file = name.c_str();
    // A PMD tape is worded as such whatever its cause holds.
    if (refusal.pmd) return formatText(kTextPmdTape, file);
    const auto readsTo = static_cast<long long>(refusal.readsTo);
    switch (refusal.cause) {
        case TapeAppendCheck::Cause::kBytesAfterRecords:
            return formatText(kTextTapeStrayBytes, file, readsTo);
        case TapeAppendCheck::Cause::kNoTape:
            return formatText(kTextNoTape, file, static_cast<long long>(refusal.held));
        case TapeAppendCheck::Cause::kHeaderWithoutBody:
            return formatText(kTextTapeOpenHeader, file, readsTo);
        case TapeAppendCheck::Cause::kUnderSmallestTape:
            return formatText(kTextTapeTooShort, file, static_cast<long long>(refusal.size),
                              static_cast<long long>(kSmallestTapeFile));
        // These two causes share the general message, which names readsTo and the size.
        case TapeAppendCheck::Cause::kNone:
        case TapeAppendCheck::Cause::kRecordsReadOtherwise:
            break;
    }
    return formatText(kTextTapeNotReadBack, file, readsTo, static_cast<long long>(refusal.size));
}

bool isTapeName(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return IsTapeNameCharacter(static_cast<unsigned char>(c)); });
}

std::string defaultOutputName(const std::string& inputName, const std::string& extension) {
    // Both separators are searched, so a dot in a folder name is no extension: "d.dir/prog" with
    // ".tap" gives "d.dir/prog.tap".
    const size_t slash = inputName.find_last_of("/\\");
    const size_t dot = inputName.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string name = (hasExtension ? inputName.substr(0, dot) : inputName) + extension;
    // "x.ptp" with ".ptp" would give "x.ptp" again, so it becomes "x.ptp.pck".
    if (name == inputName) name += ".pck";
    return name;
}

}  // namespace zv::tapetools
