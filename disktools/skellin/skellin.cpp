#include "skellin.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/output_files.h"
#include "host_file.h"

namespace zv::skellin {

namespace {

constexpr char kDiskInfoSignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";   // 34 bytes
constexpr char kTrackInfoSignature[] = "Track-Info\r\n";                            // 12 bytes and 00h
constexpr int kInfoBlockSize = 256;
constexpr int kTrackCountOffset = 0x30;
constexpr int kSideCountOffset = 0x31;
constexpr int kTrackLengthTable = 0x34;     // high bytes of the track block lengths
constexpr int kMaxTrackBlocks = kInfoBlockSize - kTrackLengthTable;   // 204
constexpr int kTrackSizeCode = 0x14;
constexpr int kTrackSectorCount = 0x15;
constexpr int kSectorInfoTable = 0x18;
constexpr int kMaxSectors = 28;
constexpr int kMaxSectorSize = 1024;

struct SectorSlot {
    int64_t offset = 0;
    int length = 0;
    bool filled = false;
};

constexpr uint8_t kUnformattedFill = 0xE5;

// Writes an unformatted track's place in the raw image and says so, naming the track as the user
// knows it: by side too when the disk has two.
bool WriteUnformattedTrack(disk::HostFile& target, int block, int sides, int64_t size, std::ostream& err)
{
    std::array<uint8_t, kMaxSectorSize> fill;
    fill.fill(kUnformattedFill);
    for (int64_t left = size; left > 0;) {
        size_t piece = static_cast<size_t>(std::min<int64_t>(left, fill.size()));
        if (!target.Write(fill.data(), piece))
            return false;
        left -= static_cast<int64_t>(piece);
    }
    err << "Track " << block / sides;
    if (sides > 1)
        err << " side " << block % sides;
    if (size > 0)
        err << " is unformatted, written as " << size << " bytes of E5h\n";
    else
        err << " is unformatted, nothing written: no formatted track gives its size\n";
    err.flush();
    return true;
}

// Runs the conversion; path is set to the file the result's message names.
ConvertResult Convert(const std::vector<std::string>& args, std::string& path, std::ostream& err)
{
    if (args.size() != 2)
        return ConvertResult::Usage;
    const std::string& sourcePath = args[0];
    const std::string& targetPath = args[1];
    disk::HostFile source;
    disk::HostFile target;
    path = sourcePath;
    if (!source.OpenForReading(sourcePath))
        return ConvertResult::SourceOpen;
    path = targetPath;
    if (!target.CreateReplacing(targetPath))
        return ConvertResult::TargetCreate;

    path = sourcePath;
    std::array<uint8_t, kInfoBlockSize> diskInfo;
    if (!source.ReadAt(0, diskInfo.data(), diskInfo.size()))
        return ConvertResult::SourceRead;
    if (std::memcmp(diskInfo.data(), kDiskInfoSignature, 34) != 0)
        return ConvertResult::DiskInfoCorrupted;
    int trackBlocks = diskInfo[kTrackCountOffset] * diskInfo[kSideCountOffset];
    if (trackBlocks > kMaxTrackBlocks)
        return ConvertResult::TrackInfoCorrupted;

    std::array<uint8_t, kInfoBlockSize> trackInfo;
    std::array<uint8_t, kMaxSectorSize> buffer;
    int sides = diskInfo[kSideCountOffset];
    // An unformatted track has no Track-Info block and no data, but it keeps its place so that
    // every later track stays at its offset in the raw image. It takes the size of the formatted
    // track before it; those before the first formatted track wait for that one's size.
    int64_t lastTrackSize = -1;
    int waitingForSize = 0;
    auto writeWaiting = [&](int beforeBlock, int64_t size) {
        for (int b = beforeBlock - waitingForSize; b < beforeBlock; ++b) {
            if (!WriteUnformattedTrack(target, b, sides, size, err))
                return false;
        }
        waitingForSize = 0;
        return true;
    };
    int64_t blockOffset = kInfoBlockSize;
    for (int block = 0; block < trackBlocks; ++block) {
        int64_t blockLength = static_cast<int64_t>(diskInfo[kTrackLengthTable + block]) * 256;
        int64_t offset = blockOffset;
        blockOffset += blockLength;
        if (blockLength == 0) {
            if (lastTrackSize < 0) {
                ++waitingForSize;
            } else if (!WriteUnformattedTrack(target, block, sides, lastTrackSize, err)) {
                path = targetPath;
                return ConvertResult::TargetWrite;
            }
            continue;
        }
        if (!source.ReadAt(offset, trackInfo.data(), trackInfo.size()))
            return ConvertResult::SourceRead;
        if (std::memcmp(trackInfo.data(), kTrackInfoSignature, 13) != 0)
            return ConvertResult::TrackInfoCorrupted;
        int step = 128 << (trackInfo[kTrackSizeCode] & 3);
        int sectors = trackInfo[kTrackSectorCount];
        if (sectors > kMaxSectors)
            return ConvertResult::TrackInfoCorrupted;
        // The track must hold the IDs 1 to S once each; anything else has no defined raw form.
        std::array<SectorSlot, kMaxSectors> slots{};
        for (int k = 0; k < sectors; ++k) {
            SectorInfo info;
            std::memcpy(&info, trackInfo.data() + kSectorInfoTable + 8 * k, sizeof info);
            if (info.r < 1 || info.r > sectors || slots[info.r - 1].filled)
                return ConvertResult::TrackInfoCorrupted;
            slots[info.r - 1] = {offset + kInfoBlockSize + static_cast<int64_t>(k) * step, 128 << (info.n & 3), true};
        }
        lastTrackSize = 0;
        for (int s = 0; s < sectors; ++s)
            lastTrackSize += slots[s].length;
        if (!writeWaiting(block, lastTrackSize)) {
            path = targetPath;
            return ConvertResult::TargetWrite;
        }
        for (int s = 0; s < sectors; ++s) {
            if (!source.ReadAt(slots[s].offset, buffer.data(), static_cast<size_t>(slots[s].length)))
                return ConvertResult::SourceRead;
            if (!target.Write(buffer.data(), static_cast<size_t>(slots[s].length))) {
                path = targetPath;
                return ConvertResult::TargetWrite;
            }
        }
    }
    // Without a formatted track there is no size to give the unformatted ones.
    if (!writeWaiting(trackBlocks, 0) || !target.Commit()) {
        path = targetPath;
        return ConvertResult::TargetWrite;
    }
    return ConvertResult::Done;
}

const char* MessageOf(ConvertResult result)
{
    switch (result) {
    case ConvertResult::SourceOpen: return "Can't open source file: ";
    case ConvertResult::TargetCreate: return "Can't create target file: ";
    case ConvertResult::SourceRead: return "Error on read from source file: ";
    case ConvertResult::DiskInfoCorrupted:
    case ConvertResult::TrackInfoCorrupted: return "Source file is corrupted: ";
    case ConvertResult::TargetWrite: return "Error on write to target file: ";
    default: return "";
    }
}

}  // namespace

int ConvertDsk(const std::vector<std::string>& args, std::ostream& console, std::ostream& err)
{
    // Written to standard output, the image holds its own bytes alone: every text goes to err.
    std::ostream& out = args.size() == 2 && NamesStandardOutput(args[1]) ? err : console;
    out << "\n* Extended DSK image converter utility *\nv1.1\n";
    out.flush();   // the notes on unformatted tracks go to err during the conversion
    std::string path;
    ConvertResult result = Convert(args, path, err);
    if (result == ConvertResult::Done) {
        out << "\nConversion finished.\n\n";
    } else {
        out.flush();
        err << "\n";
        err.flush();
        if (result == ConvertResult::Usage)
            out << "Utility converts Extended DSK image to RAW disk image.\n\nUsage:\n  Skellin <src_file.dsk> <dest_file>";
        else
            out << MessageOf(result) << path;
        out << "\n\n";
    }
    out.flush();
    return static_cast<int>(result);
}

}  // namespace zv::skellin
