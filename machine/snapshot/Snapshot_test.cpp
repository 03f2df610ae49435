/*
 * Tests the snapshot format end to end through real memory maps and chips. A Rig builds a machine
 * of a given model, fills its RAM pages with known contents and programs every board. Each test
 * saves it, inspects the raw bytes at the header offsets, and reads them back into a second Rig to
 * compare pages and chip records. Corrupt files are made by editing a saved good file in place,
 * with BlockOffset and SpoilBlock locating blocks through the header's length words. A
 * parameterized table pairs each edit with the status expected from a header-only read, a read
 * into memory and a check.
 */
#include "Snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChipCpu8080.h"
#include "ChipMemory.h"
#include "ChipPIO8255.h"
#include "ChipPIT8253.h"
#include "ChipUSART8251.h"
#include "common/reader_suite.h"
#include "common/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 13-byte processor record that is loaded into the rig's CPU and expected back unchanged in the
// header's CPU field.
constexpr uint8_t kCpuRecord[13] = {0x01, 0xD7, 0x3C, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0x00, 0x80, 0xF0, 0x7F};

// Page p of a test machine: a pattern that packs, one repeated byte, or noise.
Bytes PageContent(int p)
{
    // The kind follows p mod 3, so each kind appears among both the low and the high pages. Pages
    // 0, 3, 6 and so on hold runs of 100 equal bytes, and pages 1, 4, 7 and so on one repeated
    // byte (page 13 is all 4Dh and stores as one byte). The remaining pages hold varied bytes.
    Bytes page(kSnapshotPageSize);
    for (int i = 0; i < kSnapshotPageSize; ++i) {
        switch (p % 3) {
        case 0: page[i] = uint8_t(i / 100 + p); break;
        case 1: page[i] = uint8_t(0x40 + p); break;
        default: page[i] = uint8_t((i * 7919 + p * 31) >> 3); break;
        }
    }
    return page;
}

// RAM page p as the snapshot defines it, read through the paging register.
Bytes ReadPage(ChipMemory& memory, int p)
{
    // Mirrors RamView::Address: page 6 sets the register to 26h and reads from 8000h. Remap and
    // the reset map are not touched, so callers end those first; the register and all-RAM flag are
    // put back afterwards.
    Bytes page(kSnapshotPageSize);
    int saved = memory.GetPageReg();
    bool allRam = memory.AllRam();
    memory.SetAllRam(true);
    memory.SetPageReg((p & 3) * 16 + p);
    EXPECT_TRUE(memory.ReadBlock(page.data(), (p & 3) * 0x4000, kSnapshotPageSize));
    memory.SetPageReg(saved);
    memory.SetAllRam(allRam);
    return page;
}

// Unlike ReadPage, this leaves the paging register at 0 and all-RAM off afterwards, whatever they
// were before.
void WritePage(ChipMemory& memory, int p, const Bytes& page)
{
    memory.SetAllRam(true);
    memory.SetPageReg((p & 3) * 16 + p);
    EXPECT_TRUE(memory.WriteBlock((p & 3) * 0x4000, page.data(), kSnapshotPageSize));
    memory.SetPageReg(0);
    memory.SetAllRam(false);
}

std::unique_ptr<ChipMemory> MakeMemory(int model, bool ram256k)
{
    std::unique_ptr<ChipMemory> m;
    // Only models 2 and 3 get a 256 KB map here; ram256k is ignored for the others, and every
    // model but 2, 3, 4 and 7 gets ChipMemory12.
    switch (model) {
    case 2: m = ram256k ? std::unique_ptr<ChipMemory>(new ChipMemory2AEx(4)) : std::make_unique<ChipMemory2A>(4); break;
    case 3: m = ram256k ? std::unique_ptr<ChipMemory>(new ChipMemory3Ex(8)) : std::make_unique<ChipMemory3>(8); break;
    case 4: m = std::make_unique<ChipMemoryMato>(16, true); break;
    case 7: m = std::make_unique<ChipMemoryC2717>(16); break;
    default: m = std::make_unique<ChipMemory12>(4); break;
    }
    return m;
}

// A machine with every board a snapshot knows.
struct Rig {
    int model;
    std::unique_ptr<ChipMemory> memory;
    ChipCpu8080 cpu;
    ChipPIO8255 systemPort, gpio, ims2;
    ChipPIT8253 timer, musica;
    ChipUSART8251 tape;
    uint8_t saa[33] = {};

    // Members initialise in declaration order, so memory exists before cpu is built on it;
    // EndReset then lets the rig reach RAM from address 0.
    Rig(int m, bool ram256k) : model(m), memory(MakeMemory(m, ram256k)), cpu(*memory)
    {
        memory->EndReset();
    }

    // The same model set as StoresPage2, so Fill writes only the pages that a snapshot of this
    // model keeps.
    bool HasPage(int p) const { return p != 2 || model == 2 || model == 3 || model == 7; }

    void Fill()
    {
        // Pages 4-15 are filled only on a 256 KB map.
        int pages = memory->Ram256k() ? 16 : 4;
        for (int p = 0; p < pages; ++p)
            if (HasPage(p))
                WritePage(*memory, p, PageContent(p));
        cpu.LoadState(kCpuRecord);
        // The file stores control word, port C, port A, so the value written at register 2 (05h)
        // comes before the one at register 0 (0Ch) in the file.
        systemPort.Write(3, 0x82);
        systemPort.Write(0, 0x0C);
        systemPort.Write(2, 0x05);
        gpio.Write(3, 0x80);
        gpio.Write(0, 0x5A);
        gpio.Write(1, 0xA5);
        ims2.Write(3, 0x90);
        timer.Write(3, 0x36);
        timer.Write(0, 0x34);
        timer.Write(0, 0x12);
        musica.Write(3, 0x76);
        musica.Write(1, 0x10);
        musica.Write(1, 0x00);
        tape.Write(0, 0x4E);
        tape.Write(0, 0x37);
        // The enable byte first, then register values 3, 6, up to 96, matching the 33-byte SAA
        // field.
        saa[0] = 1;
        for (int i = 1; i < 33; ++i)
            saa[i] = uint8_t(i * 3);
    }

    // Without the version-2 boards, a map without 256 KB gives a version-1 file; these boards, or
    // the 85h screen state alone, make it version 2.
    SnapshotSource Source(bool withV2Boards)
    {
        SnapshotSource s;
        s.processor = &cpu;
        s.model = model;
        s.systemPort = &systemPort;
        s.gpio = &gpio;
        s.ims2 = &ims2;
        s.timer = &timer;
        s.tape = &tape;
        if (withV2Boards) {
            s.musica = &musica;
            s.saa1099 = saa;
            s.screenState = 0x85;
        }
        return s;
    }
};

int ReadWord(const Bytes& file, int at)
{
    // The little-endian word at byte offset at.
    return file[at] | (file[at + 1] << 8);
}

Bytes ReadFile(const std::string& path)
{
    std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Offset of the block of page p in a snapshot file.
int BlockOffset(const Bytes& file, int p)
{
    // Blocks follow the header in order: the ROM block (its length without the plain flag), then
    // page 0, 1 and so on, where a page not stored has length 0. Page 15's word, for example, lies
    // at 58 + 2*11 = 80.
    int at = ReadWord(file, kSnapHeaderLength) + (ReadWord(file, kSnapRomLength) & 0x7FFF);
    for (int q = 0; q < p; ++q)
        at += ReadWord(file, q < 4 ? 22 + 2 * q : 58 + 2 * (q - 4));
    return at;
}

// Overwrites the block of page p (-1: the ROM block) with runs that unpack past any page.
void SpoilBlock(Bytes& file, int p)
{
    // The ROM block starts straight after the header.
    int at = p < 0 ? ReadWord(file, kSnapHeaderLength) : BlockOffset(file, p);
    int length = p < 0 ? ReadWord(file, kSnapRomLength) & 0x7FFF : ReadWord(file, p < 4 ? 22 + 2 * p : 58 + 2 * (p - 4));
    ASSERT_GT(length, 252);
    std::fill(file.begin() + at, file.begin() + at + length, 0x7F);
}

template <typename Chip>
Bytes StateOf(const Chip& chip, int size)
{
    Bytes record(size);
    // ChipPIT8253::SaveState takes the record size while the other chips take a flag, so the call
    // is chosen at compile time.
    if constexpr (std::is_same_v<Chip, ChipPIT8253>)
        chip.SaveState(record.data(), size);
    else
        chip.SaveState(record.data(), false);
    return record;
}

Bytes Slice(const uint8_t* data, int at, int n)
{
    return Bytes(data + at, data + at + n);
}

// ---- Round trips ----

TEST(Snapshot, Version1RoundTrip)
{
    TempDir dir;
    Rig rig(0, false);
    rig.Fill();
    const std::string path = dir / "a.psn";
    // Model 0 without the version-2 boards and without 256 KB is saved as version 1 with no ROM.
    int written = SaveSnapshot(path, 0, rig.Source(false));
    Bytes file = ReadFile(path);
    ASSERT_EQ(written, int(file.size()));

    // Signature, version 1, length word 56, model 0.
    EXPECT_EQ(Slice(file.data(), 0, 7), (Bytes{'P', 'S', 'N', 1, 56, 0, 0}));
    EXPECT_EQ(Slice(file.data(), kSnapCpu, 13), Bytes(kCpuRecord, kCpuRecord + 13));
    EXPECT_EQ(ReadWord(file, kSnapRomLength), 0);
    EXPECT_EQ(ReadWord(file, 26), 0);   // page 2 is not stored on this model
    EXPECT_EQ(ReadWord(file, 24), 1);   // a page of one byte
    // The file is exactly the 56-byte header plus the blocks of pages 0, 1 and 3, since the ROM
    // and page 2 are absent.
    EXPECT_EQ(int(file.size()), 56 + ReadWord(file, 22) + ReadWord(file, 24) + ReadWord(file, 28));
    EXPECT_EQ(Slice(file.data(), kSnapSystemPort, 3), (Bytes{0x82, 0x05, 0x0C}));
    EXPECT_EQ(Slice(file.data(), kSnapGpio, 5), StateOf(rig.gpio, 5));
    EXPECT_EQ(Slice(file.data(), kSnapIms2, 5), StateOf(rig.ims2, 5));
    EXPECT_EQ(Slice(file.data(), kSnapTimer, 9), StateOf(rig.timer, 9));
    EXPECT_EQ(Slice(file.data(), kSnapTape, 4), StateOf(rig.tape, 4));

    Rig back(0, false);
    uint8_t header[kSnapshotHeaderV2];
    // Filled with AAh so the check below proves the reader zeroes bytes 56-123 itself.
    std::memset(header, 0xAA, sizeof header);
    int romLength = -1;
    ASSERT_EQ(ReadSnapshotFile(path, 0, header, &romLength, nullptr, back.memory.get()), kSnapOk);
    EXPECT_EQ(romLength, 0);
    EXPECT_EQ(Slice(header, 0, 56), Slice(file.data(), 0, 56));
    EXPECT_EQ(Slice(header, 56, 68), Bytes(68, 0));   // beyond the header's own length
    for (int p : {0, 1, 3})
        EXPECT_EQ(ReadPage(*back.memory, p), PageContent(p)) << p;

    // Each chip restored from the file holds what the saved one held.
    back.cpu.LoadState(header + kSnapCpu);
    uint8_t cpu[13];
    back.cpu.SaveState(cpu);
    EXPECT_EQ(Bytes(cpu, cpu + 13), Bytes(kCpuRecord, kCpuRecord + 13));
    back.gpio.LoadState(header + kSnapGpio);
    back.timer.LoadState(header + kSnapTimer, 9);
    back.tape.LoadState(header + kSnapTape);
    EXPECT_EQ(StateOf(back.gpio, 5), StateOf(rig.gpio, 5));
    EXPECT_EQ(StateOf(back.timer, 9), StateOf(rig.timer, 9));
    EXPECT_EQ(StateOf(back.tape, 4), StateOf(rig.tape, 4));
    EXPECT_EQ(CheckSnapshotFile(path, 0), kSnapOk);
}

TEST(Snapshot, AbsentBoardsLeaveTheirFieldsZero)
{
    TempDir dir;
    Rig rig(1, false);
    rig.Fill();
    SnapshotSource source;
    source.processor = &rig.cpu;
    source.model = 1;
    source.systemPort = &rig.systemPort;
    // Only the system port is given, so the GPIO, IMS-2, timer and tape fields from 33 through 55
    // stay zero.
    ASSERT_GT(SaveSnapshot(dir / "b.psn", 0, source), 0);
    Bytes file = ReadFile(dir / "b.psn");
    EXPECT_EQ(Slice(file.data(), kSnapGpio, 56 - kSnapGpio), Bytes(56 - kSnapGpio, 0));
}

TEST(Snapshot, Version2With256KbRoundTrip)
{
    TempDir dir;
    Rig rig(2, true);
    rig.Fill();
    // A paging register value that the save must put back and that is stored at offset 57.
    rig.memory->SetPageReg(0x25);
    const std::string path = dir / "c.psn";
    ASSERT_GT(SaveSnapshot(path, 0, rig.Source(true)), 0);
    EXPECT_EQ(rig.memory->GetPageReg(), 0x25);
    EXPECT_FALSE(rig.memory->AllRam());

    Bytes file = ReadFile(path);
    EXPECT_EQ(file[kSnapVersion], 2);
    EXPECT_EQ(ReadWord(file, kSnapHeaderLength), 124);
    EXPECT_EQ(file[kSnapScreen], 0x85);
    EXPECT_EQ(file[kSnapPageReg], 0x25);
    EXPECT_EQ(Slice(file.data(), kSnapSaaEnable, 33), Bytes(rig.saa, rig.saa + 33));
    EXPECT_EQ(Slice(file.data(), kSnapMusica, 9), StateOf(rig.musica, 9));
    // Page 13 is one repeated byte (13 mod 3 = 1), so its block is one byte long; its word lies at
    // 58 + 2*9 = 76.
    EXPECT_EQ(ReadWord(file, 76), 1);   // page 13: one repeated byte
    int total = 124;
    uint8_t* words[16] = {};
    MapSnapshotHeader(file.data(), words);
    // With no ROM block, the file size is the header plus every page length, page 2 included since
    // model 2 stores it.
    for (uint8_t* w : words)
        total += w[0] | (w[1] << 8);
    EXPECT_EQ(int(file.size()), total);
    // Page 15's block is the last in the file, so its length is whatever follows its offset.
    EXPECT_EQ(ReadWord(file, 80), int(file.size()) - BlockOffset(file, 15));

    Rig back(2, true);
    uint8_t header[kSnapshotHeaderV2];
    ASSERT_EQ(ReadSnapshotFile(path, 0, header, nullptr, nullptr, back.memory.get()), kSnapOk);
    EXPECT_EQ(Slice(header, 0, 124), Slice(file.data(), 0, 124));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(ReadPage(*back.memory, p), PageContent(p)) << p;
    back.musica.LoadState(header + kSnapMusica, 9);
    EXPECT_EQ(StateOf(back.musica, 9), StateOf(rig.musica, 9));

    // Without 256 KB only pages 0-3 are loaded.
    Rig small(2, false);
    // The same version-2 file read into a 64 KB map: PageCount gives 4, so pages 4-15 are left
    // unread.
    ASSERT_EQ(ReadSnapshotFile(path, 0, header, nullptr, nullptr, small.memory.get()), kSnapOk);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ReadPage(*small.memory, p), PageContent(p)) << p;
}

TEST(Snapshot, SplitRomIsStoredWholeFromTheRomBuffer)
{
    TempDir dir;
    auto memory = std::make_unique<ChipMemory12>(8);
    Bytes rom(8192);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i >> 6);   // packs, and its halves differ
    ASSERT_TRUE(memory->LoadRom(rom.data(), int(rom.size())));
    memory->SetSplit8k(true);
    ChipCpu8080 cpu(*memory);
    memory->EndReset();
    for (bool compress : {true, false}) {
        SnapshotSource source;
        source.processor = &cpu;
        source.model = 1;
        source.compress = compress;
        source.includeRom = true;
        source.monitorRomLength = 8192;
        ASSERT_GT(SaveSnapshot(dir / "r.psn", 0, source), 0);
        Bytes file = ReadFile(dir / "r.psn");
        // Packed, the stored length is below 8192 and bit 15 stays clear; uncompressed it equals
        // 8192 and bit 15 is set.
        EXPECT_EQ((ReadWord(file, kSnapRomLength) & 0x8000) != 0, !compress);
        Bytes back(kSnapshotMaxRom);
        int romLength = 0;
        uint8_t header[kSnapshotHeaderV2];
        ASSERT_EQ(ReadSnapshotFile(dir / "r.psn", 0, header, &romLength, back.data(), nullptr), kSnapOk);
        ASSERT_EQ(romLength, 8192);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + 8192), rom);
    }
}

TEST(Snapshot, RomOfOneByteKeepsItsLength)
{
    TempDir dir;
    auto memory = std::make_unique<ChipMemory2A>(4);
    // 4096 bytes of C9h pack to a single byte, which the writer replaces with a plain 4096-byte
    // block so the read returns 4096 rather than a full 16 KB.
    Bytes rom(4096, 0xC9);
    ASSERT_TRUE(memory->LoadRom(rom.data(), 4096));
    ChipCpu8080 cpu(*memory);
    SnapshotSource source;
    source.processor = &cpu;
    source.model = 2;
    source.includeRom = true;
    source.monitorRomLength = 4096;
    ASSERT_GT(SaveSnapshot(dir / "r.psn", 0, source), 0);
    int romLength = 0;
    uint8_t header[kSnapshotHeaderV2];
    ASSERT_EQ(ReadSnapshotFile(dir / "r.psn", 0, header, &romLength, nullptr, nullptr), kSnapOk);
    EXPECT_EQ(romLength, 4096);
}

TEST(Snapshot, RamIsStoredAndLoadedBeneathTheResetMap)
{
    TempDir dir;
    Rig rig(0, false);
    Bytes rom(4096, 0xEE);
    rig.memory->LoadRom(rom.data(), 4096);
    rig.Fill();
    // After Reset, address 0 shows the ROM (EEh) instead of page 0, yet the saved page 0 must be
    // the RAM beneath.
    rig.memory->Reset();
    ASSERT_GT(SaveSnapshot(dir / "d.psn", 0, rig.Source(false)), 0);
    // The save leaves the reset map on and the ROM still visible.
    EXPECT_TRUE(rig.memory->ResetMap());
    EXPECT_EQ(rig.memory->ReadByte(0), 0xEE);

    Rig back(0, false);
    // Loading with the reset map on must still fill RAM and leave the map on; EndReset is needed
    // afterwards because ReadPage does not end it.
    back.memory->Reset();
    uint8_t header[kSnapshotHeaderV2];
    ASSERT_EQ(ReadSnapshotFile(dir / "d.psn", 0, header, nullptr, nullptr, back.memory.get()), kSnapOk);
    EXPECT_TRUE(back.memory->ResetMap());
    back.memory->EndReset();
    for (int p : {0, 1, 3})
        EXPECT_EQ(ReadPage(*back.memory, p), PageContent(p)) << p;
}

// ---- Offsets and file positions ----

TEST(Snapshot, SavingAtAnOffsetKeepsWhatLiesBefore)
{
    TempDir dir;
    Rig rig(3, false);
    rig.Fill();
    const std::string path = dir / "rec.prc";
    // 300 bytes of 'x' lie in front; only the first 100 must survive, and the file must end right
    // after the snapshot.
    WriteFile(path, Bytes(300, 'x'));
    int written = SaveSnapshot(path, 100, rig.Source(false));
    ASSERT_GT(written, 0);
    Bytes file = ReadFile(path);
    ASSERT_EQ(int(file.size()), 100 + written);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 100), Bytes(100, 'x'));

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // An arbitrary position that each call below must restore, whether it succeeds or fails.
    std::fseek(f, 7, SEEK_SET);
    Rig back(3, false);
    uint8_t header[kSnapshotHeaderV2];
    EXPECT_EQ(ReadSnapshot(f, 100, header, nullptr, nullptr, back.memory.get()), kSnapOk);
    EXPECT_EQ(std::ftell(f), 7);
    EXPECT_EQ(CheckSnapshot(f, 100), kSnapOk);
    EXPECT_EQ(std::ftell(f), 7);
    // At offset 0 the file holds 'x' bytes, not the signature.
    EXPECT_EQ(ReadSnapshot(f, 0, header, nullptr, nullptr, nullptr), kSnapFormatError);
    EXPECT_EQ(std::ftell(f), 7);
    std::fclose(f);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ReadPage(*back.memory, p), PageContent(p)) << p;

    // At offset 0 the file is replaced whole.
    ASSERT_EQ(SaveSnapshot(path, 0, rig.Source(false)), written);
    EXPECT_EQ(int(ReadFile(path).size()), written);
}

TEST(Snapshot, FailedSaveReportsNothingWritten)
{
    TempDir dir;
    Rig rig(7, false);
    // Remap is set to show the flag restored even when the write fails; the missing directory
    // makes both the replacing write and the write at an offset fail.
    rig.memory->SetRemap(true);
    EXPECT_EQ(SaveSnapshot(dir / "missing/e.psn", 0, rig.Source(false)), 0);
    EXPECT_EQ(SaveSnapshot(dir / "missing/e.psn", 40, rig.Source(false)), 0);
    EXPECT_TRUE(rig.memory->Remap());
    EXPECT_FALSE(rig.memory->AllRam());
    SnapshotSource none;
    // No processor gives empty bytes, which report 0 without writing.
    EXPECT_EQ(SaveSnapshot(dir / "f.psn", 0, none), 0);
}

// ---- Corrupt files ----

struct CorruptCase {
    const char* name;
    std::function<void(Bytes&)> spoil;
    // The status expected from ReadSnapshotFile without a memory map, which stops after the ROM
    // block.
    int headerOnly;   // ReadSnapshot without a memory map
    // The status expected from ReadSnapshotFile with a 256 KB map, and from CheckSnapshotFile
    // alike.
    int withMemory;
};

class CorruptSnapshot : public ::testing::TestWithParam<CorruptCase> {};

// A version-2 snapshot of a PMD 85-2A with 256 KB RAM and its ROM, so every field is present.
const Bytes& GoodFile()
{
    // Built once and shared by every case, each of which spoils its own copy. The ROM of i>>2
    // gives runs of four equal bytes.
    static const Bytes file = [] {
        TempDir dir;
        Rig rig(2, true);
        rig.Fill();
        Bytes rom(4096);
        for (size_t i = 0; i < rom.size(); ++i)
            rom[i] = uint8_t(i >> 2);
        rig.memory->LoadRom(rom.data(), 4096);
        SnapshotSource source = rig.Source(true);
        source.includeRom = true;
        source.monitorRomLength = 4096;
        SaveSnapshot(dir / "good.psn", 0, source);
        return ReadFile(dir / "good.psn");
    }();
    return file;
}

TEST_P(CorruptSnapshot, GivesItsStatus)
{
    const CorruptCase& c = GetParam();
    TempDir dir;
    Bytes file = GoodFile();
    ASSERT_GT(file.size(), 124u);
    c.spoil(file);
    const std::string path = dir / "bad.psn";
    WriteFile(path, file);

    uint8_t header[kSnapshotHeaderV2];
    EXPECT_EQ(ReadSnapshotFile(path, 0, header, nullptr, nullptr, nullptr), c.headerOnly) << c.name;
    Rig back(2, true);
    EXPECT_EQ(ReadSnapshotFile(path, 0, header, nullptr, nullptr, back.memory.get()), c.withMemory) << c.name;
    EXPECT_EQ(CheckSnapshotFile(path, 0), c.withMemory) << c.name;
    // Even a failed read restores the map's all-RAM flag.
    EXPECT_FALSE(back.memory->AllRam()) << c.name;
}

// Lengths 40 and 125 fall outside 56-124, and model 9 is above 7. Cutting the file at 60 truncates
// the 124-byte header, while cutting at 130 leaves only 6 bytes of a ROM block that the damaged
// case requires to exceed 252 bytes. A word of 4001h is 16385, one over 16 KB, and bytes 62-63
// hold page 6's word. The last two cases touch only page blocks, so a header-only read still
// succeeds.
INSTANTIATE_TEST_SUITE_P(Table, CorruptSnapshot, ::testing::Values(
    CorruptCase{"not PSN", [](Bytes& f) { f[2] = 'X'; }, kSnapFormatError, kSnapFormatError},
    CorruptCase{"version 3", [](Bytes& f) { f[3] = 3; }, kSnapBadVersion, kSnapBadVersion},
    CorruptCase{"header length 40", [](Bytes& f) { f[4] = 40; }, kSnapFormatError, kSnapFormatError},
    CorruptCase{"header length 125", [](Bytes& f) { f[4] = 125; }, kSnapFormatError, kSnapFormatError},
    CorruptCase{"model 9", [](Bytes& f) { f[6] = 9; }, kSnapBadModel, kSnapBadModel},
    CorruptCase{"empty file", [](Bytes& f) { f.clear(); }, kSnapReadError, kSnapReadError},
    CorruptCase{"truncated header", [](Bytes& f) { f.resize(60); }, kSnapReadError, kSnapReadError},
    CorruptCase{"ROM longer than 16 KB", [](Bytes& f) { f[21] = 0x40; f[20] = 1; }, kSnapFormatError, kSnapFormatError},
    CorruptCase{"page longer than 16 KB", [](Bytes& f) { f[63] = 0x40; f[62] = 1; }, kSnapFormatError, kSnapFormatError},
    CorruptCase{"ROM block cut short", [](Bytes& f) { f.resize(130); }, kSnapReadError, kSnapReadError},
    CorruptCase{"ROM block damaged", [](Bytes& f) { SpoilBlock(f, -1); }, kSnapBadBlock, kSnapBadBlock},
    CorruptCase{"last page cut short", [](Bytes& f) { f.pop_back(); }, kSnapOk, kSnapReadError},
    CorruptCase{"page 6 damaged", [](Bytes& f) { SpoilBlock(f, 6); }, kSnapOk, kSnapBadBlock}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Snapshot, MissingFileIsAReadError)
{
    uint8_t header[kSnapshotHeaderV2];
    EXPECT_EQ(ReadSnapshotFile("/nonexistent/x.psn", 0, header, nullptr, nullptr, nullptr), kSnapReadError);
    EXPECT_EQ(CheckSnapshotFile("/nonexistent/x.psn", 0), kSnapReadError);
}

TEST(Snapshot, FailedReadKeepsEarlierPagesAndTheFlags)
{
    TempDir dir;
    Rig rig(7, false);
    rig.Fill();
    ASSERT_GT(SaveSnapshot(dir / "g.psn", 0, rig.Source(false)), 0);
    Bytes file = ReadFile(dir / "g.psn");
    // Page 3 follows pages 0-2 (model 7 stores page 2), so those three are loaded before the bad
    // block is met.
    SpoilBlock(file, 3);
    WriteFile(dir / "g.psn", file);

    Rig back(7, false);
    // Set to show the remap flag is put back after the failed read; it is cleared again below
    // because ReadPage does not clear it.
    back.memory->SetRemap(true);
    uint8_t header[kSnapshotHeaderV2];
    EXPECT_EQ(ReadSnapshotFile(dir / "g.psn", 0, header, nullptr, nullptr, back.memory.get()), kSnapBadBlock);
    EXPECT_TRUE(back.memory->Remap());
    back.memory->SetRemap(false);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(ReadPage(*back.memory, p), PageContent(p)) << p;
}

TEST(Snapshot, MapSnapshotHeaderFollowsTheVersion)
{
    // Version 1 in byte 3, the rest zero.
    uint8_t header[kSnapshotHeaderV2] = {'P', 'S', 'N', 1};
    uint8_t* words[16] = {};
    MapSnapshotHeader(header, words);
    EXPECT_EQ(words[0], header + 22);
    EXPECT_EQ(words[3], header + 28);
    // For version 1, words[4-15] keep their earlier values, null here.
    EXPECT_EQ(words[4], nullptr);
    header[3] = 2;
    MapSnapshotHeader(header, words);
    EXPECT_EQ(words[4], header + 58);
    EXPECT_EQ(words[15], header + 80);
}

// ---- The file named: a regular file, never waited on

std::string LaySnapshot(const std::string& folder)
{
    // A model-0 version-1 snapshot written into the given folder; the bare file name is returned.
    Rig rig(0, false);
    rig.Fill();
    SaveSnapshot(folder + "s.psn", 0, rig.Source(false));
    return "s.psn";
}

INSTANTIATE_TEST_SUITE_P(
    Snapshot, ReaderInput,
    ::testing::Values(ReaderCase{.reader = "ReadSnapshotFile",
                                 .prepare = LaySnapshot,
                                 .run = [](const std::string&, const std::string& input) {
                                     Rig back(0, false);
                                     uint8_t header[kSnapshotHeaderV2];
                                     const int status = ReadSnapshotFile(input, 0, header, nullptr, nullptr, back.memory.get());
                                     // Gives 0 only when the read succeeds and page 3 matches what
                                     // Fill wrote; otherwise the status itself is returned.
                                     return status == kSnapOk && ReadPage(*back.memory, 3) == PageContent(3) ? 0 : status;
                                 },
                                 .failureStatus = kSnapReadError},
                      ReaderCase{.reader = "CheckSnapshotFile",
                                 .prepare = LaySnapshot,
                                 .run = [](const std::string&, const std::string& input) {
                                     return CheckSnapshotFile(input, 0);
                                 },
                                 .failureStatus = kSnapReadError}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.reader); });

}  // namespace
