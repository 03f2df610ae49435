#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "host_file.h"

namespace zv::dromlet {

// The PMD 32 disk as a CP/M 2.2 volume: 80 tracks of 36 sectors of 128 bytes, the first two tracks
// reserved for the system, 2048-byte allocation blocks of which block 0 holds the 64-entry directory.
constexpr int kImageSize = 368640;
constexpr int kDirectoryOffset = 9216;     // end of the two system tracks
constexpr int kBlockSize = 2048;
constexpr int kBlockCount = 175;           // blocks 0 to 174
constexpr int kDirEntryCount = 64;
constexpr int kRecordSize = 128;
constexpr int kRecordsPerBlock = kBlockSize / kRecordSize;
constexpr int kBlocksPerEntry = 16;        // one entry maps two 16-K logical extents
constexpr int kBootSectorSize = 256;
constexpr int kSignatureOffset = 368512;
constexpr int kSignatureSize = 128;
constexpr uint8_t kFreeEntry = 0xE5;

// A CP/M 2.2 directory entry as stored.
struct CpmDirEntry {
    uint8_t user;           // E5h marks a free entry
    uint8_t name[8];        // space padded
    uint8_t extension[3];   // space padded; bit 7 of [0] is read-only, of [1] system (hidden)
    uint8_t ex;             // 16-K logical extent number of the entry's last extent
    uint8_t s1;
    uint8_t s2;
    uint8_t rc;             // records in the last logical extent, 80h when full
    uint8_t blocks[kBlocksPerEntry];   // the list ends at the first 0
};
static_assert(sizeof(CpmDirEntry) == 32);

// Bytes 0 to 11 of an entry: user, name and extension with their flag bits; equal for every
// entry of one file.
using EntryKey = std::array<uint8_t, 12>;
EntryKey KeyOf(const CpmDirEntry& entry);

extern const std::array<uint8_t, kBootSectorSize> BootSector;
extern const std::array<uint8_t, kSignatureSize> SignatureRecord;

enum class StatusCode : int {
    Ok = 0,
    ImageExists = -1,
    ImageOpen = -2,
    ImageSize = -3,
    ImageRead = -4,
    ImageWrite = -5,
    FileExists = -6,
    FileOpen = -7,
    FileRead = -8,
    FileWrite = -9,
    DiskFull = -10,
    DirectoryFull = -11,
    FileInImage = -12,
    FileNotFound = -13,
    BadName = -14,
    CorruptedEntry = -15,
};

// The display form of a directory entry.
struct EntryInfo {
    int user = 0;
    std::string name;   // "NAME.EXT", upper case
    int records = 0;
    int sizeK = 0;
    bool readOnly = false;
    bool hidden = false;
};

// 8 name and 3 extension positions, space padded; '?' matches any character.
struct NamePattern {
    std::array<char, 11> chars{};
    bool wildcard = false;
};

// Folder part up to and including the last separator (empty when there is none), and the rest.
struct SplitName {
    std::string folder;
    std::string name;
};
SplitName SplitPath(std::string_view path, char separator = '/');

std::string PadNameField(std::string_view text, int width);
// Checks a name in CP/M 8.3 form. With a pattern target, '?' and '*' are allowed and the
// pattern is built; without one they are refused.
bool ValidateCpmName(std::string_view text, NamePattern* pattern);
// Size in K that a file of the given records occupies, in whole blocks.
int SizeInK(int records);

// The image with its directory copy and allocation bitmap. Every image operation reports its own
// failure through ReportStatus.
class P32FileSystem {
public:
    struct Snapshot {
        std::array<CpmDirEntry, kDirEntryCount> directory;
        std::array<uint8_t, 22> bitmap;
    };

    explicit P32FileSystem(std::ostream& out) : out_(out) {}

    // Names used in messages.
    std::string imageName;         // the image's file name without its folder
    std::string currentFileName;   // the file being worked on, or the name a message reports

    // Opens the image for update; with creation allowed a missing or empty file becomes a new
    // image filled with E5h, with its boot sector and signature, and created tells so. An image
    // another run made or filled meanwhile is opened as it stands.
    bool OpenImage(const std::string& path, bool allowCreate, bool* created);
    bool WriteBootSector();
    bool ClearDirectory();
    bool LoadDirectory();
    bool SaveDirectory();
    void CloseImage();

    bool ReadBlock(int block, uint8_t* buffer, int length);
    bool WriteBlock(int block, const uint8_t* buffer);

    EntryInfo LoadEntryInfo(int index) const;   // without records and size
    CpmDirEntry& Entry(int index) { return directory_[index]; }
    const CpmDirEntry& Entry(int index) const { return directory_[index]; }

    bool SetBlockUsed(int block, bool used);
    bool IsBlockUsed(int block) const;
    int FindFreeBlock() const;     // kBlockCount when none
    int CountFreeBlocks() const;
    int CountFreeEntries() const;
    int FindFreeEntry() const;     // -1 when none
    int FindExtentEntry(const EntryKey& key, int start) const;
    int CountFileRecords(const EntryKey& key) const;

    int FindFirstMatch(const NamePattern& pattern);
    int FindNextMatch();

    Snapshot TakeSnapshot() const { return {directory_, bitmap_}; }
    void RestoreSnapshot(const Snapshot& snapshot);

    void ReportStatus(StatusCode code);

private:
    enum class Creation { kMade, kTaken, kFailed };
    Creation CreateImage(const std::string& path);
    void ReportOpenFailure(StatusCode code, bool heldByAnother);
    bool Matches(const CpmDirEntry& entry) const;

    std::ostream& out_;
    disk::HostFile image_;
    std::array<CpmDirEntry, kDirEntryCount> directory_{};
    std::array<uint8_t, 22> bitmap_{};   // block b is bit 7 - (b mod 8) of byte b / 8
    NamePattern pattern_;
    int lastMatch_ = kDirEntryCount;
};

}  // namespace zv::dromlet
