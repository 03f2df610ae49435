#pragma once
// Action recordings made for the benchmarks, each once in a temporary folder that goes when the
// program ends.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace prc_bench {

enum Kind : int {
    kEmptyBlocks = 0,    // a start snapshot, then empty 5-byte blocks to the size
    kChainedChunks = 1,  // a start snapshot, then 32-byte event blocks counting FFFFFFFFh chunks,
                         // each chunk running on into the next block
    kBookmarks = 2,      // the size in bookmarks, each a start snapshot after a small event block
    kDamaged = 3,        // a start snapshot, 9 zero bytes (a head that is no block's), then 16-byte
                         // named start snapshots to the size, each naming a snapshot that is not there
};

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void Block(std::vector<uint8_t>& b, uint8_t type, const std::vector<uint8_t>& body)
{
    b.push_back(type);
    Put32(b, uint32_t(body.size() + 5));
    b.insert(b.end(), body.begin(), body.end());
}

// The smallest whole snapshot with a screen: a version-1 header of a PMD 85-1 whose only stored
// page is the video page, every byte of it fill.
inline std::vector<uint8_t> ScreenSnapshot(uint8_t fill)
{
    std::vector<uint8_t> s(56, 0);
    s[0] = 'P';
    s[1] = 'S';
    s[2] = 'N';
    s[3] = 1;
    s[4] = 56;
    s[28] = 1;   // page 3 (C000h-FFFFh) stored in one byte
    s.push_back(fill);
    return s;
}

inline std::string File(Kind kind, int64_t size)
{
    const std::string path = bench::TempPath("recording-" + std::to_string(kind) + "-" + std::to_string(size) + ".prc");
    if (std::filesystem::exists(path))
        return path;
    std::vector<uint8_t> b{'P', 'R', 'C', 2};
    Block(b, 0x10, ScreenSnapshot(0x3F));
    if (kind == kEmptyBlocks) {
        while (int64_t(b.size()) + 5 <= size)
            Block(b, 0x40, {});
    } else if (kind == kChainedChunks) {
        // One chunk head whose packed bytes run over the next block's head to its chunk head.
        std::vector<uint8_t> body;
        Put32(body, 0xFFFFFFFF);
        for (uint32_t v : {1u, 100u, 7u, 16u})
            Put32(body, v);
        body.resize(27, 0);
        while (int64_t(b.size()) + 32 <= size)
            Block(b, 0x81, body);
    } else if (kind == kDamaged) {
        b.resize(b.size() + 9, 0);
        const std::string name = "gone-1.psn";
        const std::vector<uint8_t> body(name.c_str(), name.c_str() + name.size() + 1);
        while (int64_t(b.size()) + 16 <= size)
            Block(b, 0x11, body);
    } else {
        std::vector<uint8_t> events;
        Put32(events, 0);
        for (int64_t n = 1; n < size; ++n) {
            Block(b, 0x81, events);
            Block(b, 0x10, ScreenSnapshot(n % 2 ? 0x00 : 0x3F));
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

// A start snapshot, then one event block that runs to the file's end at size bytes and counts
// FFFFFFFFh chunks, its body zero bytes: each 16 of them (6 in version 1) an empty chunk. The zeros
// are a hole in the file (sparse), or written.
inline std::string ZeroChunksFile(int version, int64_t size, bool sparse)
{
    const std::string path = bench::TempPath("zero-chunks-" + std::to_string(version) + "-" + std::to_string(size) +
                                             (sparse ? "-sparse" : "-written") + ".prc");
    if (std::filesystem::exists(path))
        return path;
    std::vector<uint8_t> b{'P', 'R', 'C', uint8_t(version)};
    Block(b, 0x10, ScreenSnapshot(0x3F));
    b.push_back(0x81);
    Put32(b, uint32_t(size - int64_t(b.size()) + 1));
    Put32(b, 0xFFFFFFFF);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!sparse) {
        const std::vector<char> zeros(1 << 20, 0);
        for (int64_t left = size - int64_t(b.size()); left > 0; left -= int64_t(zeros.size()))
            out.write(zeros.data(), std::streamsize(std::min<int64_t>(left, int64_t(zeros.size()))));
    }
    out.close();
    std::filesystem::resize_file(path, uint64_t(size));
    return path;
}

}  // namespace prc_bench
