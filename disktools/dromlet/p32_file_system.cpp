#include "p32_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <vector>

namespace zv::dromlet {

namespace {

constexpr char kSignatureText[] = "This disk was formatted by the Dromlet utility of the Zoravex suite.";

std::array<uint8_t, kBootSectorSize> MakeBootSector()
{
    // 8080 code loaded at 0080h: bytes 0-15 send the bytes from offset 16 on, one at a time in C,
    // to the monitor's character output at FF52h until a 00h and halt; bytes 128-136 set SP to
    // BF00h, call F91Fh and jump to EC40h.
    static constexpr uint8_t kPrintLoop[] = {0x21, 0x90, 0x00, 0x4E, 0xE5, 0xCD, 0x52, 0xFF, 0xE1, 0x23,
                                             0x7E, 0xA7, 0xC2, 0x83, 0x00, 0x76, 0x1F, 0x1B, 0x2C, 0x22};
    static constexpr char kText[] = "This disk don`t contain bootable system";
    static constexpr uint8_t kStart[] = {0x31, 0x00, 0xBF, 0xCD, 0x1F, 0xF9, 0xC3, 0x40, 0xEC};
    std::array<uint8_t, kBootSectorSize> sector{};
    std::memcpy(sector.data(), kPrintLoop, sizeof kPrintLoop);
    std::memcpy(sector.data() + 20, kText, sizeof kText);   // with its 00h
    std::memcpy(sector.data() + 128, kStart, sizeof kStart);
    return sector;
}

std::array<uint8_t, kSignatureSize> MakeSignatureRecord()
{
    static_assert(sizeof kSignatureText <= kSignatureSize);
    std::array<uint8_t, kSignatureSize> record{};
    std::memcpy(record.data(), kSignatureText, sizeof kSignatureText);
    return record;
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsForbiddenInName(unsigned char c)
{
    return std::strchr("%(),./:;<=>[\\]|", c) != nullptr && c != 0;
}

// A field may end in spaces but holds none before its last character.
bool CheckField(std::string_view field, bool allowWildcards)
{
    bool spaceSeen = false;
    for (char ch : field) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            spaceSeen = true;
            continue;
        }
        if (spaceSeen || c < 0x21 || c > 0x7E || IsForbiddenInName(c))
            return false;
        if (c == '?' && !allowWildcards)
            return false;
    }
    return true;
}

}  // namespace

const std::array<uint8_t, kBootSectorSize> BootSector = MakeBootSector();
const std::array<uint8_t, kSignatureSize> SignatureRecord = MakeSignatureRecord();

EntryKey KeyOf(const CpmDirEntry& entry)
{
    EntryKey key;
    std::memcpy(key.data(), &entry, key.size());
    return key;
}

SplitName SplitPath(std::string_view path, char separator)
{
    auto pos = path.rfind(separator);
    if (pos == std::string_view::npos)
        return {"", std::string(path)};
    return {std::string(path.substr(0, pos + 1)), std::string(path.substr(pos + 1))};
}

std::string PadNameField(std::string_view text, int width)
{
    std::string field;
    for (char c : text) {
        if (static_cast<int>(field.size()) == width)
            break;
        if (c == '*') {
            field.resize(width, '?');
            break;
        }
        field += c;
    }
    field.resize(width, ' ');
    return field;
}

bool ValidateCpmName(std::string_view text, NamePattern* pattern)
{
    if (text.empty() || text.size() > 12)
        return false;
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    auto dot = upper.rfind('.');
    std::string name = dot == std::string::npos ? upper : upper.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : upper.substr(dot + 1);
    if (extension.size() > 3 || name.empty() || name.size() > 8)
        return false;
    std::string fields = PadNameField(name, 8) + PadNameField(extension, 3);
    if (fields[0] == ' ')
        return false;
    bool allowWildcards = pattern != nullptr;
    if (!CheckField(std::string_view(fields).substr(0, 8), allowWildcards) ||
        !CheckField(std::string_view(fields).substr(8, 3), allowWildcards))
        return false;
    if (pattern) {
        std::copy(fields.begin(), fields.end(), pattern->chars.begin());
        pattern->wildcard = fields.find('?') != std::string::npos;
    }
    return true;
}

int SizeInK(int records)
{
    return ((records + kRecordsPerBlock - 1) / kRecordsPerBlock) * (kBlockSize / 1024);
}

bool P32FileSystem::OpenImage(const std::string& path, bool allowCreate, bool* created)
{
    *created = false;
    bool opened = image_.OpenForUpdate(path);
    // Nothing has the name yet (a link to a missing file makes that file).
    const bool missing = !opened && errno == ENOENT;
    if (allowCreate && (opened ? image_.Size() == 0 : missing)) {
        image_.Close();
        switch (CreateImage(path)) {
        case Creation::kMade:   // and open, still locked
            *created = true;
            out_ << "Image '" << imageName << "' was created.\n";
            opened = true;
            break;
        case Creation::kTaken:   // another run made or filled it since the look: it goes on with that
            opened = image_.OpenForUpdate(path);
            break;
        case Creation::kFailed:
            return false;
        }
    }
    if (!opened) {
        // The emulator holds a mounted image under an exclusive lock, as we hold ours: a lock we
        // cannot take means that the image is in use, not that it is missing or unreadable.
        ReportOpenFailure(allowCreate ? StatusCode::ImageExists : StatusCode::ImageOpen, errno == EWOULDBLOCK);
        return false;
    }
    if (image_.Size() != kImageSize) {
        ReportStatus(StatusCode::ImageSize);
        return false;
    }
    return true;
}

// A new image is built whole aside (every byte E5h, the boot sector and the signature) and takes
// its name only once complete, so that a stop or a failure (a full disk, a size limit) leaves no
// part of one; an empty file it fills keeps being the user's, and stays empty then. It takes only
// a name still free or a file still empty when it is put in place: what another run made there
// meanwhile is never replaced (kTaken). Once made, it stays open in image_ under its lock from the
// moment it has the name, so that another run never adds to it before this one has.
P32FileSystem::Creation P32FileSystem::CreateImage(const std::string& path)
{
    if (!image_.CreateReplacing(path, {.replaces = OutputOptions::Replaces::kEmptyFile})) {
        const int error = errno;
        if (error == EEXIST)
            return Creation::kTaken;
        ReportOpenFailure(StatusCode::ImageExists, error == EWOULDBLOCK);
        return Creation::kFailed;
    }
    std::vector<uint8_t> image(kImageSize, kFreeEntry);
    std::copy(BootSector.begin(), BootSector.end(), image.begin());
    std::copy(SignatureRecord.begin(), SignatureRecord.end(), image.begin() + kSignatureOffset);
    const bool written = image_.Write(image.data(), image.size());
    if (written && image_.Commit(true))
        return Creation::kMade;
    if (written && errno == EEXIST)
        return Creation::kTaken;
    ReportStatus(StatusCode::ImageWrite);
    return Creation::kFailed;
}

// An image that could not be opened or made; one another program holds is said to be in use.
void P32FileSystem::ReportOpenFailure(StatusCode code, bool heldByAnother)
{
    ReportStatus(code);
    if (heldByAnother)
        out_ << "Image '" << imageName << "' is used by another program !!!\n";
}

bool P32FileSystem::WriteBootSector()
{
    if (!image_.WriteAt(0, BootSector.data(), BootSector.size()) ||
        !image_.WriteAt(kSignatureOffset, SignatureRecord.data(), SignatureRecord.size())) {
        ReportStatus(StatusCode::ImageWrite);
        return false;
    }
    out_ << "Image '" << imageName << "' was formated.\n";
    return true;
}

bool P32FileSystem::ClearDirectory()
{
    std::memset(directory_.data(), kFreeEntry, sizeof directory_);
    return SaveDirectory();
}

bool P32FileSystem::LoadDirectory()
{
    if (!image_.ReadAt(kDirectoryOffset, directory_.data(), sizeof directory_)) {
        ReportStatus(StatusCode::ImageRead);
        return false;
    }
    bitmap_.fill(0);
    SetBlockUsed(0, true);
    for (int i = 0; i < kDirEntryCount; ++i) {
        const CpmDirEntry& entry = directory_[i];
        if (entry.user == kFreeEntry)
            continue;
        EntryInfo info = LoadEntryInfo(i);
        if (!ValidateCpmName(info.name, nullptr)) {
            currentFileName = info.name;
            ReportStatus(StatusCode::CorruptedEntry);
            return false;
        }
        for (uint8_t block : entry.blocks) {
            if (block == 0)
                break;
            if (!SetBlockUsed(block, true)) {
                currentFileName = info.name;
                ReportStatus(StatusCode::CorruptedEntry);
                return false;
            }
        }
    }
    return true;
}

bool P32FileSystem::SaveDirectory()
{
    if (!image_.WriteAt(kDirectoryOffset, directory_.data(), sizeof directory_)) {
        ReportStatus(StatusCode::ImageWrite);
        return false;
    }
    return true;
}

void P32FileSystem::CloseImage()
{
    image_.Close();
}

bool P32FileSystem::ReadBlock(int block, uint8_t* buffer, int length)
{
    if (!image_.ReadAt(kDirectoryOffset + static_cast<int64_t>(block) * kBlockSize, buffer, length)) {
        ReportStatus(StatusCode::ImageRead);
        return false;
    }
    return true;
}

bool P32FileSystem::WriteBlock(int block, const uint8_t* buffer)
{
    if (!image_.WriteAt(kDirectoryOffset + static_cast<int64_t>(block) * kBlockSize, buffer, kBlockSize)) {
        ReportStatus(StatusCode::ImageWrite);
        return false;
    }
    return true;
}

EntryInfo P32FileSystem::LoadEntryInfo(int index) const
{
    const CpmDirEntry& entry = directory_[index];
    EntryInfo info;
    info.user = entry.user;
    if (entry.name[0] == ' ') {
        info.name = " ";
    } else {
        for (uint8_t c : entry.name) {
            if (c == ' ')
                break;
            info.name += static_cast<char>(c);
        }
    }
    if ((entry.extension[0] & 0x7F) != ' ') {
        info.name += '.';
        for (uint8_t c : entry.extension) {
            c &= 0x7F;
            if (c == ' ')
                break;
            info.name += static_cast<char>(c);
        }
    }
    std::transform(info.name.begin(), info.name.end(), info.name.begin(), UpperAscii);
    info.readOnly = (entry.extension[0] & 0x80) != 0;
    info.hidden = (entry.extension[1] & 0x80) != 0;
    return info;
}

bool P32FileSystem::SetBlockUsed(int block, bool used)
{
    if (block < 0 || block >= kBlockCount)
        return false;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (block % 8));
    if (used)
        bitmap_[block / 8] |= bit;
    else
        bitmap_[block / 8] &= static_cast<uint8_t>(~bit);
    return true;
}

bool P32FileSystem::IsBlockUsed(int block) const
{
    return (bitmap_[block / 8] & (0x80 >> (block % 8))) != 0;
}

int P32FileSystem::FindFreeBlock() const
{
    for (int block = 0; block < kBlockCount; ++block) {
        if (!IsBlockUsed(block))
            return block;
    }
    return kBlockCount;
}

int P32FileSystem::CountFreeBlocks() const
{
    int count = 0;
    for (int block = 0; block < kBlockCount; ++block)
        count += IsBlockUsed(block) ? 0 : 1;
    return count;
}

int P32FileSystem::CountFreeEntries() const
{
    return static_cast<int>(std::count_if(directory_.begin(), directory_.end(),
                                          [](const CpmDirEntry& e) { return e.user == kFreeEntry; }));
}

int P32FileSystem::FindFreeEntry() const
{
    for (int i = 0; i < kDirEntryCount; ++i) {
        if (directory_[i].user == kFreeEntry)
            return i;
    }
    return -1;
}

int P32FileSystem::FindExtentEntry(const EntryKey& key, int start) const
{
    for (int i = std::max(start, 0); i < kDirEntryCount; ++i) {
        if (KeyOf(directory_[i]) == key)
            return i;
    }
    return -1;
}

int P32FileSystem::CountFileRecords(const EntryKey& key) const
{
    int records = 0;
    for (const CpmDirEntry& entry : directory_) {
        if (KeyOf(entry) == key)
            records += (entry.ex & 1) * 128 + entry.rc;
    }
    return records;
}

bool P32FileSystem::Matches(const CpmDirEntry& entry) const
{
    // Only the entry holding a file's first extents (EX 0 or 1) stands for the file.
    if (entry.user == kFreeEntry || entry.ex >= 2)
        return false;
    for (int i = 0; i < 11; ++i) {
        uint8_t c = (i < 8 ? entry.name[i] : entry.extension[i - 8]) & 0x7F;
        if (pattern_.chars[i] != '?' && static_cast<uint8_t>(pattern_.chars[i]) != c)
            return false;
    }
    return true;
}

int P32FileSystem::FindFirstMatch(const NamePattern& pattern)
{
    pattern_ = pattern;
    lastMatch_ = -1;
    return FindNextMatch();
}

int P32FileSystem::FindNextMatch()
{
    for (int i = lastMatch_ + 1; i < kDirEntryCount; ++i) {
        if (Matches(directory_[i])) {
            lastMatch_ = i;
            return i;
        }
    }
    lastMatch_ = kDirEntryCount;
    return -1;
}

void P32FileSystem::RestoreSnapshot(const Snapshot& snapshot)
{
    directory_ = snapshot.directory;
    bitmap_ = snapshot.bitmap;
}

void P32FileSystem::ReportStatus(StatusCode code)
{
    const std::string& image = imageName;
    const std::string& file = currentFileName;
    switch (code) {
    case StatusCode::Ok: return;
    case StatusCode::ImageExists: out_ << "Image '" << image << "' already exist"; break;
    case StatusCode::ImageOpen: out_ << "Can't open image '" << image << "'"; break;
    case StatusCode::ImageSize: out_ << "Image '" << image << "' has bad size"; break;
    case StatusCode::ImageRead: out_ << "Error on read from the image '" << image << "'"; break;
    case StatusCode::ImageWrite: out_ << "Error on write to the image '" << image << "'"; break;
    case StatusCode::FileExists: out_ << "File '" << file << "' already exist"; break;
    case StatusCode::FileOpen: out_ << "Can't open file '" << file << "'"; break;
    case StatusCode::FileRead: out_ << "Error on read from the file '" << file << "'"; break;
    case StatusCode::FileWrite: out_ << "Error on write to the file '" << file << "'"; break;
    case StatusCode::DiskFull: out_ << "Disk full"; break;
    case StatusCode::DirectoryFull: out_ << "Directory full"; break;
    case StatusCode::FileInImage: out_ << "File '" << file << "' already exist"; break;
    case StatusCode::FileNotFound: out_ << "File '" << file << "' not found"; break;
    case StatusCode::BadName: out_ << "Name of tihs file '" << file << "' has incorrect format"; break;
    case StatusCode::CorruptedEntry: out_ << "Corrupted directory entry '" << file << "'"; break;
    }
    out_ << " !!!\n";
}

}  // namespace zv::dromlet
