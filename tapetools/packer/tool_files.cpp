#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/file_helpers.h"
#include "tape_file.h"

namespace zv::tapetools {

int fileErrorCode(FileStatus status, const FileErrorCodes& codes) {
    switch (status) {
        case FileStatus::kOk: return 0;
        case FileStatus::kOpenFailed: return codes.open;
        case FileStatus::kAccessFailed: return codes.access;
        case FileStatus::kNoLength: return codes.noLength;
        case FileStatus::kTooLong: return codes.tooLong;
        case FileStatus::kAboveLimit: return codes.aboveLimit != 0 ? codes.aboveLimit : codes.transfer;
        default: return codes.transfer;
    }
}

FileStatus readFile(const std::string& name, uint8_t* buffer, size_t maximum, size_t& length) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return FileStatus::kOpenFailed;
    FileStatus status = FileStatus::kOk;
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
    std::fclose(f);
    if (status == FileStatus::kOk) length = static_cast<size_t>(size);
    return status;
}

const int64_t kLargestPtpTape = kLargestTapeFile;

FileStatus writeFile(const std::string& name, const uint8_t* data, size_t length, bool append, OutputNaming naming,
                     int64_t largestFile) {
    using Mode = OutputFile::Mode;
    const bool bounded = largestFile != kAnySize;
    if (bounded && static_cast<uint64_t>(length) > static_cast<uint64_t>(largestFile)) return FileStatus::kAboveLimit;
    OutputFile out(name, append ? Mode::kAppend : Mode::kReplace,
                   {.wait = OutputWait::kForReader, .derivedName = naming == OutputNaming::kMade});
    if (!out.IsOpen()) return FileStatus::kOpenFailed;
    // Looked at under the append's lock, so that what another run added meanwhile counts too. A
    // pipe or a device has no size to keep within.
    struct stat held;
    if (bounded && append && ::fstat(out.Descriptor(), &held) == 0 && S_ISREG(held.st_mode) &&
        static_cast<uint64_t>(held.st_size) + length > static_cast<uint64_t>(largestFile)) {
        // A file that holds bytes is left untouched (even a cut to its own length would change
        // it); an empty one this append made goes.
        if (held.st_size > 0)
            out.Discard();
        else
            out.DropAppended();
        return FileStatus::kAboveLimit;
    }
    const bool written = append ? out.Append(data, length) : out.Write(data, length);
    if (!written) return FileStatus::kWriteFailed;
    return out.Commit() ? FileStatus::kOk : FileStatus::kWriteFailed;
}

std::string defaultOutputName(const std::string& inputName, const std::string& extension) {
    const size_t slash = inputName.find_last_of("/\\");
    const size_t dot = inputName.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string name = (hasExtension ? inputName.substr(0, dot) : inputName) + extension;
    if (name == inputName) name += ".pck";
    return name;
}

std::string defaultTapeName(const std::string& fileName, size_t maxLength) {
    const size_t slash = fileName.find_last_of("/\\");
    std::string name = (slash == std::string::npos) ? fileName : fileName.substr(slash + 1);
    name.resize(std::min(name.size(), maxLength));
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace zv::tapetools
