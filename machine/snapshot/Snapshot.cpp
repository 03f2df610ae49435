/*
 * Builds snapshot bytes from a running machine and reads them back, either whole or as a
 * validation pass. SnapshotBytes lays out the header and lets each chip write its own record into
 * it. It then appends the ROM block and one block per stored RAM page, filling each page's length
 * word as that block is appended. Reading goes through SnapshotReader, whose calls must follow
 * file order: ReadHeader, ReadRom, then ReadPage for each stored page in ascending order, because
 * each call continues from where the previous read left the file. RamView brackets the RAM loops
 * on both sides so pages come from and go into the RAM beneath any ROM or remapping, and
 * KeepingPosition brackets each read so the caller's file position survives.
 */
#include "Snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "ChipPIO8255.h"
#include "ChipPIT8253.h"
#include "ChipUSART8251.h"
#include "common/file_helpers.h"
#include "common/rle.h"

namespace {

// Pages 0-3 exist in every version and pages 4-15 only in version 2; this is also the size of the
// word table MapSnapshotHeader fills.
constexpr int kMaxPages = 16;
constexpr uint16_t kStoredPlain = 0x8000;   // ROM word: block stored unpacked

// Low byte first, so 1234h is stored as 34h, 12h; only the low 16 bits of value are kept.
void Put16(uint8_t* at, int value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// The reverse of Put16; the result is always in 0-65535.
int Get16(const uint8_t* at)
{
    return at[0] | (at[1] << 8);
}

// Page 8000h-BFFFh is stored only for the models whose RAM there is more than a mirror.
bool StoresPage2(int model)
{
    // The same model set is used by the writer to skip page 2 and by the reader to ignore a page-2
    // word.
    return model == 2 || model == 3 || model == 7;
}

// The memory map as the snapshot sees it: RAM wherever the processor can have RAM, whatever
// the reset map, the all-RAM switch and the Consul 2717's address exchange show. Everything is
// put back when it goes.
class RamView {
public:
    // The old flags and paging register are captured before anything changes so the destructor can
    // put each back. Remap is switched off and the reset map ended before all-RAM is set, so the
    // view underneath is plain RAM.
    explicit RamView(ChipMemory& m)
        : memory(m), allRam(m.AllRam()), remap(m.Remap()), resetMap(m.ResetMap()), pageReg(m.GetPageReg())
    {
        memory.SetRemap(false);
        if (resetMap)
            memory.EndReset();
        memory.SetAllRam(true);
    }
    ~RamView()
    {
        // The constructor's EndReset cleared the reset map, so Reset brings it back when it was
        // on; the saved flags and paging register are applied after it and so win over anything
        // Reset sets.
        if (resetMap)
            memory.Reset();
        memory.SetAllRam(allRam);
        memory.SetRemap(remap);
        memory.SetPageReg(pageReg);
    }
    RamView(const RamView&) = delete;
    RamView& operator=(const RamView&) = delete;

    // Shows page p in window p AND 3 and returns that window's base address; page 6, for example,
    // sets the register to 2*16+6 = 26h and returns 8000h, and page 1 gives 11h and 4000h.
    int Address(int page)
    {
        memory.SetPageReg((page & 3) * 16 + page);
        return (page & 3) * kSnapshotPageSize;
    }

private:
    ChipMemory& memory;
    bool allRam;
    bool remap;
    bool resetMap;
    int pageReg;
};

// Stores n bytes as the packer leaves them and returns the stored length.
int StoreBlock(std::vector<uint8_t>& out, const uint8_t* data, int n, bool compress)
{
    // The output is first grown by the full n so the packer can write straight after the existing
    // bytes, then shrunk to the length it produced.
    size_t at = out.size();
    out.resize(at + n);
    if (!compress) {
        std::memcpy(out.data() + at, data, size_t(n));
        return n;
    }
    int stored = PackRle(out.data() + at, data, n);
    out.resize(at + stored);
    return stored;
}

// ---- Reading ----

class SnapshotReader {
public:
    SnapshotReader(std::FILE* f, int64_t at) : file(f), offset(at) {}

    int ReadHeader(uint8_t* header)
    {
        uint8_t start[7];
        // Only the fixed 7-byte prefix is read first, so the signature, version, length and model
        // are checked before the length is used for the full read.
        if (!Seek(offset) || !Read(start, 7))
            return kSnapReadError;
        if (std::memcmp(start, "PSN", 3) != 0)
            return kSnapFormatError;
        version = start[kSnapVersion];
        if (version != 1 && version != 2)
            return kSnapBadVersion;
        int length = Get16(start + kSnapHeaderLength);
        // Any length from 56 to 124 is accepted, not only the two exact values.
        if (length < kSnapshotHeaderV1 || length > kSnapshotHeaderV2)
            return kSnapFormatError;
        model = start[kSnapModel];
        if (model > 7)
            return kSnapBadModel;
        // A short header reads as zeros beyond its own length.
        std::memset(header, 0, kSnapshotHeaderV2);
        // Seeking back rereads the prefix as part of the header; afterwards the file stands at the
        // ROM block.
        if (!Seek(offset) || !Read(header, length))
            return kSnapReadError;
        // The version byte inside the header decides whether words[4-15] are set; for version 1
        // they stay null and pages 4-15 count as not stored.
        uint8_t* words[kMaxPages] = {};
        MapSnapshotHeader(header, words);
        romWord = Get16(header + kSnapRomLength);
        // Bit 15 is only the plain flag, so it is masked before the comparison: 8001h (one plain
        // byte) passes, while 4001h (16385) fails. Together with the page check this keeps every
        // block within the 16 KB block buffer.
        if ((romWord & ~kStoredPlain) > kSnapshotMaxRom)
            return kSnapFormatError;
        for (int p = 0; p < kMaxPages; ++p) {
            pageWords[p] = words[p] ? Get16(words[p]) : 0;
            if (pageWords[p] > kSnapshotPageSize)
                return kSnapFormatError;
        }
        return kSnapOk;
    }

    // Reads and unpacks the ROM block into rom (16 KB); its length into romLength.
    int ReadRom(uint8_t* rom, int& romLength)
    {
        romLength = 0;
        // A zero word means there is no ROM block, and the file already stands at page 0's block.
        if (romWord == 0)
            return kSnapOk;
        int stored = romWord & ~kStoredPlain;
        // The plain flag with a zero length (exactly 8000h) is rejected rather than read as an
        // empty block.
        if (stored == 0)
            return kSnapBadBlock;
        if (!Read(block, stored))
            return kSnapReadError;
        // A plain block is bounded by its own stored length, so a 4096-byte plain ROM comes back
        // as exactly 4096 bytes; a packed one may fill up to 16 KB.
        int n = (romWord & kStoredPlain) ? UnpackRle(rom, stored, block, stored)
                                         : UnpackRle(rom, kSnapshotMaxRom, block, stored);
        if (n < 1)
            return kSnapBadBlock;
        romLength = n;
        return kSnapOk;
    }

    // A version-1 file, or a machine without 256 KB RAM, takes only pages 0-3; any later blocks
    // are then left unread.
    int PageCount(bool ram256k) const { return version >= 2 && ram256k ? kMaxPages : 4; }
    // A page-2 word counts only for the models that store page 2, matching the writer's skip in
    // SnapshotBytes.
    bool Stored(int page) const { return pageWords[page] != 0 && (page != 2 || StoresPage2(model)); }

    // Reads and unpacks the next page block.
    int ReadPage(int page, uint8_t* data)
    {
        // Unlike the ROM, a page must unpack to exactly 16384 bytes; anything less is a bad block.
        int stored = pageWords[page];
        if (!Read(block, stored))
            return kSnapReadError;
        if (UnpackRle(data, kSnapshotPageSize, block, stored) != kSnapshotPageSize)
            return kSnapBadBlock;
        return kSnapOk;
    }

private:
    // A negative offset fails without touching the file.
    bool Seek(int64_t at) { return at >= 0 && ::fseeko(file, at, SEEK_SET) == 0; }
    bool Read(uint8_t* into, int n) { return std::fread(into, 1, size_t(n), file) == size_t(n); }

    std::FILE* file;
    int64_t offset;
    int version = 0;
    int model = 0;
    int romWord = 0;
    int pageWords[kMaxPages] = {};
    // 16 KB, enough for the largest ROM or page block that ReadHeader admits.
    uint8_t block[kSnapshotPageSize];
};

// Runs a read with the file position put back afterwards.
template <typename F>
int KeepingPosition(std::FILE* file, F&& read)
{
    if (!file)
        return kSnapReadError;
    const int64_t position = ::ftello(file);
    if (position < 0)
        return kSnapReadError;
    int status = read();
    // The read may have left the end-of-file or error flag set; clearing it leaves the caller's
    // stream usable once its position is back.
    std::clearerr(file);
    // A failed restore overrides only success; an earlier read or format status is returned as it
    // was.
    if (::fseeko(file, position, SEEK_SET) != 0 && status == kSnapOk)
        status = kSnapReadError;
    return status;
}

// Lets a FILE opened here be closed on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void MapSnapshotHeader(uint8_t* header, uint8_t* words[16])
{
    for (int p = 0; p < 4; ++p)
        words[p] = header + kSnapPages0To3 + 2 * p;
    if (header[kSnapVersion] >= 2)
        for (int p = 4; p < kMaxPages; ++p)
            words[p] = header + kSnapPages4To15 + 2 * (p - 4);
}

int SaveSnapshot(const std::string& path, int64_t offset, const SnapshotSource& source)
{
    // The machine is read completely, with its memory map restored, before the file is touched.
    return WriteSnapshotBytes(path, offset, SnapshotBytes(source));
}

int WriteSnapshotBytes(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes,
                       const OutputOptions& options)
{
    const int size = int(bytes.size());
    // Empty bytes, from a missing processor or an unreadable page, are reported as nothing
    // written.
    if (size == 0 || offset < 0)
        return 0;
    // Offset 0 replaces the whole file; any other offset writes the block at that position, and
    // only a full write counts as success.
    if (offset == 0) {
        const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return WriteReplacingFile(path, whole, options) ? size : 0;
    }
    return WriteFileBlock(path, offset, size, bytes.data(), false) == size ? size : 0;
}

std::vector<uint8_t> SnapshotBytes(const SnapshotSource& source)
{
    if (!source.processor)
        return {};
    ChipMemory& memory = source.processor->Memory();
    // Version 2 is chosen as soon as any field only it can hold is in use: a music board, an
    // SAA1099, a port-6Ch state other than FFh, or 256 KB RAM.
    const bool v2 = source.musica || source.saa1099 || source.screenState != 0xFF || memory.Ram256k();
    const int headerLength = v2 ? kSnapshotHeaderV2 : kSnapshotHeaderV1;

    // The buffer starts at the full version-2 size, zero-filled, so every chip record lands in
    // range and absent boards leave zeros; it is cut to the real header length further down.
    std::vector<uint8_t> out(kSnapshotHeaderV2, 0);
    uint8_t* h = out.data();
    std::memcpy(h, "PSN", 3);
    h[kSnapVersion] = v2 ? 2 : 1;
    Put16(h + kSnapHeaderLength, headerLength);
    h[kSnapModel] = uint8_t(source.model);
    source.processor->SaveState(h + kSnapCpu);
    if (source.systemPort) {
        uint8_t pio[ChipPIO8255::kStateSize];
        // Of the PIO record only bytes 0, 1 and 3 go into the file; byte 2 is not stored.
        source.systemPort->SaveState(pio, false);
        h[kSnapSystemPort] = pio[0];       // control word
        h[kSnapSystemPort + 1] = pio[1];   // port C
        h[kSnapSystemPort + 2] = pio[3];   // port A
    }
    if (source.gpio)
        source.gpio->SaveState(h + kSnapGpio, false);
    if (source.ims2)
        source.ims2->SaveState(h + kSnapIms2, false);
    if (source.timer)
        source.timer->SaveState(h + kSnapTimer, ChipPIT8253::kStateSize);
    if (source.tape)
        source.tape->SaveState(h + kSnapTape, false);
    if (v2) {
        h[kSnapScreen] = source.screenState;
        // Without 256 KB RAM the paging register is stored as FFh, the none marker.
        h[kSnapPageReg] = memory.Ram256k() ? uint8_t(memory.GetPageReg()) : 0xFF;
        // 33 bytes: the enable byte, then 32 registers, ending at offset 115 where the music
        // record begins.
        if (source.saa1099)
            std::memcpy(h + kSnapSaaEnable, source.saa1099, 33);
        else
            h[kSnapSaaEnable] = 0xFF;
        if (source.musica)
            source.musica->SaveState(h + kSnapMusica, ChipPIT8253::kStateSize);
        else
            h[kSnapMusica] = 0xFF;
    }
    // For version 1 this drops bytes 56-123, which nothing above wrote.
    out.resize(headerLength);

    // The monitor comes from the ROM buffer itself, so a ROM split into halves is stored whole.
    int romLength = std::min(std::max(source.monitorRomLength, 0), std::min(memory.RomSize(), kSnapshotMaxRom));
    // The clamp above keeps romLength between 0 and the smaller of the ROM size and 16 KB: a
    // monitorRomLength of 20000 with a 4 KB ROM stores 4096 bytes, and a negative one stores no
    // block.
    if (source.includeRom && romLength > 0) {
        int stored = StoreBlock(out, memory.RomData(), romLength, source.compress);
        // A ROM of one repeated byte would read back as 16 KB of it; stored plain it keeps its
        // length.
        if (stored == 1 && romLength > 1) {
            out.resize(out.size() - 1);
            stored = StoreBlock(out, memory.RomData(), romLength, false);
        }
        // Bit 15 is set whenever the stored length equals the ROM length, which always holds for
        // an uncompressed block.
        Put16(out.data() + kSnapRomLength, stored == romLength ? stored | kStoredPlain : stored);
    }

    {
        // The same rule as SnapshotReader::PageCount: 16 pages only for version 2 with 256 KB.
        const int pages = v2 && memory.Ram256k() ? kMaxPages : 4;
        // Scoped so the destructor restores the memory map before out is returned, the early
        // return below included.
        RamView ram(memory);
        std::vector<uint8_t> page(kSnapshotPageSize);
        for (int p = 0; p < pages; ++p) {
            if (p == 2 && !StoresPage2(source.model))
                continue;
            if (!memory.ReadBlock(page.data(), ram.Address(p), kSnapshotPageSize))
                return {};
            int stored = StoreBlock(out, page.data(), kSnapshotPageSize, source.compress);
            uint8_t* words[kMaxPages] = {};
            // The word pointers are recomputed for each page because StoreBlock resizes out and
            // may move its storage. words[p] is set for pages 4-15 here because 16 pages are
            // stored only when the version byte is already 2.
            MapSnapshotHeader(out.data(), words);
            Put16(words[p], stored);
        }
    }

    return out;
}

int ReadSnapshot(std::FILE* file, int64_t offset, uint8_t* header, int* romLength, uint8_t* rom,
                 ChipMemory* memory)
{
    // A missing header buffer fails before the file position is even taken.
    if (!header)
        return kSnapReadError;
    return KeepingPosition(file, [&]() -> int {
        // Kept on the heap, since the reader holds a 16 KB block buffer.
        auto reader = std::make_unique<SnapshotReader>(file, offset);
        int status = reader->ReadHeader(header);
        if (status != kSnapOk)
            return status;
        // The ROM is unpacked into a local 16 KB buffer, so rom, when given, receives only the
        // stored length.
        std::vector<uint8_t> romData(kSnapshotMaxRom);
        int length = 0;
        status = reader->ReadRom(romData.data(), length);
        if (status != kSnapOk)
            return status;
        if (romLength)
            *romLength = length;
        if (rom && length > 0)
            std::memcpy(rom, romData.data(), size_t(length));
        // Without a memory map the pages are neither read nor checked, so a damaged or truncated
        // page block still reads as success here.
        if (!memory)
            return kSnapOk;

        RamView ram(*memory);
        std::vector<uint8_t> page(kSnapshotPageSize);
        const int pages = reader->PageCount(memory->Ram256k());
        for (int p = 0; p < pages; ++p) {
            // Pages not stored, such as page 2 on model 0, keep whatever RAM held.
            if (!reader->Stored(p))
                continue;
            status = reader->ReadPage(p, page.data());
            if (status != kSnapOk)
                return status;
            // Each page goes into RAM as soon as it unpacks, so pages before a failing one stay
            // loaded.
            memory->WriteBlock(ram.Address(p), page.data(), kSnapshotPageSize);
        }
        return kSnapOk;
    });
}

int ReadSnapshotFile(const std::string& path, int64_t offset, uint8_t* header, int* romLength, uint8_t* rom,
                     ChipMemory* memory)
{
    // Opened through OpenRegularFile so that only a regular file is read.
    FilePtr file(OpenRegularFile(path, RegularAccess::kRead));
    if (!file)
        return kSnapReadError;
    return ReadSnapshot(file.get(), offset, header, romLength, rom, memory);
}

int CheckSnapshot(std::FILE* file, int64_t offset)
{
    return KeepingPosition(file, [&]() -> int {
        auto reader = std::make_unique<SnapshotReader>(file, offset);
        uint8_t header[kSnapshotHeaderV2];
        int status = reader->ReadHeader(header);
        if (status != kSnapOk)
            return status;
        // One 16 KB buffer takes the ROM and then each page in turn; its contents are discarded.
        std::vector<uint8_t> data(kSnapshotMaxRom);
        int length = 0;
        status = reader->ReadRom(data.data(), length);
        // Every page the file holds, as a machine with 256 KB RAM would read them.
        const int pages = reader->PageCount(true);
        // A ROM error keeps the loop from starting, and the first failing page ends it.
        for (int p = 0; p < pages && status == kSnapOk; ++p)
            if (reader->Stored(p))
                status = reader->ReadPage(p, data.data());
        return status;
    });
}

int CheckSnapshotFile(const std::string& path, int64_t offset)
{
    FilePtr file(OpenRegularFile(path, RegularAccess::kRead));
    if (!file)
        return kSnapReadError;
    return CheckSnapshot(file.get(), offset);
}
