#pragma once
// A tape as a list of blocks, read from PTP and PMD files and written back. A block keeps its
// source, the bytes of the file it came from, read whole once as the tape was loaded or the file
// added, and the offsets of its header and body there; it is played, saved and converted from
// those bytes, so the list plays and saves what it showed, whatever becomes of the file.
//
// PTP: records, each a 16-bit count and that many bytes; a header record (63 bytes: preamble
// and header) is followed by its body record (data and their sum); any other record is a
// headless block. PMD: the same bytes without counts; it begins with a header, a header is
// found by its preamble, and bytes that do not begin with one form a single headless block
// running to the end of the file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "common/row_runs.h"
#include "tape_record.h"

// Which file a tape file is, and as what: a file another program put at its name, or cut,
// rewrote or added to, is another one (its device, inode, size or change time differ). None
// where the name held no file.
struct TapeFileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    timespec changed{};   // st_ctim
    bool operator==(const TapeFileIdentity& other) const;
};

TapeFileIdentity IdentityOf(const struct stat& st);

// The bytes of a file blocks were read from, as they were read, shared by every block read from
// them.
struct TapeSource {
    std::string name;             // the path the file was opened by
    std::vector<uint8_t> bytes;   // the whole file
    // A temporary file of this program's own: removed with the list that holds it (FreeBlocks)
    // and never otherwise.
    bool ownsFile = false;
};
using TapeSourcePtr = std::shared_ptr<const TapeSource>;

TapeSourcePtr MakeTapeSource(std::string name, std::vector<uint8_t> bytes, bool ownsFile = false);

// A plain file read whole as the source of a block added from it: none with kCannotOpen when it
// is no regular file that can be read, with kTooLong when it holds more than limit bytes (told
// from its size before anything is read). identity, when given, tells which file was opened, as
// it was before the read (none when nothing was opened).
enum class SourceRead { kOk, kCannotOpen, kTooLong };
SourceRead ReadSourceFile(const std::string& path, int64_t limit, TapeSourcePtr& source, bool ownsFile = false,
                          TapeFileIdentity* identity = nullptr);

// One block of a tape: a header with its body, or a headless run of data bytes.
struct TapeBlock : PtpHeader {
    // A headless block has type 0 and every other header byte 0, with length the data length.
    // The flag, not the type byte, tells the two apart: a header read from a file with type 00h
    // stays a header block.
    bool hasHeader = false;
    uint8_t bodySum = 0;          // sum of the body's data bytes as computed here
    int64_t headerOffset = 0;     // first preamble byte in the source; 0 for a header made in memory
    int64_t bodyOffset = 0;       // first data byte in the source
    bool headerSumBad = false;
    bool bodySumBad = false;
    bool repaired = false;        // write bodySum in place of the stored body checksum
    // Built from a plain file, a BASIC text or a headless block: the source holds no body
    // checksum byte for a header block, and bodySum is written in its place.
    bool addedFromFile = false;
    // -1 when the body found in the file matches the header, else the length value matching
    // the body actually present.
    int32_t actualLength = -1;
    // The body found in the file is not the length + 2 bytes the header says (a body record of
    // another count, a PMD file's last body cut short) but actualLength + 2: this alone tells a
    // body of one byte, whose actualLength is -1 as an agreeing body's is.
    bool bodyDisagrees = false;
    TapeSourcePtr source;

    // The path of the file the block's bytes came from; empty when none did.
    const std::string& SourceFile() const;

    // Bytes of the body part on tape as the header says: data and checksum for a header block,
    // the data alone for a headless one.
    int BodySize() const { return hasHeader ? length + 2 : length; }

    // Whether the body found in the file disagrees with the header's length.
    bool BodyDisagrees() const { return hasHeader && (bodyDisagrees || actualLength != -1); }
    // The length field that matches the body the block holds, where that is not its own
    // (ReadBodyBytes then reads that body); none where the body agrees with the header.
    std::optional<int32_t> FoundLength() const
    {
        return BodyDisagrees() ? std::optional<int32_t>(actualLength) : std::nullopt;
    }
    // Bytes of the body the block holds as its own: BodySize(), or the body found where it
    // disagrees with the header. A save writes these, never a byte of the records after them.
    int OwnBodySize() const { return BodyDisagrees() ? std::max(0, actualLength + 2) : BodySize(); }
};

// The blocks of a tape in tape order, held compactly: a tape file of zeros is millions of empty
// records, each a block. A headless block that has nothing but its source, place and length
// takes eight bytes; any other block a record of its own besides. Blocks are read and replaced
// as values.
class TapeBlockList {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TapeBlock;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const TapeBlock;

        const_iterator() = default;
        const_iterator(const TapeBlockList* list, size_t index) : list_(list), index_(index) {}
        const TapeBlock operator*() const { return (*list_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const TapeBlockList* list_ = nullptr;
        size_t index_ = 0;
    };

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const TapeBlock operator[](size_t index) const;
    const TapeBlock front() const { return (*this)[0]; }
    const TapeBlock back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Whether the block at index is a header block, without making the whole block.
    bool HasHeader(size_t index) const;
    // Where the block at index lies in its source, without making the whole block: what a walk
    // over millions of blocks needs.
    struct Place {
        bool hasHeader;
        uint16_t length;
        int64_t headerOffset;
        int64_t bodyOffset;
        int32_t actualLength;
        int ownBodySize;   // TapeBlock::OwnBodySize
    };
    Place PlaceOf(size_t index) const;

    void push_back(const TapeBlock& block);
    // A headless block of length bytes at offset in source, as a load finds one.
    void AppendHeadless(const TapeSourcePtr& source, int64_t offset, uint16_t length);
    void Set(size_t index, const TapeBlock& block);
    // The blocks of other after the last one.
    void Append(const TapeBlockList& other);
    // Removes the blocks at the rows (those past the end are none); the sources that no block
    // reads from any more.
    std::vector<TapeSourcePtr> Erase(const RowRuns& rows);
    // The count blocks from first trade places with the block after them (down) or before them.
    void MoveRun(size_t first, size_t count, bool down);
    void clear();
    // Whether the blocks are all a load read from a tape file, up to its last byte, so that PTP
    // records appended to that file read after them as blocks of their own; any change to the
    // list ends it.
    bool ReadToItsEnd() const { return readToItsEnd_; }
    void SetReadToItsEnd(bool whole) { readToItsEnd_ = whole; }
    void reserve(size_t count) { entries_.reserve(count); }
    size_t Capacity() const { return entries_.capacity(); }
    void shrink_to_fit() { entries_.shrink_to_fit(); }
    // Every source a block reads from, each once.
    const std::vector<TapeSourcePtr>& Sources() const { return sources_; }

private:
    // A block in eight bytes. tag 0: the block is records_[where]. Otherwise a headless block
    // with nothing but these: bodyOffset where, its source sources_[(tag & kSourceBits) - 1],
    // and addedFromFile in kAddedBit.
    struct Entry {
        uint32_t where;
        uint16_t length;
        uint16_t tag;
    };
    static constexpr uint16_t kAddedBit = 0x8000;
    static constexpr uint16_t kSourceBits = 0x7FFF;
    struct Record {
        TapeBlock block;   // without its source
        uint32_t source;   // index in sources_, or kNoSource
    };
    static constexpr uint32_t kNoSource = UINT32_MAX;

    uint32_t SourceIndex(const TapeSourcePtr& source);
    Entry MakeEntry(const TapeBlock& block, uint32_t source, uint32_t reuseRecord);
    // Keeps only the records and sources that a block still uses.
    std::vector<TapeSourcePtr> DropUnused();

    std::vector<Entry> entries_;
    std::vector<Record> records_;
    std::vector<TapeSourcePtr> sources_;
    bool readToItsEnd_ = false;
};

enum class TapeFormat { kPtp, kPmd };

enum class TapeStatus {
    kOk,
    kCannotCreate,       // the temporary file in the target's folder could not be made
    kSourceUnreadable,   // a block's source holds fewer bytes than its body
    kTooLongForPtp,      // a header block's body record would need a count above 65535
    kWriteFailed,        // writing, flushing or renaming over the target failed
    kKeptChanged,        // the tape's own file had changed, and was kept as it is: nothing was written
    kAboveTapeLimit,     // the tape would take more than kLargestTapeFile bytes: nothing was written
    kDeclined,           // the user chose not to save a tape whose file would read back otherwise
};

struct TapeResult {
    TapeStatus status = TapeStatus::kOk;
    std::string path;    // the file the failure concerns: the target, or a block's source
    bool ok() const { return status == TapeStatus::kOk; }
};

// A 63-byte header record: true when it begins with the preamble, and then the header fields
// are copied into the block (marking it a header block) and headerSumBad is set when the
// stored header checksum is wrong. The block is untouched otherwise.
bool ParseHeaderRecord(const uint8_t* record, TapeBlock& block);

// The largest tape file read: a file above it is refused by its size before anything is read,
// and no tape is written or appended to past it.
constexpr int64_t kLargestTapeFile = 16 * 1024 * 1024;
// A file shorter than this gives no block, as other programs' tapes rely on.
constexpr int64_t kSmallestTapeFile = 65;

// Reads a tape file into a new list; empty when the file cannot be opened, is shorter than
// 65 bytes or longer than kLargestTapeFile. A damaged file gives the blocks that could be read.
// identity, when given, tells which file was read (as ReadSourceFile tells it); read, when given,
// how the file was read (kTooLong above kLargestTapeFile).
TapeBlockList LoadTape(const std::string& path, TapeFileIdentity* identity = nullptr, SourceRead* read = nullptr);

// Nothing has the name yet: it can only be a tape to record into.
bool TapeNameIsFree(const std::string& path);

// A tape the user opens by name, read into blocks. No block is a tape too where nothing has
// the name yet (one to record into) and for an empty regular file that can be read (one a
// recording fills). kCannotOpen, blocks empty, for any other name that gives no block: a named
// pipe, a device, a folder, a file that cannot be read or holds no tape; kTooLong for a file
// above kLargestTapeFile; the tape shown then stays, and the open's error is told. identity,
// when given, tells on kOk which file was read (none for a free name), and is left as it was
// otherwise.
SourceRead LoadTapeToOpen(const std::string& path, TapeBlockList& blocks, TapeFileIdentity* identity = nullptr);

// The blocks of bytes appended to a tape file after those blocks came from it, added as a load
// of the whole file would read them after those, from a source of their own named path: blocks
// read from the file to its end (ReadToItsEnd), or none where the file held nothing. False,
// blocks as they were, where a load would read the file otherwise (the list read from it or
// changed otherwise, bytes that make no tape of a file that held none, a list of a thousand
// sources and more): the file must be read again.
bool AppendReadBlocks(TapeBlockList& blocks, const std::string& path, std::vector<uint8_t> bytes);

// An append is a save of the whole tape: what a tape file would hold once bytes are appended to
// it (whole PTP records), read before anything is written by the reader a load reads it with.
// It reads back where it gives the blocks it gave before, each at its place and within the bytes
// the file held, followed by one for each record appended, the block it was written as (a header
// record with the record after it, any other record a headless block), and nothing more. Not
// where the file stops taking blocks before its end (bytes after its last whole record, a body
// record that runs past its end, a header record that would take the first record appended as its
// body), nor where the whole would be too short for a tape (under 65 bytes a load reads no block).
struct TapeAppendCheck {
    enum class Outcome {
        kReadsBack,
        kPmdTape,      // the file is read as a PMD tape: records appended would read as neither kind
        kNotReadBack,
    };
    // Why a tape does not read back, each told in words of its own.
    enum class Cause {
        kNone,
        // Bytes after the file's last whole record make none (a record cut short, one or two
        // bytes): readsTo is where they begin.
        kBytesAfterRecords,
        // The file gives no block at all: its held bytes are no tape.
        kNoTape,
        // The file ends in a header record without its body, beginning at readsTo: the first
        // record appended would be read as that body.
        kHeaderWithoutBody,
        // The whole would be under kSmallestTapeFile bytes, too short to give a block.
        kUnderSmallestTape,
        // The records appended would not read as written, from readsTo on.
        kRecordsReadOtherwise,
    };
    Outcome outcome = Outcome::kReadsBack;
    Cause cause = Cause::kNone;   // kNone unless kNotReadBack
    // The bytes from the file's start that read as written: up to the first block that does not,
    // or to where the reader stops taking blocks (as the cause tells).
    int64_t readsTo = 0;
    int64_t held = 0;   // the bytes the file held
    int64_t size = 0;   // and would hold with those appended
};
// tape holds the file's held bytes followed by those appended.
TapeAppendCheck CheckTapeAppend(const std::vector<uint8_t>& tape, size_t held);
// The same for count bytes appended to the regular file open as fd (an output's descriptor, under
// its lock), its bytes read through a description of their own; none where they cannot be read,
// or the file is above kLargestTapeFile.
std::optional<TapeAppendCheck> CheckAppendToHeld(int fd, const uint8_t* bytes, size_t count);

// What a file chosen to record into is, read whole (up to kLargestTapeFile): kPmd where it is read
// as a PMD tape (records appended would read back as neither kind), kAboveTapeLimit where it is
// larger than a tape is read, kReadsOnlyPart where a block recorded into it would not read back
// (CheckTapeAppend); kPtp otherwise (a tape, a free name, an empty file, or a name the append
// itself refuses). check, when given, tells how a block recorded into it would read (its held the
// bytes the file holds; all 0 where no file was read). identity, when given, tells which file was
// looked at (none where the name holds no regular file that can be read).
enum class RecordTape { kPtp, kPmd, kAboveTapeLimit, kReadsOnlyPart };
RecordTape LookAtRecordTape(const std::string& path, TapeFileIdentity* identity = nullptr,
                            TapeAppendCheck* check = nullptr);

// The 63 bytes of a header block's header part, as tape carries them.
std::vector<uint8_t> HeaderPartBytes(const TapeBlock& block);

// The body part of a block, from its source (BodySize() bytes). With asWritten the
// last byte of a header block's body is bodySum when the block is repaired or added from a
// file, as a saved tape holds it; the source then needs no checksum byte of its own.
// lengthField, when given, stands for the block's length: a header block's body is then
// lengthField + 2 bytes, a headless block lengthField bytes (none when that is below 0).
TapeResult ReadBodyBytes(const TapeBlock& block, bool asWritten, std::vector<uint8_t>& out,
                         std::optional<int32_t> lengthField = std::nullopt);

// Whether ReadBodyBytes would give the block's body, without copying it.
bool HasWholeBody(const TapeBlock& block, std::optional<int32_t> lengthField = std::nullopt);

// A save over the tape's own file: what that file was when the list was loaded from it (or this
// program last wrote it), and the question asked when the name holds another file, or this one
// changed since; true replaces it all the same.
struct TapeOwnFile {
    TapeFileIdentity loaded;
    std::function<bool()> replaceChanged;
};

// What a load reads back from the file a save of the blocks writes, against the list: the bytes
// the save is about to write, read by the reader LoadTape reads a file with, in one pass. The
// reader keeps rules other programs' tapes rely on: no block from a file shorter than 65 bytes, no record
// from one or two bytes after the last one, and in PMD headless data only last, in one block of
// at most 65,535 bytes. So a list can make a file that opens as another tape.
// A save writes each block with its own body (OwnBodySize), so that a block whose body is
// shorter or longer than its header says is written as it was found, header unchanged.
// A block of the list reads back where a block of the file begins at the first byte of its
// records and covers just its bytes, with its header flag: its header and body bytes are then the
// very bytes the save wrote for it, the body's disagreement with the header included. Any other
// is lost (no block of the file begins there: its bytes are read into another block, or not at
// all) or changed (one begins there, but reads otherwise: another kind, another length, bytes of
// the next block joined to it). So it differs exactly where a load of the file differs from the
// list, block by block: in the count, or in a block's header flag, header bytes or body bytes.
struct TapeReadBack {
    size_t listed = 0;   // the blocks of the list
    size_t blocks = 0;   // the blocks the file reads back as
    RowRuns lost;        // places in the list, 0 the first block
    RowRuns changed;
    bool Differs() const { return blocks != listed || !lost.empty() || !changed.empty(); }
};

// A tape file as a save of the blocks writes it, made in memory before anything is written.
struct TapeImage {
    std::string target;
    // Not ok when no such file can be written (kAboveTapeLimit, kTooLongForPtp, kSourceUnreadable);
    // bytes are none then.
    TapeResult result;
    TapeSourcePtr bytes;       // the file's bytes, named target
    TapeBlockList asRead;      // the tape a load of them reads, its blocks reading from bytes
    TapeReadBack readBack;
};
TapeImage MakeTapeImage(const std::string& target, const TapeBlockList& blocks, TapeFormat format);

// Writes the image's bytes to its target, through a temporary file in the target's folder renamed
// over it once complete; on any failure the target is left as it was. An image that is not ok is
// refused with its result before anything is opened.
// With own, the regular file the save replaces is looked at while the save holds it under its
// lock, before anything is written: when it is not own->loaded, own->replaceChanged decides, and
// its false leaves it as it is (kKeptChanged). written, when given, tells on success which file
// the name holds now (none when that is no regular file).
TapeResult WriteTapeImage(const TapeImage& image, const TapeOwnFile* own = nullptr, TapeFileIdentity* written = nullptr);

// MakeTapeImage and WriteTapeImage in one, whatever the image reads back as. No source file is
// deleted here. Blocks whose source is the target itself keep its old bytes: a list loaded again
// from it after a successful write reads the tape written. asRead, when given, takes on success
// the image's asRead, and is empty otherwise.
TapeResult WriteTape(const std::string& target, const TapeBlockList& blocks, TapeFormat format,
                     const TapeOwnFile* own = nullptr, TapeFileIdentity* written = nullptr,
                     TapeBlockList* asRead = nullptr);

// Writes the blocks as a PTP tape into file, an open file of the caller's own at its start,
// and gives in copy the tape it then holds, as a load of it reads it, its source named source
// (the file's name) and holding the bytes written. Failures as WriteTape's, the target named
// being source; copy is empty then.
TapeResult WriteTapeCopy(std::FILE* file, const std::string& source, const TapeBlockList& blocks, TapeBlockList& copy);

// Whether a tape just written to target can be read back from it as the tape shown: a regular
// file reached by its name. A named pipe or a device passes its bytes on (reading it back
// gives nothing, or bytes of someone else's), and a descriptor this process holds
// (/dev/stdout) was written at its own position; after a save into one of those the list
// written stays the tape.
bool TapeReadsBackFrom(const std::string& target);

// Empties the list, deleting the temporary source files its blocks own.
void FreeBlocks(TapeBlockList& blocks);

// A new file of this program's own that blocks are made from (a tape kept after a save into a
// pipe, a BASIC program imported from a text): in the temporary folder ($TMPDIR, else /tmp),
// under a name that begins with stem and that nobody can guess, made by this open alone (never
// through a link or over a file that stood there) and readable by this user alone, so that
// nothing another user does in the folders the user's own files lie in can change what is read
// from it. The stream, at its start, with the name in path; none when it could not be made, path
// then naming where it was to be made. Whoever gives its name to a block removes it
// (RemoveRegularFile) once the list that holds the block goes.
std::FILE* CreateOwnTemporaryFile(const char* stem, std::string& path);

// Whether recordings go into tapeFile without a question: a PTP tape read from that file whose
// first block is a header. A list saved into a pipe and kept shown need not be what the file
// holds.
bool TakesRecordingsAsIs(const TapeBlockList& blocks, const std::string& tapeFile);

// Appends count bytes (whole PTP records) to the end of a regular file, creating it when it is
// missing; anything else (a device, a named pipe, /dev/stdout) is refused, as the tape is read
// back after each block. A failed or short write cuts the file back to the length it had (a file
// made here is removed), so a tape never ends in half a record. Bytes that would take the file
// past kLargestTapeFile are refused before any is written (kAboveTapeLimit): the tape could not be
// read again. So is an append whose tape, as the append's lock finds the file, would not read
// back with the bytes (CheckTapeAppend): a PMD tape takes no records (kPmdTape), and a tape that
// would read otherwise than as its blocks followed by the new ones takes none either
// (kNotReadBack); check, when given, then tells how it reads. The file's bytes that cannot be read
// to check them fail the append (kFailed).
// With into, the bytes go only into that file, as the append's lock finds it (none: only into a
// file this append makes, or an empty one); another file at the name is left as it is
// (kNotTheTape). before, when given, tells the file the append took as its lock found it (an
// empty one where the append made it); after what the append left in it, its bytes added or the
// file as it was (none when that file went), so that this program's own append is no change to
// it; after may be into itself. Both untouched when no file was taken, and on kNotTheTape,
// kPmdTape and kNotReadBack.
enum class TapeAppend { kAppended, kFailed, kNotTheTape, kAboveTapeLimit, kPmdTape, kNotReadBack };
TapeAppend AppendToTapeFile(const std::string& path, const uint8_t* bytes, size_t count,
                            const TapeFileIdentity* into = nullptr, TapeFileIdentity* after = nullptr,
                            TapeFileIdentity* before = nullptr, TapeAppendCheck* check = nullptr);
