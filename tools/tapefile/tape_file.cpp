#include "tape_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "common/file_helpers.h"
#include "common/output_files.h"

namespace {

constexpr int kProbeLength = kHeaderRecordLength + 4;   // count, header record, next count
constexpr int64_t kMinTapeFileSize = 65;

class InputFile {
public:
    // Only a regular file is a tape: the open does not wait for a named pipe's writer, and
    // anything else is refused.
    explicit InputFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0)
            return;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (file_ = ::fdopen(fd, "rb")) == nullptr)
            ::close(fd);
    }
    ~InputFile()
    {
        if (file_)
            std::fclose(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    int64_t Size() const
    {
        struct stat st;
        if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode))
            return -1;
        return st.st_size;
    }

    // Bytes read at offset (fewer at the end of the file), or -1.
    int64_t ReadAt(int64_t offset, void* buffer, size_t count)
    {
        if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
            return -1;
        const size_t got = std::fread(buffer, 1, count, file_);
        if (got < count && std::ferror(file_))
            return -1;
        return static_cast<int64_t>(got);
    }

private:
    std::FILE* file_ = nullptr;
};

int Word(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool PutWord(std::FILE* out, unsigned value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    return std::fwrite(bytes, 1, 2, out) == 2;
}

bool PutBytes(std::FILE* out, const std::vector<uint8_t>& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

bool ParseHeaderRecord(const uint8_t* record, TapeBlock& block)
{
    if (!IsTapePreamble(record))
        return false;
    const uint8_t* header = record + kTapePreambleLength;
    block.FromBytes(header);
    block.hasHeader = true;
    block.headerSumBad = !CalcChecksum(header, kPtpHeaderLength - 1, nullptr);
    return true;
}

TapeBlockList LoadTape(const std::string& path)
{
    TapeBlockList blocks;
    InputFile file(path);
    if (!file.IsOpen())
        return blocks;
    const int64_t size = file.Size();
    if (size < kMinTapeFileSize)
        return blocks;

    std::vector<uint8_t> body;
    bool pmd = false;
    int64_t pos = 0;
    do {
        uint8_t probe[kProbeLength] = {};
        const int64_t got = file.ReadAt(pos, probe, sizeof probe);
        if (got < 0)
            break;
        int count = Word(probe);

        TapeBlock block;
        int64_t headerAt = -1;
        int64_t bodyAt = 0;
        if (got >= kHeaderRecordLength) {
            if (IsTapePreamble(probe)) {
                pmd = true;
                headerAt = pos;
                bodyAt = pos + kHeaderRecordLength;
                count = 0;
            } else if (count == kHeaderRecordLength && got == kProbeLength && IsTapePreamble(probe + 2)) {
                headerAt = pos + 2;
                bodyAt = pos + 2 + kHeaderRecordLength + 2;
                count = Word(probe + 2 + kHeaderRecordLength);
            }
        }

        int64_t next;
        if (headerAt >= 0) {
            ParseHeaderRecord(headerAt == pos ? probe : probe + 2, block);
            const int64_t need = int64_t{block.length} + 2;
            const int64_t left = size - bodyAt;
            if (need <= left && (pmd || need == count)) {
                body.resize(static_cast<size_t>(need));
                if (file.ReadAt(bodyAt, body.data(), body.size()) != need)
                    break;
                block.actualLength = -1;
                block.bodySumBad = !CalcChecksum(body.data(), static_cast<size_t>(need - 1), &block.bodySum);
                next = bodyAt + need;
            } else if (pmd) {
                block.actualLength = static_cast<int32_t>(left - 2);
                next = size;
            } else {
                block.actualLength = count - 2;
                next = bodyAt + count;
            }
            block.headerOffset = headerAt;
            block.bodyOffset = bodyAt;
        } else {
            if (pmd) {
                const int64_t left = size - pos;
                if (left > static_cast<int64_t>(kPtpMaxRecordLength))
                    break;
                block.length = static_cast<uint16_t>(left);
                block.bodyOffset = pos;
                next = size;
            } else {
                // The record's bytes must lie in the file after its own count.
                if (count > size - pos - 2)
                    break;
                block.length = static_cast<uint16_t>(count);
                block.bodyOffset = pos + 2;
                next = pos + 2 + count;
            }
        }
        block.sourceFile = path;
        blocks.push_back(std::move(block));
        pos = next;
    } while (pos < size - 2);   // one or two trailing bytes are no record
    return blocks;
}

bool TapeNameIsFree(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool LoadTapeToOpen(const std::string& path, TapeBlockList& blocks)
{
    blocks = LoadTape(path);
    return !blocks.empty() || TapeNameIsFree(path) || (FileSizeOf(path) == 0 && CanReadFile(path));
}

std::vector<uint8_t> HeaderPartBytes(const TapeBlock& block)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaderRecordLength);
    AppendHeaderBytes(bytes, block);
    return bytes;
}

TapeResult ReadBodyBytes(const TapeBlock& block, bool asWritten, std::vector<uint8_t>& out,
                         std::optional<int32_t> lengthField)
{
    const int64_t length = lengthField ? *lengthField : block.length;
    const size_t size = static_cast<size_t>(std::max<int64_t>(0, block.hasHeader ? length + 2 : length));
    const bool putSum = asWritten && block.hasHeader && (block.repaired || block.addedFromFile) && size > 0;
    const size_t fromSource = putSum ? size - 1 : size;
    out.resize(size);
    if (fromSource > 0) {
        InputFile file(block.sourceFile);
        if (!file.IsOpen() || file.ReadAt(block.bodyOffset, out.data(), fromSource) != static_cast<int64_t>(fromSource))
            return {TapeStatus::kSourceUnreadable, block.sourceFile};
    }
    if (putSum)
        out[size - 1] = block.bodySum;
    return {};
}

namespace {

// A body record whose count would pass 65535 refuses the whole PTP tape before anything is
// written.
TapeResult CheckRecordLengths(const TapeBlockList& blocks, TapeFormat format)
{
    if (format == TapeFormat::kPtp) {
        for (const TapeBlock& block : blocks) {
            if (static_cast<size_t>(block.BodySize()) > kPtpMaxRecordLength)
                return {TapeStatus::kTooLongForPtp, block.sourceFile};
        }
    }
    return {};
}

// The blocks' records at the file's position, as WriteTape puts them. With asRead, the blocks
// as a load of those records reads them back (each naming source), the position being offset 0.
TapeResult PutTape(std::FILE* file, const std::string& target, const TapeBlockList& blocks, TapeFormat format,
                   TapeBlockList* asRead = nullptr, const std::string& source = {})
{
    const bool ptp = format == TapeFormat::kPtp;
    const int64_t countSize = ptp ? 2 : 0;
    int64_t pos = 0;
    std::vector<uint8_t> bytes;
    for (const TapeBlock& block : blocks) {
        TapeBlock read;
        if (block.hasHeader) {
            const std::vector<uint8_t> header = HeaderPartBytes(block);
            if (ptp && !PutWord(file, kHeaderRecordLength))
                return {TapeStatus::kWriteFailed, target};
            if (!PutBytes(file, header))
                return {TapeStatus::kWriteFailed, target};
            ParseHeaderRecord(header.data(), read);
            read.headerOffset = pos + countSize;
            pos += countSize + kHeaderRecordLength;
        }
        TapeResult body = ReadBodyBytes(block, true, bytes);
        if (!body.ok())
            return body;
        if (ptp && !PutWord(file, static_cast<unsigned>(bytes.size())))
            return {TapeStatus::kWriteFailed, target};
        if (!PutBytes(file, bytes))
            return {TapeStatus::kWriteFailed, target};
        read.bodyOffset = pos + countSize;
        pos += countSize + static_cast<int64_t>(bytes.size());
        if (asRead) {
            if (read.hasHeader)
                read.bodySumBad = !CalcChecksum(bytes.data(), bytes.size() - 1, &read.bodySum);
            else
                read.length = static_cast<uint16_t>(bytes.size());
            read.sourceFile = source;
            asRead->push_back(std::move(read));
        }
    }
    return {};
}

}  // namespace

TapeResult WriteTape(const std::string& target, const TapeBlockList& blocks, TapeFormat format)
{
    if (const TapeResult lengths = CheckRecordLengths(blocks, format); !lengths.ok())
        return lengths;
    ReplacingFile out(target);
    std::FILE* file = out.File();
    if (!file)
        return {TapeStatus::kCannotCreate, target};
    const TapeResult written = PutTape(file, target, blocks, format);
    if (!written.ok())
        return written;
    if (!out.Commit())
        return {TapeStatus::kWriteFailed, target};
    return {};
}

TapeResult WriteTapeCopy(std::FILE* file, const std::string& source, const TapeBlockList& blocks, TapeBlockList& copy)
{
    copy.clear();
    TapeResult written = CheckRecordLengths(blocks, TapeFormat::kPtp);
    if (written.ok())
        written = PutTape(file, source, blocks, TapeFormat::kPtp, &copy, source);
    if (written.ok() && std::fflush(file) != 0)
        written = {TapeStatus::kWriteFailed, source};
    if (!written.ok())
        copy.clear();
    return written;
}

bool TapeReadsBackFrom(const std::string& target)
{
    struct stat st;
    return HeldDescriptorOf(target) < 0 && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void FreeBlocks(TapeBlockList& blocks)
{
    std::set<std::string> owned;
    for (const TapeBlock& block : blocks) {
        if (block.ownsSourceFile && !block.sourceFile.empty())
            owned.insert(block.sourceFile);
    }
    for (const std::string& path : owned)
        RemoveRegularFile(path);
    blocks.clear();
}

std::FILE* CreateOwnTemporaryFile(const char* stem, std::string& path)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        const char* named = std::getenv("TMPDIR");
        path = std::string(named != nullptr && *named != '\0' ? named : "/tmp") + "/" + stem + "-XXXXXX";
        return nullptr;
    }
    path = (folder / (std::string(stem) + "-XXXXXX")).string();
    // O_EXCL underneath: a link or a file that stands at the name fails the open, and another
    // name is tried.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        ::close(fd);
        RemoveRegularFile(path);
    }
    return file;
}

bool IsPmdTape(const TapeBlockList& blocks)
{
    return !blocks.empty() && blocks.front().hasHeader && blocks.front().headerOffset == 0 &&
           !blocks.front().sourceFile.empty();
}

bool TakesRecordingsAsIs(const TapeBlockList& blocks, const std::string& tapeFile)
{
    // A PTP header stands after the record count; a PMD tape's first header at offset 0.
    return !blocks.empty() && blocks.front().hasHeader && blocks.front().headerOffset != 0 &&
           blocks.front().sourceFile == tapeFile;
}

bool AppendToTapeFile(const std::string& path, const uint8_t* bytes, size_t count)
{
    if (path.empty())
        return false;
    // The tape is read back after each block: only a regular file takes one.
    OutputFile out(path, OutputFile::Mode::kAppend, {.regularFileOnly = true});
    return out.Append(bytes, count) && out.Commit();
}
