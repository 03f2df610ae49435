#pragma once
// The snapshot file (".psn"): the model, the processor's registers, the states of the system
// port and the interface chips, optionally the monitor ROM, and the RAM as 16 KB pages, each
// stored plain, as one repeated byte or run-length packed. The same layout serves snapshot
// files (offset 0) and the start snapshots inside action recordings (any offset).
//
// Header (16-bit words little-endian; bytes not written are 0):
//   0 "PSN", 3 version 1 or 2, 4 header length (56 or 124), 6 model index 0-7,
//   7 CpuState (13), 20 stored length of the monitor ROM (bit 15: stored unpacked; 0: none),
//   22 stored lengths of RAM pages 0-3 (0: page not stored),
//   30 system port: control word, port C, port A,
//   33 GPIO PioState (5), 38 IMS-2 PioState (5), 43 timer PitState (9), 52 tape UsartState (4),
//   version 2 only:
//   56 port 6Ch state (FFh: no such device), 57 256 KB paging register (FFh: none),
//   58 stored lengths of RAM pages 4-15 (page 15's word lies at 80-81),
//   82 SAA1099 enable (FFh: no such board), 83 its 32 registers,
//   115 music board PitState (byte 115 FFh: no such board).
// A board the machine lacks leaves its field 0 (the FFh markers above excepted), and a record
// whose first byte is 0 is not applied. After the header come the ROM block and the page blocks in page
// order. Page 2 (8000h-BFFFh) is kept only for the models 2, 3 and 7; pages 4-15 only in
// version 2 from a machine with 256 KB RAM. RAM page p is what the processor sees at
// (p AND 3) x 4000h once the paging register shows page p in window p AND 3.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/output_files.h"

class ChipCpu8080;
class ChipMemory;
class ChipPIO8255;
class ChipPIT8253;
class ChipUSART8251;

constexpr int kSnapshotHeaderV1 = 56;
constexpr int kSnapshotHeaderV2 = 124;
constexpr int kSnapshotPageSize = 16384;
constexpr int kSnapshotMaxRom = 16384;

// Header offsets
enum SnapshotField : int {
    kSnapVersion = 3,
    kSnapHeaderLength = 4,
    kSnapModel = 6,
    kSnapCpu = 7,
    kSnapRomLength = 20,
    kSnapPages0To3 = 22,
    kSnapSystemPort = 30,
    kSnapGpio = 33,
    kSnapIms2 = 38,
    kSnapTimer = 43,
    kSnapTape = 52,
    kSnapScreen = 56,
    kSnapPageReg = 57,
    kSnapPages4To15 = 58,
    kSnapSaaEnable = 82,
    kSnapSaaRegisters = 83,
    kSnapMusica = 115,
};

// Results of the reading functions.
enum SnapshotStatus : int {
    kSnapOk = 0,
    kSnapReadError = 1,     // cannot open, seek or read
    kSnapFormatError = 3,   // not "PSN", a bad header length or a block longer than a page
    kSnapBadVersion = 4,
    kSnapBadModel = 5,
    kSnapBadBlock = 6,      // a block that does not unpack to its size
};

// What a snapshot stores. The boards the machine lacks stay none.
struct SnapshotSource {
    const ChipCpu8080* processor = nullptr;   // required; its memory map is the one stored
    int model = 0;
    bool compress = true;
    bool includeRom = false;
    int monitorRomLength = 0;                 // bytes of the ROM buffer that are the monitor
    const ChipPIO8255* systemPort = nullptr;
    const ChipPIO8255* gpio = nullptr;
    const ChipPIO8255* ims2 = nullptr;
    const ChipPIT8253* timer = nullptr;
    const ChipUSART8251* tape = nullptr;
    const ChipPIT8253* musica = nullptr;
    const uint8_t* saa1099 = nullptr;         // 33 bytes: the enable byte, then the registers
    uint8_t screenState = 0xFF;               // port 6Ch state; FFh without such a device
};

// Writes the snapshot at offset: at 0 it replaces the whole file, elsewhere it keeps what lies
// before it. Returns the bytes written, or 0 when nothing could be written whole or there is no
// processor. The memory map's flags and paging register are as before when it returns.
int SaveSnapshot(const std::string& path, int64_t offset, const SnapshotSource& source);

// SaveSnapshot in two steps, so that the machine need be held only while its bytes are taken:
// the snapshot's bytes (none when there is no processor or a page cannot be read), then those
// bytes written as SaveSnapshot writes them, with its result. A whole file (offset 0) is written
// under the output options (a name the program made itself: derivedName).
std::vector<uint8_t> SnapshotBytes(const SnapshotSource& source);
int WriteSnapshotBytes(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes,
                       const OutputOptions& options = {});

// Reads the snapshot at offset of an open file and puts the file position back afterwards.
// header: 124 bytes, zero beyond the snapshot's own header length. romLength and rom (16 KB)
// take the stored monitor ROM, each when given. memory, when given, takes the RAM pages; pages
// loaded before a failure stay loaded, and its flags and paging register are as before.
int ReadSnapshot(std::FILE* file, int64_t offset, uint8_t* header, int* romLength, uint8_t* rom,
                 ChipMemory* memory);
// The same on a named file, which must be a regular one: anything else gives the read error at
// once, without waiting for a pipe's writer.
int ReadSnapshotFile(const std::string& path, int64_t offset, uint8_t* header, int* romLength, uint8_t* rom,
                     ChipMemory* memory);

// Validates a whole snapshot, header, ROM and every stored page, without a machine, so that a
// load can refuse a bad file before it rebuilds anything. The file position is kept.
int CheckSnapshot(std::FILE* file, int64_t offset);
int CheckSnapshotFile(const std::string& path, int64_t offset);

// Points words[0-3] at the page-length words of pages 0-3 and, for a header of version 2 or
// more, words[4-15] at those of pages 4-15; otherwise words[4-15] are left alone.
void MapSnapshotHeader(uint8_t* header, uint8_t* words[16]);
