// Any bytes as a snapshot file: the check, then the read into a machine with 256 KB RAM and into
// one of 64 KB. A snapshot that passes the check reads whole, and the file position is kept.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ChipMemory.h"
#include "Snapshot.h"
#include "common/fuzz/fuzz_support.h"

namespace {

int ReadInto(std::FILE* file, ChipMemory& memory)
{
    uint8_t header[kSnapshotHeaderV2];
    int romLength = -1;
    std::vector<uint8_t> rom(kSnapshotMaxRom);
    const long before = std::ftell(file);
    const int status = ReadSnapshot(file, 0, header, &romLength, rom.data(), &memory);
    ZV_FUZZ_CHECK(std::ftell(file) == before);
    if (status == kSnapOk) {
        ZV_FUZZ_CHECK(romLength >= 0 && romLength <= kSnapshotMaxRom);
        uint8_t* words[16] = {};
        MapSnapshotHeader(header, words);
        for (int p = 0; p < 4; ++p)
            ZV_FUZZ_CHECK(words[p] >= header && words[p] + 2 <= header + sizeof header);
    }
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;   // fmemopen takes no empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    const int checked = CheckSnapshot(file, 0);
    ZV_FUZZ_CHECK(std::ftell(file) == 0);

    ChipMemory2AEx large(4);
    const int readLarge = ReadInto(file, large);
    ZV_FUZZ_CHECK((checked == kSnapOk) == (readLarge == kSnapOk));

    ChipMemory12 small(4);
    const int readSmall = ReadInto(file, small);
    if (checked == kSnapOk)
        ZV_FUZZ_CHECK(readSmall == kSnapOk);
    std::fclose(file);
    return 0;
}
