#include "tape_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/output_files.h"

namespace {

constexpr int kProbeLength = kHeaderRecordLength + 4;   // count, header record, next count
// Each block appended to a list brings a source of its own, which every later block added looks
// through; a list of this many is read again from its file, as one.
constexpr size_t kMostSourcesAppendedTo = 1024;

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

    TapeFileIdentity Identity() const
    {
        struct stat st;
        return ::fstat(::fileno(file_), &st) == 0 ? IdentityOf(st) : TapeFileIdentity{};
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

    // The whole file when its size is at most limit, told from the size before anything is
    // read; a file grown past limit meanwhile is refused too.
    SourceRead ReadAll(int64_t limit, std::vector<uint8_t>& bytes)
    {
        const int64_t size = Size();
        if (size < 0)
            return SourceRead::kCannotOpen;
        if (size > limit)
            return SourceRead::kTooLong;
        bytes.resize(static_cast<size_t>(size) + 1);
        const int64_t got = ReadAt(0, bytes.data(), bytes.size());
        if (got < 0)
            return SourceRead::kCannotOpen;
        if (got > limit)
            return SourceRead::kTooLong;
        bytes.resize(static_cast<size_t>(got));
        return SourceRead::kOk;
    }

private:
    std::FILE* file_ = nullptr;
};

int Word(const uint8_t* p) { return p[0] | (p[1] << 8); }

bool PutBytes(std::FILE* out, const std::vector<uint8_t>& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

bool TapeFileIdentity::operator==(const TapeFileIdentity& other) const
{
    if (!exists || !other.exists)
        return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

TapeFileIdentity IdentityOf(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), st.st_ctim};
}

TapeSourcePtr MakeTapeSource(std::string name, std::vector<uint8_t> bytes, bool ownsFile)
{
    return std::make_shared<const TapeSource>(TapeSource{std::move(name), std::move(bytes), ownsFile});
}

SourceRead ReadSourceFile(const std::string& path, int64_t limit, TapeSourcePtr& source, bool ownsFile,
                          TapeFileIdentity* identity)
{
    source.reset();
    if (identity)
        *identity = {};
    InputFile file(path);
    if (!file.IsOpen())
        return SourceRead::kCannotOpen;
    // Taken before the read: a file changed while it is read is another one than it tells.
    if (identity)
        *identity = file.Identity();
    std::vector<uint8_t> bytes;
    const SourceRead read = file.ReadAll(limit, bytes);
    if (read == SourceRead::kOk)
        source = MakeTapeSource(path, std::move(bytes), ownsFile);
    return read;
}

const std::string& TapeBlock::SourceFile() const
{
    static const std::string none;
    return source ? source->name : none;
}

// ---- TapeBlockList ----

const TapeBlock TapeBlockList::operator[](size_t index) const
{
    const Entry& entry = entries_[index];
    if (entry.tag == 0) {
        const Record& record = records_[entry.where];
        TapeBlock block = record.block;
        if (record.source != kNoSource)
            block.source = sources_[record.source];
        return block;
    }
    TapeBlock block;
    block.length = entry.length;
    block.bodyOffset = entry.where;
    block.addedFromFile = (entry.tag & kAddedBit) != 0;
    block.source = sources_[(entry.tag & kSourceBits) - 1u];
    return block;
}

bool TapeBlockList::HasHeader(size_t index) const
{
    const Entry& entry = entries_[index];
    return entry.tag == 0 && records_[entry.where].block.hasHeader;
}

TapeBlockList::Place TapeBlockList::PlaceOf(size_t index) const
{
    const Entry& entry = entries_[index];
    if (entry.tag != 0)
        return {false, entry.length, 0, entry.where, -1, entry.length};
    const TapeBlock& block = records_[entry.where].block;
    return {block.hasHeader, block.length, block.headerOffset, block.bodyOffset, block.actualLength,
            block.OwnBodySize()};
}

uint32_t TapeBlockList::SourceIndex(const TapeSourcePtr& source)
{
    if (!source)
        return kNoSource;
    // Blocks come mostly from the source added last.
    for (size_t i = sources_.size(); i-- > 0;) {
        if (sources_[i] == source)
            return static_cast<uint32_t>(i);
    }
    sources_.push_back(source);
    return static_cast<uint32_t>(sources_.size() - 1);
}

TapeBlockList::Entry TapeBlockList::MakeEntry(const TapeBlock& block, uint32_t source, uint32_t reuseRecord)
{
    const bool plain = !block.hasHeader && block.number == 0 && block.type == 0 && block.start == 0 &&
                       std::all_of(std::begin(block.name), std::end(block.name), [](uint8_t c) { return c == 0; }) &&
                       block.checksum == 0 && block.bodySum == 0 && block.headerOffset == 0 && !block.headerSumBad &&
                       !block.bodySumBad && !block.repaired && block.actualLength == -1 && !block.bodyDisagrees;
    if (plain && source < kSourceBits && block.bodyOffset >= 0 && block.bodyOffset <= UINT32_MAX) {
        const auto tag = static_cast<uint16_t>((source + 1) | (block.addedFromFile ? kAddedBit : 0));
        return {static_cast<uint32_t>(block.bodyOffset), block.length, tag};
    }
    Record record{block, source};
    record.block.source.reset();
    if (reuseRecord != kNoSource) {
        records_[reuseRecord] = std::move(record);
        return {reuseRecord, 0, 0};
    }
    records_.push_back(std::move(record));
    return {static_cast<uint32_t>(records_.size() - 1), 0, 0};
}

void TapeBlockList::push_back(const TapeBlock& block)
{
    readToItsEnd_ = false;
    entries_.push_back(MakeEntry(block, SourceIndex(block.source), kNoSource));
}

void TapeBlockList::AppendHeadless(const TapeSourcePtr& source, int64_t offset, uint16_t length)
{
    readToItsEnd_ = false;
    const uint32_t index = sources_.empty() || sources_.back() != source ? SourceIndex(source)
                                                                         : static_cast<uint32_t>(sources_.size() - 1);
    if (index < kSourceBits && offset >= 0 && offset <= UINT32_MAX) {
        entries_.push_back({static_cast<uint32_t>(offset), length, static_cast<uint16_t>(index + 1)});
        return;
    }
    TapeBlock block;
    block.length = length;
    block.bodyOffset = offset;
    block.source = source;
    push_back(block);
}

void TapeBlockList::Set(size_t index, const TapeBlock& block)
{
    readToItsEnd_ = false;
    const Entry old = entries_[index];
    entries_[index] = MakeEntry(block, SourceIndex(block.source), old.tag == 0 ? old.where : kNoSource);
}

void TapeBlockList::Append(const TapeBlockList& other)
{
    if (&other == this) {
        const TapeBlockList copy = other;
        Append(copy);
        return;
    }
    readToItsEnd_ = false;
    std::vector<uint32_t> sourceMap;
    for (const TapeSourcePtr& source : other.sources_)
        sourceMap.push_back(SourceIndex(source));
    // A few blocks added to a list of millions, as a recorded one is, must not move them all each
    // time: the room grows as push_back grows it.
    const size_t needed = entries_.size() + other.entries_.size();
    if (needed > entries_.capacity())
        entries_.reserve(std::max(needed, 2 * entries_.capacity()));
    for (const Entry& entry : other.entries_) {
        if (entry.tag == 0) {
            const Record& record = other.records_[entry.where];
            Record copy = record;
            copy.source = record.source == kNoSource ? kNoSource : sourceMap[record.source];
            records_.push_back(std::move(copy));
            entries_.push_back({static_cast<uint32_t>(records_.size() - 1), 0, 0});
            continue;
        }
        const uint32_t source = sourceMap[(entry.tag & kSourceBits) - 1u];
        if (source < kSourceBits)
            entries_.push_back({entry.where, entry.length, static_cast<uint16_t>((entry.tag & kAddedBit) | (source + 1))});
        else
            push_back(other[static_cast<size_t>(&entry - other.entries_.data())]);
    }
}

std::vector<TapeSourcePtr> TapeBlockList::Erase(const RowRuns& rows)
{
    readToItsEnd_ = false;
    // The blocks between the runs close up, a stretch at a time.
    auto kept = entries_.begin();
    const auto keep = [&kept](std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
        kept = kept == first ? last : std::copy(first, last, kept);
    };
    auto from = entries_.begin();
    const RowRuns erased = rows.Within(static_cast<int>(entries_.size()));
    for (const RowRuns::Run& run : erased.Runs()) {
        keep(from, entries_.begin() + run.first);
        from = entries_.begin() + run.last + 1;
    }
    keep(from, entries_.end());
    entries_.erase(kept, entries_.end());
    return DropUnused();
}

std::vector<TapeSourcePtr> TapeBlockList::DropUnused()
{
    std::vector<uint32_t> sourceMap(sources_.size(), kNoSource);
    std::vector<uint32_t> recordMap(records_.size(), kNoSource);
    std::vector<Record> records;
    std::vector<TapeSourcePtr> sources;
    auto keepSource = [&](uint32_t index) {
        if (index == kNoSource)
            return kNoSource;
        if (sourceMap[index] == kNoSource) {
            sourceMap[index] = static_cast<uint32_t>(sources.size());
            sources.push_back(sources_[index]);
        }
        return sourceMap[index];
    };
    for (Entry& entry : entries_) {
        if (entry.tag != 0) {
            const uint32_t source = keepSource((entry.tag & kSourceBits) - 1u);
            entry.tag = static_cast<uint16_t>((entry.tag & kAddedBit) | (source + 1));
            continue;
        }
        if (recordMap[entry.where] == kNoSource) {
            recordMap[entry.where] = static_cast<uint32_t>(records.size());
            records.push_back(std::move(records_[entry.where]));
            records.back().source = keepSource(records.back().source);
        }
        entry.where = recordMap[entry.where];
    }
    std::vector<TapeSourcePtr> dropped;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sourceMap[i] == kNoSource)
            dropped.push_back(sources_[i]);
    }
    records_ = std::move(records);
    sources_ = std::move(sources);
    return dropped;
}

void TapeBlockList::MoveRun(size_t first, size_t count, bool down)
{
    readToItsEnd_ = false;
    const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + static_cast<std::ptrdiff_t>(count);
    if (down)
        std::rotate(begin, end, end + 1);     // the block after the run goes before it
    else
        std::rotate(begin - 1, begin, end);   // the block before it goes after it
}

void TapeBlockList::clear()
{
    readToItsEnd_ = false;
    entries_.clear();
    entries_.shrink_to_fit();
    records_.clear();
    sources_.clear();
}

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

namespace {

// The reader of a tape file's records, LoadTape's own, a block at a time: bytes read as a load
// reads them from a file whose records before these, if any, ended where these begin.
class RecordReader {
public:
    RecordReader(const uint8_t* data, int64_t size) : data_(data), size_(size) {}

    // One block as the reader takes it; a header block's fields go into header.
    struct Taken {
        bool hasHeader = false;
        int64_t headerOffset = 0;
        int64_t bodyOffset = 0;
        int32_t actualLength = -1;
        uint16_t length = 0;   // a headless block's
    };
    // The next block; false where the reader takes no more: at the end, or at a record that
    // announces more bytes than the file holds.
    bool Next(Taken& taken, TapeBlock& header);

    // Where the next record begins (past the end where the last one ran beyond it).
    int64_t Position() const { return pos_; }
    // The records end at the last byte, and bytes appended after them would read as records of
    // their own: no PMD header has been met (it makes the rest of the file PMD), and the last
    // record is no header record that lacks only the next record's count to be read as one.
    bool ReadToItsEnd() const { return pos_ == size_ && !pmd_ && !headerLeftOpen_; }
    bool MetPmdHeader() const { return pmd_; }
    // The last record read is a header record taken as a headless block for want of a record
    // after it.
    bool HeaderLeftOpen() const { return headerLeftOpen_; }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
    bool pmd_ = false;
    bool headerLeftOpen_ = false;
};

bool RecordReader::Next(Taken& taken, TapeBlock& header)
{
    // One or two trailing bytes are no record.
    if (pos_ >= size_ - 2)
        return false;
    // Three bytes at least remain here.
    const uint8_t* at = data_ + pos_;
    const int64_t got = std::min<int64_t>(kProbeLength, size_ - pos_);
    int count = Word(at);

    int64_t headerAt = -1;
    int64_t bodyAt = 0;
    if (got >= kHeaderRecordLength) {
        if (IsTapePreamble(at)) {
            pmd_ = true;
            headerAt = pos_;
            bodyAt = pos_ + kHeaderRecordLength;
            count = 0;
        } else if (count == kHeaderRecordLength && got == kProbeLength && IsTapePreamble(at + 2)) {
            headerAt = pos_ + 2;
            bodyAt = pos_ + 2 + kHeaderRecordLength + 2;
            count = Word(at + 2 + kHeaderRecordLength);
        }
    }

    int64_t next;
    headerLeftOpen_ = false;
    taken = {};
    if (headerAt >= 0) {
        header = {};
        ParseHeaderRecord(data_ + headerAt, header);
        const int64_t need = int64_t{header.length} + 2;
        const int64_t left = size_ - bodyAt;
        if (need <= left && (pmd_ || need == count)) {
            header.actualLength = -1;
            header.bodySumBad = !CalcChecksum(data_ + bodyAt, static_cast<size_t>(need - 1), &header.bodySum);
            next = bodyAt + need;
        } else if (pmd_) {
            header.actualLength = static_cast<int32_t>(left - 2);
            header.bodyDisagrees = true;
            next = size_;
        } else {
            header.actualLength = count - 2;
            header.bodyDisagrees = true;
            next = bodyAt + count;
        }
        header.headerOffset = headerAt;
        header.bodyOffset = bodyAt;
        taken = {true, headerAt, bodyAt, header.actualLength, header.length};
    } else if (pmd_) {
        const int64_t left = size_ - pos_;
        if (left > static_cast<int64_t>(kPtpMaxRecordLength))
            return false;
        taken.bodyOffset = pos_;
        taken.length = static_cast<uint16_t>(left);
        next = size_;
    } else {
        // The record's bytes must lie in the file after its own count.
        if (count > size_ - pos_ - 2)
            return false;
        taken.bodyOffset = pos_ + 2;
        taken.length = static_cast<uint16_t>(count);
        headerLeftOpen_ = count == kHeaderRecordLength && IsTapePreamble(at + 2);
        next = pos_ + 2 + count;
    }
    pos_ = next;
    return true;
}

// The blocks of the records in source's bytes, appended to blocks as RecordReader takes them;
// blocks are then marked read to their end as the reader tells it.
void ReadRecords(const TapeSourcePtr& source, TapeBlockList& blocks)
{
    RecordReader reader(source->bytes.data(), static_cast<int64_t>(source->bytes.size()));
    RecordReader::Taken taken;
    TapeBlock header;
    while (reader.Next(taken, header)) {
        if (taken.hasHeader) {
            header.source = source;
            blocks.push_back(header);
        } else {
            blocks.AppendHeadless(source, taken.bodyOffset, taken.length);
        }
    }
    blocks.SetReadToItsEnd(reader.ReadToItsEnd());
}

// The blocks of a tape file's bytes, appended to blocks.
void ParseTape(const TapeSourcePtr& source, TapeBlockList& blocks)
{
    const auto size = static_cast<int64_t>(source->bytes.size());
    if (size < kSmallestTapeFile)
        return;
    // Every record takes two bytes at least.
    blocks.reserve(blocks.size() + static_cast<size_t>(size / 2));
    ReadRecords(source, blocks);
    // A tape of big blocks needs a small part of what was set aside.
    if (blocks.size() < blocks.Capacity() / 2)
        blocks.shrink_to_fit();
}

}  // namespace

TapeBlockList LoadTape(const std::string& path, TapeFileIdentity* identity, SourceRead* read)
{
    TapeBlockList blocks;
    TapeSourcePtr source;
    const SourceRead got = ReadSourceFile(path, kLargestTapeFile, source, false, identity);
    if (got == SourceRead::kOk)
        ParseTape(source, blocks);
    if (read)
        *read = got;
    return blocks;
}

bool TapeNameIsFree(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

SourceRead LoadTapeToOpen(const std::string& path, TapeBlockList& blocks, TapeFileIdentity* identity)
{
    blocks.clear();
    TapeSourcePtr source;
    TapeFileIdentity read;
    switch (ReadSourceFile(path, kLargestTapeFile, source, false, &read)) {
    case SourceRead::kOk:
        ParseTape(source, blocks);
        if (blocks.empty() && !source->bytes.empty())
            return SourceRead::kCannotOpen;
        break;
    case SourceRead::kTooLong:
        return SourceRead::kTooLong;
    case SourceRead::kCannotOpen:
        if (!TapeNameIsFree(path))
            return SourceRead::kCannotOpen;
        break;
    }
    if (identity)
        *identity = read;
    return SourceRead::kOk;
}

bool AppendReadBlocks(TapeBlockList& blocks, const std::string& path, std::vector<uint8_t> bytes)
{
    if (blocks.Sources().size() >= kMostSourcesAppendedTo)
        return false;
    const TapeSourcePtr source = MakeTapeSource(path, std::move(bytes));
    TapeBlockList read;
    if (blocks.empty()) {
        // The bytes are the whole file.
        ParseTape(source, read);
        if (read.empty() && !source->bytes.empty())
            return false;   // no tape: the load's error is told
    } else if (blocks.ReadToItsEnd()) {
        ReadRecords(source, read);
    } else {
        return false;
    }
    const bool whole = read.ReadToItsEnd();
    blocks.Append(read);
    blocks.SetReadToItsEnd(whole);
    return true;
}

namespace {

bool SameBlock(const RecordReader::Taken& a, const RecordReader::Taken& b)
{
    return a.hasHeader == b.hasHeader && a.headerOffset == b.headerOffset && a.bodyOffset == b.bodyOffset &&
           a.actualLength == b.actualLength && a.length == b.length;
}

}  // namespace

TapeAppendCheck CheckTapeAppend(const std::vector<uint8_t>& tape, size_t held)
{
    TapeAppendCheck check;
    check.held = static_cast<int64_t>(std::min(held, tape.size()));
    check.size = static_cast<int64_t>(tape.size());
    const uint8_t* bytes = tape.data();
    // Three readers go side by side: over the file as it is, a load's (no block from a file under
    // a tape's least size); over the records appended, by themselves, each the block it was
    // written as; and over the whole that the file would hold, a load's too.
    RecordReader before(bytes, check.held >= kSmallestTapeFile ? check.held : 0);
    RecordReader records(bytes + check.held, check.size - check.held);
    RecordReader after(bytes, check.size >= kSmallestTapeFile ? check.size : 0);
    RecordReader::Taken want;
    RecordReader::Taken got;
    TapeBlock header;
    bool same = true;
    int64_t blocksEnd = 0;   // where the whole blocks the file gives end
    // The blocks the file gave before, each read again at its place and within the bytes it held
    // (a body record that ran past its end would take in the records appended).
    while (before.Next(want, header)) {
        if (before.Position() <= check.held)
            blocksEnd = before.Position();
        same = same && after.Next(got, header) && SameBlock(want, got) && after.Position() <= check.held;
        if (same)
            check.readsTo = after.Position();
    }
    if (before.MetPmdHeader()) {
        check.outcome = TapeAppendCheck::Outcome::kPmdTape;
        return check;
    }
    while (same && records.Next(want, header)) {
        if (want.hasHeader)
            want.headerOffset += check.held;
        want.bodyOffset += check.held;
        same = after.Next(got, header) && SameBlock(want, got);
        if (same)
            check.readsTo = after.Position();
    }
    // The records appended are whole, and nothing more is read from them.
    same = same && records.Position() == check.size - check.held && !records.MetPmdHeader() &&
           !after.Next(got, header);
    if (same)
        return check;
    check.outcome = TapeAppendCheck::Outcome::kNotReadBack;
    // The first fault from the file's start names the case. The file read to its end, with no
    // header left open, reads within its bytes as it read alone: the records appended are at
    // fault then.
    using Cause = TapeAppendCheck::Cause;
    if (check.size < kSmallestTapeFile) {
        check.cause = Cause::kUnderSmallestTape;
    } else if (blocksEnd < check.held) {
        check.cause = blocksEnd > 0 ? Cause::kBytesAfterRecords : Cause::kNoTape;
        check.readsTo = blocksEnd;
    } else if (before.HeaderLeftOpen()) {
        check.cause = Cause::kHeaderWithoutBody;
        check.readsTo = check.held - 2 - kHeaderRecordLength;
    } else {
        check.cause = Cause::kRecordsReadOtherwise;
    }
    return check;
}

RecordTape LookAtRecordTape(const std::string& path, TapeFileIdentity* identity, TapeAppendCheck* check)
{
    if (identity)
        *identity = {};
    if (check)
        *check = {};
    InputFile file(path);
    if (!file.IsOpen())
        return RecordTape::kPtp;
    if (identity)
        *identity = file.Identity();
    std::vector<uint8_t> tape;
    switch (file.ReadAll(kLargestTapeFile, tape)) {
    case SourceRead::kOk:
        break;
    case SourceRead::kTooLong:
        return RecordTape::kAboveTapeLimit;
    case SourceRead::kCannotOpen:
        return RecordTape::kPtp;   // the append itself tells it
    }
    // A block as a recording adds one: a header record and its body record.
    const size_t held = tape.size();
    AppendHeaderRecord(tape, MakePtpHeader(0, '?', 0, 0, ""));
    const uint8_t body[] = {0, 0};
    AppendPtpRecord(tape, body, sizeof body);
    const TapeAppendCheck looked = CheckTapeAppend(tape, held);
    if (check)
        *check = looked;
    switch (looked.outcome) {
    case TapeAppendCheck::Outcome::kReadsBack:
        break;
    case TapeAppendCheck::Outcome::kPmdTape:
        return RecordTape::kPmd;
    case TapeAppendCheck::Outcome::kNotReadBack:
        return RecordTape::kReadsOnlyPart;
    }
    return RecordTape::kPtp;
}

std::vector<uint8_t> HeaderPartBytes(const TapeBlock& block)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaderRecordLength);
    AppendHeaderBytes(bytes, block);
    return bytes;
}

namespace {

// The bytes a block's body takes: all of them, and those its source gives (without the sum a
// repaired block or one added from a file puts last, as written).
struct BodyExtent {
    size_t size;
    size_t fromSource;
    bool putSum;
};

BodyExtent BodyExtentOf(const TapeBlock& block, bool asWritten, std::optional<int32_t> lengthField)
{
    const int64_t length = lengthField ? *lengthField : block.length;
    const size_t size = static_cast<size_t>(std::max<int64_t>(0, block.hasHeader ? length + 2 : length));
    const bool putSum = asWritten && block.hasHeader && (block.repaired || block.addedFromFile) && size > 0;
    return {size, putSum ? size - 1 : size, putSum};
}

bool SourceHolds(const TapeBlock& block, size_t count)
{
    if (count == 0)
        return true;
    return block.source && block.bodyOffset >= 0 &&
           static_cast<uint64_t>(block.bodyOffset) + count <= block.source->bytes.size();
}

}  // namespace

TapeResult ReadBodyBytes(const TapeBlock& block, bool asWritten, std::vector<uint8_t>& out,
                         std::optional<int32_t> lengthField)
{
    const BodyExtent body = BodyExtentOf(block, asWritten, lengthField);
    out.resize(body.size);
    if (!SourceHolds(block, body.fromSource))
        return {TapeStatus::kSourceUnreadable, block.SourceFile()};
    if (body.fromSource > 0)
        std::copy_n(block.source->bytes.begin() + block.bodyOffset, body.fromSource, out.begin());
    if (body.putSum)
        out[body.size - 1] = block.bodySum;
    return {};
}

bool HasWholeBody(const TapeBlock& block, std::optional<int32_t> lengthField)
{
    return SourceHolds(block, BodyExtentOf(block, true, lengthField).fromSource);
}

namespace {

// A tape that no load could read again, or a body record whose count would pass 65535, refuses
// the whole tape before anything is written. size, when given, takes the file's size.
TapeResult CheckTapeSize(const std::string& target, const TapeBlockList& blocks, TapeFormat format,
                         int64_t* size = nullptr)
{
    const bool ptp = format == TapeFormat::kPtp;
    const int64_t countSize = ptp ? 2 : 0;
    int64_t bytes = 0;
    for (const TapeBlock& block : blocks) {
        if (ptp && static_cast<size_t>(block.OwnBodySize()) > kPtpMaxRecordLength)
            return {TapeStatus::kTooLongForPtp, block.SourceFile()};
        if (block.hasHeader)
            bytes += countSize + kHeaderRecordLength;
        bytes += countSize + block.OwnBodySize();
    }
    if (size)
        *size = bytes;
    if (bytes > kLargestTapeFile)
        return {TapeStatus::kAboveTapeLimit, target};
    return {};
}

// The blocks' records appended to out, as a tape file holds them.
TapeResult PutTape(std::vector<uint8_t>& out, const TapeBlockList& blocks, TapeFormat format)
{
    const bool ptp = format == TapeFormat::kPtp;
    const auto putCount = [&](size_t count) {
        if (ptp) {
            out.push_back(static_cast<uint8_t>(count & 0xFF));
            out.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
        }
    };
    for (const TapeBlock& block : blocks) {
        if (block.hasHeader) {
            putCount(kHeaderRecordLength);
            AppendHeaderBytes(out, block);
        }
        // The block's own body, as found: a body record of another count than the header says,
        // or a PMD tape's last body cut short, is written as it was read, never with bytes of
        // the records after it.
        const BodyExtent body = BodyExtentOf(block, true, block.FoundLength());
        if (!SourceHolds(block, body.fromSource))
            return {TapeStatus::kSourceUnreadable, block.SourceFile()};
        putCount(body.size);
        if (body.fromSource > 0) {
            const auto from = block.source->bytes.begin() + block.bodyOffset;
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(body.fromSource));
        }
        if (body.putSum)
            out.push_back(block.bodySum);
    }
    return {};
}

// The list's blocks against the blocks the reader took from the image of them (asRead). Both
// run in file order, so one walk over each pairs every block the reader began with the list's
// block that begins at the same byte, where there is one.
TapeReadBack CompareReadBack(const TapeBlockList& listed, const TapeBlockList& asRead, TapeFormat format)
{
    const int64_t countSize = format == TapeFormat::kPtp ? 2 : 0;
    TapeReadBack back;
    back.listed = listed.size();
    back.blocks = asRead.size();
    size_t next = 0;     // the list's next block
    int64_t at = 0;      // where its records begin
    const auto recordsOf = [&](const TapeBlockList::Place& block) {
        return (block.hasHeader ? 2 * countSize + kHeaderRecordLength : countSize) + block.ownBodySize;
    };
    // The reader takes the rest of a file as PMD once it has met a header with no count before it.
    bool pmd = false;
    for (size_t index = 0; index < asRead.size(); ++index) {
        const TapeBlockList::Place read = asRead.PlaceOf(index);
        int64_t begins;
        if (read.hasHeader) {
            // A PTP header stands after its record's count and before its body record's; a PMD
            // header has neither.
            const int64_t counts = read.bodyOffset - read.headerOffset - kHeaderRecordLength;
            pmd = pmd || counts == 0;
            begins = read.headerOffset - counts;
        } else {
            begins = pmd ? read.bodyOffset : read.bodyOffset - 2;
        }
        // A block of no bytes (an empty headless one in PMD) is never read: the reader's blocks
        // take two bytes at least.
        int64_t records = 0;
        for (; next < listed.size(); ++next) {
            records = recordsOf(listed.PlaceOf(next));
            if (at >= begins && records > 0)
                break;
            back.lost.Add(static_cast<int>(next), static_cast<int>(next));
            at += records;
        }
        if (next == listed.size() || at != begins)
            continue;   // a block of the file that begins inside one of the list's
        const TapeBlockList::Place block = listed.PlaceOf(next);
        // The same body as the list shows it: whole as the header says, or found shorter or
        // longer by as many bytes.
        const bool same = read.hasHeader == block.hasHeader && read.length == block.length &&
                          read.ownBodySize == block.ownBodySize &&
                          (block.hasHeader ? read.headerOffset == at + countSize &&
                                                 read.bodyOffset == at + 2 * countSize + kHeaderRecordLength
                                           : read.bodyOffset == at + countSize);
        if (!same)
            back.changed.Add(static_cast<int>(next), static_cast<int>(next));
        at += records;
        ++next;
    }
    if (next < listed.size())
        back.lost.Add(static_cast<int>(next), static_cast<int>(listed.size() - 1));
    return back;
}

// What a tape file is as a descriptor of it shows it now: none when it is no regular file, or
// has no name any more.
TapeFileIdentity IdentityThrough(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 ? IdentityOf(st)
                                                                                      : TapeFileIdentity{};
}

// Whether the regular file an output replaces, looked at under the output's lock, is the tape's
// own file as it was: a name that holds no such file (a new name, a device) loses nothing.
bool ReplacesTheTapeAsItWas(const OutputFile& out, const TapeFileIdentity& loaded)
{
    struct stat replaced;
    return !out.ReplacedFile(replaced) || IdentityOf(replaced) == loaded;
}

}  // namespace

TapeImage MakeTapeImage(const std::string& target, const TapeBlockList& blocks, TapeFormat format)
{
    TapeImage image;
    image.target = target;
    int64_t size = 0;
    image.result = CheckTapeSize(target, blocks, format, &size);
    if (!image.result.ok())
        return image;
    auto source = std::make_shared<TapeSource>();
    source->name = target;
    source->bytes.reserve(static_cast<size_t>(size));
    image.result = PutTape(source->bytes, blocks, format);
    if (!image.result.ok())
        return image;
    image.bytes = source;
    ParseTape(image.bytes, image.asRead);
    image.readBack = CompareReadBack(blocks, image.asRead, format);
    return image;
}

TapeResult WriteTapeImage(const TapeImage& image, const TapeOwnFile* own, TapeFileIdentity* written)
{
    if (!image.result.ok())
        return image.result;
    const std::string& target = image.target;
    OutputFile out(target, OutputFile::Mode::kReplace);
    std::FILE* file = out.Stream();
    if (!file)
        return {TapeStatus::kCannotCreate, target};
    // Asked while the save holds the file, so that what the answer keeps or replaces is the file
    // looked at.
    if (own && !ReplacesTheTapeAsItWas(out, own->loaded) && !(own->replaceChanged && own->replaceChanged())) {
        out.Discard();
        return {TapeStatus::kKeptChanged, target};
    }
    if (!PutBytes(file, image.bytes->bytes))
        return {TapeStatus::kWriteFailed, target};
    int kept = -1;
    if (!out.Commit(written ? &kept : nullptr))
        return {TapeStatus::kWriteFailed, target};
    if (written) {
        // What the name holds now; the lock goes with the descriptor.
        *written = IdentityThrough(kept);
        if (kept >= 0)
            ::close(kept);
    }
    return {};
}

TapeResult WriteTape(const std::string& target, const TapeBlockList& blocks, TapeFormat format,
                     const TapeOwnFile* own, TapeFileIdentity* written, TapeBlockList* asRead)
{
    if (asRead)
        asRead->clear();
    TapeImage image = MakeTapeImage(target, blocks, format);
    const TapeResult result = WriteTapeImage(image, own, written);
    if (result.ok() && asRead)
        *asRead = std::move(image.asRead);
    return result;
}

TapeResult WriteTapeCopy(std::FILE* file, const std::string& source, const TapeBlockList& blocks, TapeBlockList& copy)
{
    copy.clear();
    TapeImage image = MakeTapeImage(source, blocks, TapeFormat::kPtp);
    if (!image.result.ok())
        return image.result;
    if (!PutBytes(file, image.bytes->bytes) || std::fflush(file) != 0)
        return {TapeStatus::kWriteFailed, source};
    copy = std::move(image.asRead);
    return {};
}

bool TapeReadsBackFrom(const std::string& target)
{
    struct stat st;
    return HeldDescriptorOf(target) < 0 && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void FreeBlocks(TapeBlockList& blocks)
{
    for (const TapeSourcePtr& source : blocks.Sources()) {
        if (source->ownsFile && !source->name.empty())
            RemoveRegularFile(source->name);
    }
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

bool TakesRecordingsAsIs(const TapeBlockList& blocks, const std::string& tapeFile)
{
    // A PTP header stands after the record count; a PMD tape's first header at offset 0.
    if (blocks.empty())
        return false;
    const TapeBlock first = blocks.front();
    return first.hasHeader && first.headerOffset != 0 && first.SourceFile() == tapeFile;
}

std::optional<TapeAppendCheck> CheckAppendToHeld(int fd, const uint8_t* bytes, size_t count)
{
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_size > kLargestTapeFile)
        return std::nullopt;
    // Read through a description of their own (the output's is for writing only), seen to be of
    // that file.
    const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0)
        return std::nullopt;
    struct stat opened;
    bool read = ::fstat(own, &opened) == 0 && opened.st_dev == held.st_dev && opened.st_ino == held.st_ino;
    const auto size = static_cast<size_t>(held.st_size);
    std::vector<uint8_t> tape(size + count);
    for (size_t at = 0; read && at < size;) {
        const ssize_t got = ::pread(own, tape.data() + at, size - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        read = got > 0;
        at += got > 0 ? static_cast<size_t>(got) : 0;
    }
    ::close(own);
    if (!read)
        return std::nullopt;
    if (count > 0)
        std::copy_n(bytes, count, tape.begin() + static_cast<std::ptrdiff_t>(size));
    return CheckTapeAppend(tape, size);
}

TapeAppend AppendToTapeFile(const std::string& path, const uint8_t* bytes, size_t count,
                            const TapeFileIdentity* into, TapeFileIdentity* after, TapeFileIdentity* before,
                            TapeAppendCheck* check)
{
    if (path.empty())
        return TapeAppend::kFailed;
    // The tape is read back after each block: only a regular file takes one.
    OutputFile out(path, OutputFile::Mode::kAppend, {.regularFileOnly = true});
    if (!out.IsOpen())
        return TapeAppend::kFailed;
    // A second descriptor tells what the append left in the file, after a failure too, once the
    // output has ended; the lock goes when both are closed.
    const int watched = ::fcntl(out.Descriptor(), F_DUPFD_CLOEXEC, 3);
    struct stat locked;
    if (watched < 0 || ::fstat(watched, &locked) != 0) {
        if (watched >= 0)
            ::close(watched);
        out.DropAppended();
        return TapeAppend::kFailed;
    }
    // Looked at under the append's lock. A tape that had no file takes one this append makes,
    // or an empty one, which holds nothing to lose.
    const bool another = into && (into->exists ? !(IdentityOf(locked) == *into) : locked.st_size != 0);
    TapeAppend result = TapeAppend::kAppended;
    if (another) {
        result = TapeAppend::kNotTheTape;
    } else if (static_cast<uint64_t>(locked.st_size) + count > static_cast<uint64_t>(kLargestTapeFile)) {
        result = TapeAppend::kAboveTapeLimit;
    } else {
        // The tape as the file would hold it, read back before a byte is written.
        const std::optional<TapeAppendCheck> readBack = CheckAppendToHeld(watched, bytes, count);
        if (!readBack)
            result = TapeAppend::kFailed;
        else if (readBack->outcome == TapeAppendCheck::Outcome::kPmdTape)
            result = TapeAppend::kPmdTape;
        else if (readBack->outcome == TapeAppendCheck::Outcome::kNotReadBack)
            result = TapeAppend::kNotReadBack;
        if (readBack && check)
            *check = *readBack;
    }
    if (result != TapeAppend::kAppended) {
        // Nothing is written. A file that holds bytes is left untouched (a cut, even to its own
        // length, would change it); an empty one this append made goes.
        if (locked.st_size > 0)
            out.Discard();
        else
            out.DropAppended();
    } else if (!out.Append(bytes, count) || !out.Commit()) {
        result = TapeAppend::kFailed;
    }
    const bool taken =
        result != TapeAppend::kNotTheTape && result != TapeAppend::kPmdTape && result != TapeAppend::kNotReadBack;
    if (before && taken)
        *before = IdentityOf(locked);
    if (after && taken)
        *after = IdentityThrough(watched);
    ::close(watched);
    return result;
}
