#include "Recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>

#include "Snapshot.h"
#include "common/file_helpers.h"
#include "common/rle.h"
#include "common/text_encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPrcHead = 4;
constexpr int kBlockHead = 5;
constexpr int kEventBlockHead = 9;
constexpr int kChunkHeadV2 = 16;
constexpr int kChunkHeadV1 = 6;
constexpr int kVramPage = 16384;
// What the scan and playback read of the file at once: several whole chunks, and enough that a
// long run of empty ones costs few reads.
constexpr size_t kReadPiece = 512 * 1024;
// An embedded start snapshot holds at least a snapshot's header.
constexpr uint32_t kMinSnapshotBlock = kBlockHead + kSnapshotHeaderV1;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool IsStartSnapshot(uint8_t type)
{
    return type == Recording::kBlockSnapshot || type == Recording::kBlockSnapshotName;
}
bool IsEventBlock(uint8_t type)
{
    return type == Recording::kBlockEvents || type == Recording::kBlockEventsOld;
}

// Up to size bytes at offset, at no stream's position: fewer at the end of the file; -1 when the
// file cannot be read.
int64_t ReadAtOffset(int fd, int64_t offset, void* data, size_t size)
{
    auto* into = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, size - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

// A read-only stream over the recording's descriptor with a position of its own, for the
// snapshot reader: the GUI thread reads a bookmark through it while the emulation thread writes
// the recording through the recording's own stream, and neither moves the other's position.
struct OwnPosition {
    int fd;
    int64_t position;
};

ssize_t OwnPositionRead(void* cookie, char* data, size_t size)
{
    auto* own = static_cast<OwnPosition*>(cookie);
    const int64_t n = ReadAtOffset(own->fd, own->position, data, size);
    if (n < 0)
        return -1;
    own->position += n;
    return ssize_t(n);
}

int OwnPositionSeek(void* cookie, off64_t* offset, int whence)
{
    auto* own = static_cast<OwnPosition*>(cookie);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = own->position;
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (::fstat(own->fd, &st) != 0)
            return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (base + *offset < 0)
        return -1;
    own->position = base + *offset;
    *offset = own->position;
    return 0;
}

int OwnPositionClose(void* cookie)
{
    delete static_cast<OwnPosition*>(cookie);
    return 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenOwnPosition(int fd)
{
    auto own = std::make_unique<OwnPosition>(OwnPosition{fd, 0});
    std::FILE* file = ::fopencookie(own.get(), "rb", {OwnPositionRead, nullptr, OwnPositionSeek, OwnPositionClose});
    if (file)
        own.release();
    return FilePtr(file);
}

// A chunk head's lengths, as the file's version stores them.
struct ChunkHead {
    size_t size = kChunkHeadV2;   // of the head
    uint32_t clocks = 0;          // version 2 only
    uint32_t unpacked = 0;
    uint32_t packed = 0;
};

size_t ChunkHeadSize(int version)
{
    return version == 1 ? kChunkHeadV1 : kChunkHeadV2;
}

// false when the lengths cannot be a chunk's: neither side fits the buffers.
bool ParseChunkHead(int version, const uint8_t* head, ChunkHead* chunk)
{
    chunk->size = ChunkHeadSize(version);
    if (version == 1) {
        chunk->unpacked = Le16(head + 2);
        chunk->packed = Le16(head + 4);
    } else {
        chunk->clocks = Le32(head + 4);
        chunk->unpacked = Le32(head + 8);
        chunk->packed = Le32(head + 12);
    }
    return chunk->packed <= uint32_t(Recording::kBufferSize) && chunk->unpacked <= uint32_t(Recording::kBufferSize);
}

// How many of size bytes at p are zero before the first that is not. A long event block of empty
// chunks is zeros, so a run of them is passed at the speed of reading memory.
size_t ZeroBytesAt(const uint8_t* p, size_t size)
{
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t words[4];
        std::memcpy(words, p + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) != 0)
            break;
    }
    while (i < size && p[i] == 0)
        ++i;
    return i;
}

// What a walk through the chunk heads of one piece of the file found.
struct HeadsWalked {
    int64_t at = 0;          // the first head not walked, from the piece's start
    bool broken = false;     // it is a chunk's that is not whole
    bool inZeros = false;    // the piece ends in a run of zeros the walk went through
};

// Walks the chunk heads of kHead bytes that lie whole in the first size bytes at bytes, taking
// *left of them at most; a chunk's packed bytes may run on past size up to room. A run of zero
// bytes is a run of empty chunks (no clocks, nothing packed), passed at the speed of reading
// memory.
template <int kHead>
HeadsWalked WalkHeads(const uint8_t* bytes, int64_t size, int64_t room, int64_t* left, int64_t* chunks,
                      int64_t* clocks)
{
    HeadsWalked walked;
    int64_t at = 0;
    int64_t taken = 0;
    int64_t clockSum = 0;
    while (taken < *left && at + kHead <= size) {
        const uint8_t* head = bytes + at;
        uint64_t first = 0, second = 0;
        std::memcpy(&first, head, kHead == kChunkHeadV2 ? 8 : 4);
        std::memcpy(&second, head + (kHead == kChunkHeadV2 ? 8 : 4), kHead == kChunkHeadV2 ? 8 : 2);
        if ((first | second) == 0) {
            const int64_t zeros = int64_t(ZeroBytesAt(head, size_t(size - at)));
            const int64_t empty = std::min(zeros / kHead, *left - taken);
            taken += empty;
            at += empty * kHead;
            walked.inZeros = (at - empty * kHead) + zeros == size;
            continue;
        }
        ChunkHead chunk;
        if (!ParseChunkHead(kHead == kChunkHeadV1 ? 1 : 2, head, &chunk) || at + kHead + int64_t(chunk.packed) > room) {
            walked.broken = true;
            break;
        }
        clockSum += chunk.clocks;
        ++taken;
        at += kHead + int64_t(chunk.packed);
    }
    *left -= taken;
    *chunks += taken;
    if (clocks)
        *clocks += clockSum;
    walked.at = at;
    return walked;
}

// A stored snapshot name must stay a bare name in the recording's folder.
bool IsSafeBareName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

// The snapshot file a recording keeps beside it for the bookmark that follows the given count.
std::string NumberedSnapshot(const std::string& recording, int bookmarks)
{
    return recording + "-" + std::to_string(bookmarks) + ".psn";
}

}  // namespace

// Reads a recording front to back through one buffer: the scan's heads, counts and names and
// playback's chunks come from the piece read last, and only a read past its end reads the file
// again, from there on.
class PrcReader {
public:
    explicit PrcReader(int fd, size_t piece = kReadPiece) : fd_(fd), piece_(piece) {}

    // Up to size bytes at offset (got: fewer at the end of the file); false when the file cannot
    // be read.
    bool Read(int64_t offset, void* data, size_t size, size_t* got)
    {
        *got = 0;
        if (size > piece_.size()) {
            const int64_t n = ReadAtOffset(fd_, offset, data, size);
            *got = n < 0 ? 0 : size_t(n);
            bytesRead_ += *got;
            return n >= 0;
        }
        std::span<const uint8_t> held;
        if (!Held(offset, size, &held))
            return false;
        *got = std::min(size, held.size());
        std::memcpy(data, held.data(), *got);
        return true;
    }

    // The bytes the piece holds from offset on, at least want of them (at most the piece's size)
    // where the file holds them; false when the file cannot be read.
    bool Held(int64_t offset, size_t want, std::span<const uint8_t>* held)
    {
        *held = {};
        if (offset < start_ || offset + int64_t(want) > start_ + int64_t(length_)) {
            const int64_t n = ReadAtOffset(fd_, offset, piece_.data(), piece_.size());
            start_ = offset;
            length_ = n < 0 ? 0 : size_t(n);
            bytesRead_ += length_;
            if (n < 0)
                return false;
        }
        const size_t from = size_t(offset - start_);
        *held = std::span<const uint8_t>(piece_.data() + from, length_ - from);
        return true;
    }

    // Read from the file so far.
    int64_t BytesRead() const { return bytesRead_; }

    // Where the file system holds the file's bytes next, at or after offset: those before it lie in
    // a hole, which reads as zeros, and need not be read. offset where it cannot tell; -1 where the
    // rest of the file is a hole. The descriptor's position, which the recording's stream shares,
    // is left where it was.
    int64_t DataFrom(int64_t offset) const
    {
        const off_t position = ::lseek(fd_, 0, SEEK_CUR);
        if (position < 0)
            return offset;
        const off_t data = ::lseek(fd_, off_t(offset), SEEK_DATA);
        const int error = errno;
        ::lseek(fd_, position, SEEK_SET);
        if (data < 0)
            return error == ENXIO ? -1 : offset;
        return int64_t(data);
    }

private:
    int fd_;
    std::vector<uint8_t> piece_;
    int64_t start_ = 0;
    size_t length_ = 0;
    int64_t bytesRead_ = 0;
};

namespace {

// The first of size bytes at p that could be a start snapshot's type (10h or 11h, which differ in
// their lowest bit), or size: eight bytes at a time, as most bytes past a damage are none.
size_t FirstStartSnapshotType(const uint8_t* p, size_t size)
{
    constexpr uint64_t kOnes = 0x0101010101010101;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        // a zero byte wherever the byte is 10h or 11h
        const uint64_t x = (word & (0xFE * kOnes)) ^ (0x10 * kOnes);
        if (((x - kOnes) & ~x & (0x80 * kOnes)) != 0)
            break;
    }
    while (i < size && !IsStartSnapshot(p[i]))
        ++i;
    return i;
}

// Past a recording's damage, which the reading itself never passes, the look for the whole start
// snapshots there, so that the user is told what is left out and what a cut removes. Only the
// blocks' heads are trusted as far as they go: each known block whose head is whole leads to the
// next, and a start snapshot among them that reads whole counts. Where a head is no block's, the
// chain is lost, and it is taken up again at the next place a whole start snapshot starts (an
// embedded one's mark, or a name of a file beside the recording).
//
// Any byte past the damage may have to be looked at as a head, so the look is bounded as the
// reading is, and it stops, its count then the least there are, once it has read
// Recording::kMostBytesPastDamage, walked kMaxBlocks blocks, met kMaxBookmarks start snapshots
// whole in their form (named ones whether their file is there or not), or would look up one more
// name than kMostNamesLookedUp. A name is looked up in the folder once: a file that names the
// same missing snapshot over and over costs one look-up.
class PastDamage {
public:
    // snapshotPath: the file a stored name names, as the reading takes it ("" for none).
    PastDamage(int fd, int64_t fileEnd, std::function<std::string(const char*, size_t)> snapshotPath)
        : reader_(fd, kLookPiece), fileEnd_(fileEnd), snapshotPath_(std::move(snapshotPath))
    {
    }

    // next: where the block after the damaged one starts, -1 when the damaged block's head is no
    // whole block's; from: where the next start snapshot is looked for then.
    void Count(int64_t next, int64_t from)
    {
        int64_t pos = next >= 0 ? next : FindAndCount(from);
        while (pos >= 0 && pos < fileEnd_) {
            if (walked_ >= int64_t(Recording::kMaxBlocks) || OutOfBytes()) {
                Stop(pos);
                return;
            }
            ++walked_;
            std::span<const uint8_t> held;
            if (!reader_.Held(pos, kLookAhead, &held)) {
                Stop(pos);
                return;
            }
            bool whole = false;
            int64_t end = pos;
            if (held.size() >= size_t(kBlockHead)) {
                const uint32_t length = Le32(&held[1]);
                end = pos + int64_t(length);
                whole = (IsStartSnapshot(held[0]) || IsEventBlock(held[0])) && length >= uint32_t(kBlockHead) &&
                        end <= fileEnd_;
                if (whole && IsStartSnapshot(held[0])) {
                    whole = Readable(held, pos);
                    bookmarks += whole;
                }
            }
            if (stopped)
                return;
            pos = whole ? end : FindAndCount(pos + 1);
        }
    }

    int64_t bookmarks = 0;
    // The look stopped at one of its bounds, or where the file could not be read, before the end:
    // at stoppedAt, having looked at every place before it.
    bool stopped = false;
    int64_t stoppedAt = -1;

private:
    // Small: a walk over long blocks reads little more than their heads.
    static constexpr size_t kLookPiece = 4096;
    // What a start snapshot's block shows of itself: a head and a name.
    static constexpr size_t kLookAhead = kBlockHead + Recording::kMaxNameBytes;
    // A look-up costs some microseconds, and a recording's own bookmarks past its damage are
    // each named anew: more of them than this are days of recording with a bookmark a minute.
    static constexpr size_t kMostNamesLookedUp = 4096;

    bool OutOfBytes() const { return reader_.BytesRead() >= Recording::kMostBytesPastDamage; }

    void Stop(int64_t at)
    {
        stopped = true;
        stoppedAt = at;
    }

    // The next whole start snapshot at or after from, counted: where the block after it starts;
    // -1 when there is none before the end, or the look stopped.
    int64_t FindAndCount(int64_t from)
    {
        for (int64_t pos = from; pos + kBlockHead <= fileEnd_;) {
            std::span<const uint8_t> held;
            if (OutOfBytes() || !reader_.Held(pos, kLookAhead, &held)) {
                Stop(pos);
                return -1;
            }
            if (held.size() < size_t(kBlockHead))
                return -1;
            // A place is looked at only while the piece holds all a start snapshot there shows,
            // or the rest of the file; the piece read next starts at the first place it did not.
            const size_t places = held.size() - (held.size() >= kLookAhead ? kLookAhead : kBlockHead) + 1;
            for (size_t i = FirstStartSnapshotType(held.data(), places); i < places;) {
                // Most bytes that only look like a type are passed by their length at once.
                const uint32_t length = Le32(&held[i + 1]);
                const bool plausible =
                    held[i] == Recording::kBlockSnapshot ? length >= kMinSnapshotBlock : length <= kLookAhead;
                if (plausible && Readable(held.subspan(i), pos + int64_t(i))) {
                    ++bookmarks;
                    return pos + int64_t(i) + length;
                }
                if (stopped)
                    return -1;
                ++i;
                if (i < places && !IsStartSnapshot(held[i]))
                    i += FirstStartSnapshotType(held.data() + i, places - i);
            }
            pos += int64_t(places);
        }
        return -1;
    }

    // Whether the start snapshot whose block's bytes start at block, at pos, is whole in its form
    // and can be read: an embedded one holds at least a snapshot's header and its mark, a named one
    // a name that names a file in the recording's folder (as the reading requires of those before
    // the damage). block holds kLookAhead bytes, or the rest of the file.
    bool Readable(std::span<const uint8_t> block, int64_t pos)
    {
        if (block.size() < size_t(kBlockHead))
            return false;
        const uint32_t length = Le32(&block[1]);
        if (pos + int64_t(length) > fileEnd_)
            return false;
        const bool embedded = block[0] == Recording::kBlockSnapshot;
        if (embedded) {
            if (length < kMinSnapshotBlock || block.size() < size_t(kBlockHead) + 3 ||
                std::memcmp(&block[kBlockHead], "PSN", 3) != 0)
                return false;
        } else if (length <= uint32_t(kBlockHead) || length > kLookAhead || block.size() < length) {
            return false;
        }
        if (met_ >= int64_t(Recording::kMaxBookmarks)) {
            Stop(pos);
            return false;
        }
        ++met_;
        if (embedded)
            return true;
        const auto* name = reinterpret_cast<const char*>(&block[kBlockHead]);
        return NamesAFile(std::string(name, strnlen(name, length - kBlockHead)), pos);
    }

    // stored: the name of the start snapshot at pos.
    bool NamesAFile(const std::string& stored, int64_t pos)
    {
        const auto known = named_.find(stored);
        if (known != named_.end())
            return known->second;
        if (named_.size() >= kMostNamesLookedUp) {
            Stop(pos);
            return false;
        }
        const std::string path = snapshotPath_(stored.data(), stored.size());
        std::error_code ec;
        const bool file = !path.empty() && fs::is_regular_file(path, ec);
        named_.emplace(stored, file);
        return file;
    }

    PrcReader reader_;
    int64_t fileEnd_;
    std::function<std::string(const char*, size_t)> snapshotPath_;
    int64_t walked_ = 0;
    int64_t met_ = 0;
    std::unordered_map<std::string, bool> named_;
};

}  // namespace

Recording::Recording(const std::string& path, int mode) : fileName_(path)
{
    events_.resize(kBufferSize);
    packed_.resize(kBufferSize);
    if (mode == kIdle)
        return;
    if (mode != kRecordNew && mode != kRecordAppend && mode != kPlay) {
        Fail(kCannotRead);
        return;
    }
    mode_ = mode;
    // The recording is sought in and read back: only a regular file holds one.
    if (mode == kRecordNew) {
        aside_ = std::make_unique<OutputFile>(path, OutputFile::Mode::kReplace,
                                              OutputOptions{.regularFileOnly = true});
        // The stream has a descriptor of its own: the output closes its one when it ends.
        const int own = aside_->IsOpen() ? ::fcntl(aside_->Descriptor(), F_DUPFD_CLOEXEC, 3) : -1;
        file_ = own >= 0 ? ::fdopen(own, "r+b") : nullptr;
        if (own >= 0 && !file_)
            ::close(own);
    } else {
        file_ = OpenRegularFile(path, mode == kRecordAppend ? RegularAccess::kUpdate : RegularAccess::kRead);
    }
    if (!file_) {
        aside_.reset();
        Fail(kCannotRead);
        return;
    }
    if (mode == kRecordNew) {
        const uint8_t head[4] = {'P', 'R', 'C', 2};
        if (!WriteAt(0, head, sizeof head))
            Fail(kCannotWrite);
        return;
    }

    uint8_t head[4];
    size_t got = 0;
    if (!ReadAt(0, head, sizeof head, &got) || got < sizeof head) {
        Fail(kCannotRead);
        return;
    }
    if (std::memcmp(head, "PRC", 3) != 0) {
        Fail(kNotPrc);
        return;
    }
    if (head[3] != 1 && head[3] != 2) {
        Fail(kBadVersion);
        return;
    }
    version_ = head[3];
    reader_ = std::make_unique<PrcReader>(fileno(file_));
    ScanBlocks();
    if (mode == kRecordAppend)
        reader_.reset();
    if (Mode() == kError)
        return;
    if (mode == kRecordAppend) {
        // What is recorded goes at the file's end: the scan keeps no block that claims more than
        // the file holds, and a damaged tail is cut away first (CutDamagedTail), when what is
        // whole before it ends with a start snapshot. The file stays held until then.
        if (damagedTail_)
            Fail(damagedContinueEnd_ > 0 ? kDamagedTail : kCannotContinue);
        else if (blocks_.empty() || !IsStartSnapshot(blocks_.back().type))
            Fail(kCannotContinue);
    } else {
        // Nothing to play without a start snapshot and a block after it.
        if (blocks_.size() < 2 || !IsStartSnapshot(blocks_.front().type) || keptNothingToPlay_) {
            Fail(kCannotRead);
            return;
        }
        playBlock_ = 1;
        eventIndex_ = -1;
        chunkLength_ = -1;
    }
}

Recording::~Recording()
{
    Close();
    StopPlayback();
    if (file_)
        std::fclose(file_);
}

bool Recording::CutDamagedTail()
{
    if (Mode() != kError || error_ != kDamagedTail || !file_ || damagedContinueEnd_ <= 0)
        return false;
    const int64_t end = damagedContinueEnd_;
    if (::ftruncate(fileno(file_), off_t(end)) != 0) {
        error_ = kCannotWrite;
        return false;
    }
    const auto cut = [end](const PrcBlockItem& b) { return b.offset >= end; };
    std::erase_if(blocks_, cut);
    damagedTail_ = false;
    damagedContinueEnd_ = -1;
    error_ = kNoError;
    mode_ = kRecordAppend;
    return true;
}

void Recording::Fail(int code)
{
    error_ = code;
    mode_ = kError;
}

// A write that failed ends the recording with a file that plays to its last whole chunk: what
// was written of the failed piece goes again. The open event block keeps its whole chunks, its
// head rewritten to count them (keepWholeChunks); a block that has none, whose head cannot be
// rewritten, or a start snapshot being written goes whole, from blockStart on.
void Recording::FailWriting(int code, int64_t blockStart, bool keepWholeChunks)
{
    Fail(code);
    if (!file_ || blockStart < kPrcHead)
        return;
    const bool kept = keepWholeChunks && openBlock_ != 0 && chunkCount_ > 0 && CutAt(wholeEnd_) &&
                      WriteOpenBlockHead(wholeEnd_);
    if (!kept)
        CutAt(blockStart);
    openBlock_ = 0;
    chunkCount_ = 0;
}

bool Recording::CutAt(int64_t end)
{
    // A failed write leaves nothing in the stream's buffer that could reach the file after the
    // cut: the stream drops what it could not write.
    std::fflush(file_);
    std::clearerr(file_);
    const auto cut = [end](const PrcBlockItem& b) { return b.offset >= end; };
    std::erase_if(blocks_, cut);
    std::erase_if(snapshots_, cut);
    return ::ftruncate(fileno(file_), off_t(end)) == 0;
}

// The open event block's head as it stands when the block ends at end: its length and its
// chunks.
bool Recording::WriteOpenBlockHead(int64_t end)
{
    uint8_t head[kEventBlockHead] = {kBlockEvents};
    const uint32_t length = uint32_t(end - openBlock_);
    PutLe32(head + 1, length);
    PutLe32(head + 5, uint32_t(chunkCount_));
    if (end < openBlock_ + kEventBlockHead || !WriteAt(openBlock_, head, sizeof head))
        return false;
    // The open block is the last one listed.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
        if (b->offset == openBlock_) {
            b->length = length;
            break;
        }
    }
    return true;
}

// At no stream's position: every write is flushed as it is made, and the GUI thread reads
// bookmarks while the emulation thread writes through the stream.
bool Recording::ReadAt(int64_t offset, void* data, size_t size, size_t* got) const
{
    *got = 0;
    if (!file_)
        return false;
    const int64_t n = ReadAtOffset(fileno(file_), offset, data, size);
    if (n < 0)
        return false;
    *got = size_t(n);
    return true;
}

bool Recording::WriteAt(int64_t offset, const void* data, size_t size)
{
    if (!file_ || std::fseek(file_, long(offset), SEEK_SET) != 0)
        return false;
    return std::fwrite(data, 1, size, file_) == size && std::fflush(file_) == 0;
}

bool Recording::WithinReach(int64_t offset, int64_t size)
{
    return offset >= 0 && size >= 0 && offset + size <= int64_t(UINT32_MAX);
}

int64_t Recording::FileEnd()
{
    if (!file_ || std::fseek(file_, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file_);
}

// --- block list -------------------------------------------------------------------------------

std::string Recording::StoredSnapshotPath(const char* name, size_t size) const
{
    std::string bare = DecodeText(std::string(name, strnlen(name, size)));
    return IsSafeBareName(bare) ? InFolder(FolderOf(fileName_), bare) : std::string();
}

// The file that holds a start snapshot and where it starts in it; "" when a named one's name
// cannot be read or is not a bare name.
std::string Recording::SnapshotOf(const PrcBlockItem& block, uint32_t* dataOffset) const
{
    if (dataOffset)
        *dataOffset = 0;
    if (block.type == kBlockSnapshot) {
        if (dataOffset)
            *dataOffset = block.offset + kBlockHead;
        return fileName_;
    }
    const size_t size = block.length - kBlockHead;
    char name[kMaxNameBytes];
    size_t got = 0;
    if (block.type != kBlockSnapshotName || size < 1 || size > sizeof name ||
        !ReadAt(int64_t(block.offset) + kBlockHead, name, size, &got) || got != size)
        return {};
    return StoredSnapshotPath(name, size);
}

// A start snapshot's block as read: an embedded one holds at least a snapshot's header and its
// mark, a named one a name that reads whole and names a file in the recording's folder.
Recording::BookmarkRead Recording::ReadBookmark(const PrcBlockItem& item, int64_t fileEnd)
{
    const int64_t pos = item.offset;
    size_t got = 0;
    if (pos + int64_t(item.length) > fileEnd)
        return BookmarkRead::kDamaged;
    if (item.type == kBlockSnapshot) {
        // A snapshot shorter than its header or without its mark is never written: that is
        // damage, such as what is left of a chunk cut off where a block head is looked for.
        uint8_t mark[3] = {};
        if (item.length < kMinSnapshotBlock)
            return BookmarkRead::kDamaged;
        if (!reader_->Read(pos + kBlockHead, mark, sizeof mark, &got) || got != sizeof mark)
            return BookmarkRead::kReadFailed;
        return std::memcmp(mark, "PSN", sizeof mark) == 0 ? BookmarkRead::kWhole : BookmarkRead::kDamaged;
    }
    const size_t size = item.length - kBlockHead;
    char name[kMaxNameBytes];
    std::error_code ec;
    const bool usable = size >= 1 && size <= sizeof name;
    if (usable && (!reader_->Read(pos + kBlockHead, name, size, &got) || got != size))
        return BookmarkRead::kReadFailed;
    const std::string path = usable ? StoredSnapshotPath(name, size) : std::string();
    return path.empty() || !fs::is_regular_file(path, ec) ? BookmarkRead::kNamesNoFile : BookmarkRead::kWhole;
}

// One pass through the file, front to back, up to its end or to its damaged tail. Every event
// block's chunks are walked, in either version, so that a chunk that runs past its block is found
// here, before anything plays.
void Recording::ScanBlocks()
{
    blocks_.clear();
    snapshots_.clear();
    damagedTail_ = false;
    damage_ = {};
    struct stat st {};
    if (::fstat(fileno(file_), &st) != 0) {
        Fail(kCannotRead);
        return;
    }
    const int64_t fileEnd = st.st_size;
    const bool timed = Mode() == kPlay && version_ == 2;
    int64_t clocks = 0;
    bool anyChunk = false;
    // Where the file could be continued: the end of the last start snapshot while only event
    // blocks without a chunk follow it.
    int64_t continueEnd = -1;
    // The writer starts an event block with its first chunk: one that ends the file without a
    // chunk is the head of a block whose chunk was cut off.
    bool endsInEmptyEvents = false;
    // Where the block after the damaged one starts, while the damaged block's head is whole.
    int64_t afterDamage = -1;
    for (int64_t pos = kPrcHead;;) {
        uint8_t head[kBlockHead];
        size_t got = 0;
        if (!reader_->Read(pos, head, sizeof head, &got)) {
            Fail(kCannotRead);
            return;
        }
        if (got == 0)
            break;
        PrcBlockItem item{head[0], Le32(head + 1), uint32_t(pos)};
        const int64_t end = pos + int64_t(item.length);
        const bool headWhole = got == sizeof head && item.length >= kBlockHead && end <= fileEnd;
        // A short head, a block shorter than its own head (which would stop or loop the reading), or
        // one that ends past the file or past an offset's reach. An event block that runs past the
        // file's end keeps its whole chunks.
        if (got < sizeof head || item.length < kBlockHead || end > int64_t(UINT32_MAX) ||
            (end > fileEnd && !IsEventBlock(item.type))) {
            damagedTail_ = true;
            damage_.at = pos;
            break;
        }
        if (blocks_.size() >= kMaxBlocks) {
            Fail(kTooManyBlocks);
            return;
        }
        if (IsStartSnapshot(item.type)) {
            if (snapshots_.size() >= kMaxBookmarks) {
                Fail(kTooManyBookmarks);
                return;
            }
            const BookmarkRead read = ReadBookmark(item, fileEnd);
            if (read == BookmarkRead::kReadFailed || read == BookmarkRead::kNamesNoFile) {
                Fail(kCannotRead);
                return;
            }
            if (read == BookmarkRead::kDamaged) {
                // Without its mark it may be no block at all: its length leads nowhere.
                damagedTail_ = true;
                damage_.at = pos;
                break;
            }
            snapshots_.push_back(item);
            continueEnd = end;
        } else if (IsEventBlock(item.type)) {
            ChunkWalk walk;
            if (!ScanChunks(item, fileEnd, timed ? &clocks : nullptr, &walk)) {
                Fail(kCannotRead);
                return;
            }
            if (walk.wholeEnd < 0) {
                damagedTail_ = true;
                damage_.at = pos;
                afterDamage = headWhole ? end : -1;
                break;
            }
            anyChunk |= walk.chunks > 0;
            endsInEmptyEvents = walk.chunks == 0;
            if (walk.chunks > 0)
                continueEnd = -1;
            if (walk.wholeEnd < end) {
                // The block as far as its chunks are whole; the damage starts after them.
                item.length = uint32_t(walk.wholeEnd - pos);
                blocks_.push_back(item);
                damagedTail_ = true;
                damage_.at = walk.wholeEnd;
                afterDamage = headWhole ? end : -1;
                break;
            }
        } else {
            continueEnd = -1;
        }
        if (!IsEventBlock(item.type))
            endsInEmptyEvents = false;
        blocks_.push_back(item);
        pos = end;
    }
    if (endsInEmptyEvents && !damagedTail_) {
        damagedTail_ = true;
        damage_.at = blocks_.back().offset;
    }
    damagedContinueEnd_ = damagedTail_ ? continueEnd : -1;
    // A damaged file with no whole chunk after its start has nothing to play.
    keptNothingToPlay_ = damagedTail_ && !anyChunk;
    if (damagedTail_) {
        damage_.fileSize = fileEnd;
        PastDamage look(fileno(file_), fileEnd,
                        [this](const char* name, size_t size) { return StoredSnapshotPath(name, size); });
        look.Count(afterDamage, damage_.at + 1);
        damage_.bookmarksPast = look.bookmarks;
        damage_.bookmarksAtLeast = look.stopped;
        damage_.bytesLookedThrough = (look.stopped ? look.stoppedAt : fileEnd) - damage_.at;
    }
    if (timed) {
        remainingClocks_ = int(clocks % kClocksPerSecond);
        remainingSeconds_ = int(std::min<int64_t>(clocks / kClocksPerSecond, INT32_MAX));
        shownSeconds_ = remainingSeconds_;
        timeChanged_ = true;
    }
}

// Walks an event block's chunk heads, adding the clocks of its whole chunks when asked. The walk
// never leaves the block, so it reads each byte of the file at most once whatever the count says;
// a block that ends before its count ends there, as playback ends it, and one that holds more
// than its count passes over the rest. A chunk that is not whole (its head or its bytes past the
// block or the file's end) ends the block's whole chunks before it; so does the file's end inside
// the block. false when the file cannot be read.
//
// The heads are walked inside the reader's piece (WalkHeads). Where a run of zeros meets the
// piece's end, the file system is asked whether a hole follows, and the whole chunks the hole
// holds are passed without reading it: a sparse file of a billion empty chunks opens at once.
bool Recording::ScanChunks(const PrcBlockItem& block, int64_t fileEnd, int64_t* clocks, ChunkWalk* walk)
{
    const int64_t end = int64_t(block.offset) + block.length;
    if (block.length < kEventBlockHead || int64_t(block.offset) + kEventBlockHead > fileEnd)
        return true;
    uint8_t countBytes[4];
    size_t got = 0;
    if (!reader_->Read(block.offset + kBlockHead, countBytes, 4, &got) || got != 4)
        return false;
    int64_t left = Le32(countBytes);   // chunks the count still takes
    const int64_t limit = std::min(end, fileEnd);
    const int64_t headSize = int64_t(ChunkHeadSize(version_));
    int64_t p = int64_t(block.offset) + kEventBlockHead;
    bool broken = false;
    bool inZeros = false;   // the piece walked last ended in zeros
    while (left > 0 && p < end) {
        if (p + headSize > limit) {
            broken = true;
            break;
        }
        if (inZeros) {
            inZeros = false;
            const int64_t data = reader_->DataFrom(p);
            const int64_t zeros = (data < 0 ? limit : std::min(data, limit)) - p;
            const int64_t empty = std::min(zeros / headSize, left);
            if (empty > 0) {
                left -= empty;
                walk->chunks += empty;
                p += empty * headSize;
                continue;
            }
        }
        std::span<const uint8_t> held;
        if (!reader_->Held(p, size_t(headSize), &held) || int64_t(held.size()) < headSize)
            return false;
        // The heads the piece holds whole, none past the limit; a chunk's bytes may run past it.
        const int64_t size = std::min(int64_t(held.size()), limit - p);
        const HeadsWalked walked =
            version_ == 1 ? WalkHeads<kChunkHeadV1>(held.data(), size, limit - p, &left, &walk->chunks, clocks)
                          : WalkHeads<kChunkHeadV2>(held.data(), size, limit - p, &left, &walk->chunks, clocks);
        p += walked.at;
        broken = walked.broken;
        inZeros = walked.inZeros && size == int64_t(held.size());
        if (broken)
            break;
    }
    walk->wholeEnd = broken || end > fileEnd ? p : end;
    return true;
}

// --- recording --------------------------------------------------------------------------------

bool Recording::IsRecording() const
{
    int m = Mode();
    return m == kRecordNew || m == kRecordAppend;
}

bool Recording::IsPlaying() const
{
    return Mode() == kPlay;
}

void Recording::CountInstruction()
{
    if (IsRecording())
        ++chunkInstructions_;
}

void Recording::CountCycles(int cycles)
{
    if (IsRecording())
        chunkClocks_ += uint32_t(cycles);
}

void Recording::RecordEvent(uint8_t value)
{
    if (!IsRecording())
        return;
    events_[size_t(eventIndex_++)] = value;
    if (eventIndex_ >= kMaxChunkEvents)
        FlushChunk(false);
}

void Recording::FlushChunk(bool closeBlock)
{
    if (!IsRecording())
        return;
    if (eventIndex_ > 0) {
        // A block past the limit would leave a file that cannot be read again.
        if (openBlock_ == 0 && blocks_.size() >= kMaxBlocks) {
            Fail(kCannotWrite);
            return;
        }
        uLongf packedLength = kBufferSize;
        if (compress(packed_.data(), &packedLength, events_.data(), uLong(eventIndex_)) != Z_OK) {
            FailWriting(kCannotWrite, openBlock_, true);
            return;
        }
        uint8_t head[kChunkHeadV2];
        size_t headSize;
        if (version_ == 1) {
            PutLe16(head, chunkInstructions_);
            PutLe16(head + 2, uint32_t(eventIndex_));
            PutLe16(head + 4, uint32_t(packedLength));
            headSize = kChunkHeadV1;
        } else {
            PutLe32(head, chunkInstructions_);
            PutLe32(head + 4, chunkClocks_);
            PutLe32(head + 8, uint32_t(eventIndex_));
            PutLe32(head + 12, uint32_t(packedLength));
            headSize = kChunkHeadV2;
        }
        int64_t end = FileEnd();
        // A chunk, with the head of the block it starts, that would end past an offset's reach
        // is not written: the file stays whole as it stands, and the reader reads all of it.
        const int64_t newBlock = openBlock_ == 0 ? kEventBlockHead : 0;
        if (end < 0 || !WithinReach(end, newBlock + int64_t(headSize) + int64_t(packedLength))) {
            Fail(end < 0 ? kCannotWrite : kFileLimit);
            return;
        }
        if (openBlock_ == 0) {
            uint8_t blockHead[kEventBlockHead] = {kBlockEvents};
            PutLe32(blockHead + 1, kEventBlockHead);
            if (!WriteAt(end, blockHead, sizeof blockHead)) {
                FailWriting(kCannotWrite, end, false);
                return;
            }
            openBlock_ = uint32_t(end);
            chunkCount_ = 0;
            wholeEnd_ = end + kEventBlockHead;
            blocks_.push_back({kBlockEvents, kEventBlockHead, openBlock_});
            end = wholeEnd_;
        }
        if (!WriteAt(end, head, headSize) || !WriteAt(end + int64_t(headSize), packed_.data(), packedLength)) {
            FailWriting(kCannotWrite, openBlock_, true);
            return;
        }
        wholeEnd_ = end + int64_t(headSize) + int64_t(packedLength);
        // The block's head counts each chunk as it is written, so that a recording ended without
        // its close (killed, the power gone) still reads and plays to its last whole chunk.
        ++chunkCount_;
        if (!WriteOpenBlockHead(wholeEnd_)) {
            FailWriting(kCannotWrite, openBlock_, true);
            return;
        }
        chunkInstructions_ = 0;
        chunkClocks_ = 0;
        eventIndex_ = 0;
    }
    if (closeBlock)
        CloseBlock();
}

void Recording::CloseBlock()
{
    if (openBlock_ == 0 || !file_)
        return;
    if (!WriteOpenBlockHead(FileEnd())) {
        FailWriting(kCannotWrite, openBlock_, false);
        return;
    }
    openBlock_ = 0;
    chunkCount_ = 0;
}

void Recording::Close()
{
    if (!IsRecording())
        return;
    FlushChunk(true);
    if (Mode() == kError)
        return;
    mode_ = kIdle;
    std::fclose(file_);
    file_ = nullptr;
    aside_.reset();   // a new recording that never had a start snapshot: nothing takes the name
}

void Recording::StopPlayback()
{
    if (!IsPlaying())
        return;
    mode_ = kIdle;
    reader_.reset();
    std::fclose(file_);
    file_ = nullptr;
}

bool Recording::IsInRecordingFolder(const std::string& path) const
{
    std::error_code ec1, ec2;
    fs::path a = fs::weakly_canonical(fs::absolute(path).parent_path(), ec1);
    fs::path b = fs::weakly_canonical(fs::absolute(fileName_).parent_path(), ec2);
    return !ec1 && !ec2 && a == b;
}

bool Recording::HasInputSinceStartSnapshot() const
{
    // Events still in the buffer become an event block when a snapshot's write flushes them.
    return eventIndex_ > 0 || blocks_.empty() || IsEventBlock(blocks_.back().type);
}

bool Recording::TakesStartSnapshot() const
{
    if (!IsRecording() || HoldsMostBookmarks())
        return false;
    // The events still in the buffer become an event block before it.
    const size_t blocks = blocks_.size() + (eventIndex_ > 0 && openBlock_ == 0 ? 2 : 1);
    return blocks <= kMaxBlocks && HasInputSinceStartSnapshot();
}

bool Recording::WriteStartSnapshot(const std::string& snapshotFile, bool embed, bool deleteAfter)
{
    return AppendStartSnapshot(snapshotFile, nullptr, embed, deleteAfter);
}

bool Recording::WriteStartSnapshot(const std::string& snapshotFile, std::span<const uint8_t> bytes, bool embed)
{
    return AppendStartSnapshot(snapshotFile, &bytes, embed, false);
}

bool Recording::AppendStartSnapshot(const std::string& snapshotFile, const std::span<const uint8_t>* bytes,
                                    bool embed, bool deleteAfter)
{
    if (!IsRecording())
        return false;
    FlushChunk(true);
    if (!TakesStartSnapshot())
        return false;

    std::string bare = fs::path(snapshotFile).filename().string();
    if (!embed && !IsInRecordingFolder(snapshotFile))
        embed = true;
    if (!embed && (bare.size() + 1 > size_t(kMaxNameBytes) || !IsSafeBareName(bare))) {
        // a name that does not fit its field is refused rather than cut
        Fail(kCannotWrite);
        return false;
    }

    int64_t end = FileEnd();
    if (end < 0) {
        Fail(kCannotWrite);
        return false;
    }
    PrcBlockItem item;
    item.offset = uint32_t(end);
    uint8_t head[kBlockHead];
    if (embed) {
        int64_t size = bytes ? int64_t(bytes->size()) : FileSizeOf(snapshotFile);
        if (size < 0) {
            Fail(kCannotRead);
            return false;
        }
        if (!WithinReach(end, size + kBlockHead)) {
            Fail(kFileLimit);
            return false;
        }
        item.type = kBlockSnapshot;
        item.length = uint32_t(size + kBlockHead);
        head[0] = kBlockSnapshot;
        PutLe32(head + 1, item.length);
        if (!WriteAt(end, head, sizeof head)) {
            FailWriting(kCannotWrite, end, false);
            return false;
        }
        for (int64_t done = 0; done < size;) {
            int piece = int(std::min<int64_t>(kBufferSize, size - done));
            const uint8_t* from = events_.data();
            if (bytes)
                from = bytes->data() + done;
            else if (ReadFileBlock(snapshotFile, done, piece, events_.data()) != piece) {
                FailWriting(kCannotRead, end, false);
                return false;
            }
            if (!WriteAt(end + kBlockHead + done, from, size_t(piece))) {
                FailWriting(kCannotWrite, end, false);
                return false;
            }
            done += piece;
        }
    } else {
        if (!WithinReach(end, int64_t(bare.size()) + 1 + kBlockHead)) {
            Fail(kFileLimit);
            return false;
        }
        item.type = kBlockSnapshotName;
        item.length = uint32_t(bare.size() + 1 + kBlockHead);
        head[0] = kBlockSnapshotName;
        PutLe32(head + 1, item.length);
        if (!WriteAt(end, head, sizeof head) || !WriteAt(end + kBlockHead, bare.c_str(), bare.size() + 1)) {
            FailWriting(kCannotWrite, end, false);
            return false;
        }
    }
    // A new recording has a start to play from only now: then it takes its file's place.
    if (aside_ && !TakeName())
        return false;
    blocks_.push_back(item);
    snapshots_.push_back(item);
    if (embed && deleteAfter)
        RemoveRegularFile(snapshotFile);
    return true;
}

bool Recording::TakeName()
{
    const bool flushed = std::fflush(file_) == 0;
    std::fclose(file_);
    file_ = nullptr;
    // What the output hands over stands at the name and is still under the image lock: no other
    // writer comes between the recording's start and its next event. The file it replaced goes
    // only once the recording can go on with the new one, and takes its name again otherwise.
    int kept = -1;
    if (flushed && aside_->CommitKeepingAside(&kept)) {
        file_ = ::fdopen(kept, "r+b");
        if (file_)
            aside_->ConfirmReplacement();
        else
            ::close(kept);
    }
    aside_.reset();
    if (!file_) {
        Fail(kCannotWrite);
        return false;
    }
    return true;
}

std::string Recording::SnapshotFileName() const
{
    return NumberedSnapshot(fileName_, BookmarkCount());
}

std::string Recording::GetSnapshotName(int n, uint32_t* dataOffset) const
{
    if (n < 0 || size_t(n) >= snapshots_.size()) {
        if (dataOffset)
            *dataOffset = 0;
        return {};
    }
    return SnapshotOf(snapshots_[size_t(n)], dataOffset);
}

bool Recording::ReadBookmarkVram(int n, uint8_t* buffer)
{
    if (!file_ || !buffer)
        return false;
    uint32_t dataOffset = 0;
    std::string name = GetSnapshotName(n, &dataOffset);
    if (name.empty())
        return false;
    uint8_t header[kSnapshotHeaderV2] = {};
    int status = kSnapReadError;
    if (dataOffset) {
        const FilePtr own = OpenOwnPosition(fileno(file_));
        if (own)
            status = ReadSnapshot(own.get(), dataOffset, header, nullptr, nullptr, nullptr);
    } else {
        status = ReadSnapshotFile(name, 0, header, nullptr, nullptr, nullptr);
    }
    if (status != kSnapOk)
        return false;

    // The video page C000h-FFFFh follows the header, the ROM block and the pages before it.
    // The ROM word's bit 15 only marks an unpacked ROM, it is no part of the length.
    auto word = [&](int offset) { return int(Le16(header + offset)); };
    int64_t page = int64_t(dataOffset) + word(kSnapHeaderLength) + (word(kSnapRomLength) & 0x7FFF) + word(22) +
                   word(24) + word(26);
    int length = word(28);
    const uint8_t pageReg = header[kSnapPageReg];
    if (header[kSnapVersion] >= 2 && pageReg != 0xFF && (pageReg & 0x40)) {
        // Video in RAM page 7: pages 3 to 6 come before it.
        page += word(28) + word(58) + word(60) + word(62);
        length = word(64);
    }
    if (length < 1 || length > kVramPage)
        return false;
    std::vector<uint8_t> stored(static_cast<size_t>(length));
    bool ok;
    if (dataOffset) {
        size_t got = 0;
        ok = ReadAt(page, stored.data(), stored.size(), &got) && got == stored.size();
    } else {
        ok = ReadFileBlock(name, page, length, stored.data()) == length;
    }
    return ok && UnpackRle(buffer, kVramPage, stored.data(), length) == kVramPage;
}

std::string Recording::RollBack(uint32_t* dataOffset, bool* removedBookmark)
{
    if (dataOffset)
        *dataOffset = 0;
    if (removedBookmark)
        *removedBookmark = false;
    if (!IsRecording())
        return {};
    FlushChunk(true);
    if (!IsRecording())
        return {};
    if (blocks_.size() > 1) {
        // The bookmark's own file goes only once the recording no longer names it.
        std::string ownFile;
        const PrcBlockItem& last = blocks_.back();
        if (IsStartSnapshot(last.type)) {
            // Only the file this recording named for the bookmark, while it counted one less, is
            // its own to remove: a recording made elsewhere may name any file of the folder.
            const std::string own = fs::path(NumberedSnapshot(fileName_, BookmarkCount() - 1)).filename().string();
            const std::string named = last.type == kBlockSnapshotName ? SnapshotOf(last, nullptr) : std::string();
            if (!named.empty() && fs::path(named).filename().string() == own)
                ownFile = named;
            blocks_.pop_back();
            snapshots_.pop_back();
            if (removedBookmark)
                *removedBookmark = true;
        }
        while (!blocks_.empty() && IsEventBlock(blocks_.back().type))
            blocks_.pop_back();
        int64_t cut = blocks_.empty() ? 4 : int64_t(blocks_.back().offset) + blocks_.back().length;
        if (std::fflush(file_) != 0 || ::ftruncate(fileno(file_), off_t(cut)) != 0) {
            Fail(kCannotWrite);
            return {};
        }
        if (!ownFile.empty())
            RemoveRegularFile(ownFile);
    }
    if (blocks_.empty() || !IsStartSnapshot(blocks_.back().type))
        return {};
    return SnapshotOf(blocks_.back(), dataOffset);
}

void Recording::RemoveBookmarks()
{
    if (!IsRecording())
        return;
    // A new recording without its start snapshot has no file of its own to rewrite.
    if (aside_) {
        Close();
        return;
    }
    FlushChunk(true);
    if (!IsRecording())
        return;
    // The new file is copied from the old one, which the replacing file leaves untouched until
    // its Commit. It replaces the file the recorder holds, under the recorder's own lock, which
    // stays held until the copy has its place: no other writer comes between, and a file given
    // the recording's name meanwhile is not replaced but fails the copy.
    ReplacingFile out(fileName_, OutputOptions{.regularFileOnly = true, .lockedTarget = fileno(file_)});
    if (!out.File()) {
        Fail(kCannotWrite);
        return;
    }
    auto copy = [&](int64_t from, int64_t size) {
        for (int64_t done = 0; done < size;) {
            size_t piece = size_t(std::min<int64_t>(kBufferSize, size - done));
            size_t got = 0;
            if (!ReadAt(from + done, events_.data(), piece, &got) || got != piece) {
                Fail(kCannotRead);
                return false;
            }
            if (std::fwrite(events_.data(), 1, piece, out.File()) != piece) {
                Fail(kCannotWrite);
                return false;
            }
            done += int64_t(piece);
        }
        return true;
    };
    if (!copy(0, 4))
        return;
    bool firstSnapshot = true;
    for (const auto& b : blocks_) {
        bool keep = IsEventBlock(b.type) || (IsStartSnapshot(b.type) && firstSnapshot);
        if (IsStartSnapshot(b.type))
            firstSnapshot = false;
        if (keep && !copy(b.offset, b.length))
            return;
    }
    if (!out.Commit()) {
        Fail(kCannotWrite);
        return;
    }
    std::fclose(file_);
    file_ = nullptr;
    mode_ = kIdle;
}

// --- playback ---------------------------------------------------------------------------------

// The chunk at readPos_, which lies inside the block being played: one that runs past the block
// is damage, as a chunk that does not unpack to its length is.
bool Recording::ReadChunk()
{
    const size_t headSize = ChunkHeadSize(version_);
    uint8_t head[kChunkHeadV2];
    size_t got = 0;
    if (readPos_ + int64_t(headSize) > blockEnd_ || !reader_->Read(readPos_, head, headSize, &got)) {
        Fail(kCannotRead);
        return false;
    }
    if (got == 0) {
        StopPlayback();
        return false;
    }
    ChunkHead chunk;
    if (got < headSize || !ParseChunkHead(version_, head, &chunk) ||
        readPos_ + int64_t(headSize) + chunk.packed > blockEnd_) {
        Fail(kCannotRead);
        return false;
    }
    if (!reader_->Read(readPos_ + int64_t(headSize), events_.data(), chunk.packed, &got) || got != chunk.packed) {
        Fail(kCannotRead);
        return false;
    }
    uLongf length = kBufferSize;
    if (uncompress(packed_.data(), &length, events_.data(), chunk.packed) != Z_OK || length != chunk.unpacked) {
        Fail(kCannotRead);
        return false;
    }
    readPos_ += int64_t(headSize) + chunk.packed;
    eventIndex_ = 0;
    chunkLength_ = int(chunk.unpacked);
    return true;
}

// Goes through the block list the scan made: the blocks are whole and inside the file as far as
// their heads go, and a block that is no event block is passed over without reading it.
uint8_t Recording::ReadPlaybackEvent()
{
    while (IsPlaying()) {
        if (eventIndex_ < 0) {
            if (playBlock_ >= blocks_.size()) {
                StopPlayback();
                break;
            }
            const PrcBlockItem& block = blocks_[playBlock_++];
            if (!IsEventBlock(block.type))
                continue;
            uint8_t countBytes[4];
            size_t got = 0;
            if (!reader_->Read(int64_t(block.offset) + kBlockHead, countBytes, 4, &got) || got != 4) {
                Fail(kCannotRead);
                break;
            }
            chunkCount_ = Le32(countBytes);
            readPos_ = int64_t(block.offset) + kEventBlockHead;
            blockEnd_ = int64_t(block.offset) + block.length;
            if (chunkCount_ == 0)
                continue;
            eventIndex_ = 0;
            chunkLength_ = -1;
        }
        if (chunkLength_ < 0) {
            // a block that holds fewer chunks than it counts ends where it ends
            if (readPos_ >= blockEnd_) {
                eventIndex_ = -1;
                continue;
            }
            if (!ReadChunk())
                break;
        }
        if (eventIndex_ >= chunkLength_) {
            // an empty chunk: go on with the next one
            chunkLength_ = -1;
            if (--chunkCount_ <= 0)
                eventIndex_ = -1;
            continue;
        }
        uint8_t value = packed_[size_t(eventIndex_++)];
        if (eventIndex_ >= chunkLength_) {
            chunkLength_ = -1;
            if (--chunkCount_ <= 0)
                eventIndex_ = -1;
        }
        return value;
    }
    return 0xFF;
}

void Recording::AdvancePlaybackClock(int cycles)
{
    if (!IsPlaying() || version_ != 2 || remainingClocks_ < 0)
        return;
    remainingClocks_ -= cycles;
    bool changed = false;
    while (remainingClocks_ < 0) {
        remainingClocks_ += kClocksPerSecond;
        changed = true;
        if (--remainingSeconds_ < 0) {
            // past the end of the recorded time: stay at 0:00
            remainingSeconds_ = 0;
            remainingClocks_ = 10 * kClocksPerSecond;
        }
    }
    if (changed) {
        shownSeconds_ = remainingSeconds_;
        timeChanged_ = true;
    }
}

bool Recording::FormatPlaybackTime(std::string* text)
{
    if (!IsPlaying() || version_ != 2 || !timeChanged_.exchange(false))
        return false;
    int s = shownSeconds_.load();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    if (text)
        *text = buf;
    return true;
}
