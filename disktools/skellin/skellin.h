#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zv::skellin {

// Exit status of a conversion.
enum class ConvertResult : int {
    Done = 0,
    StartupFailed = 1,
    SourceOpen = 2,
    TargetCreate = 3,
    SourceRead = 4,
    DiskInfoCorrupted = 5,
    TrackInfoCorrupted = 6,
    TargetWrite = 7,
    Usage = 10,
};

// The 8-byte sector information of an Extended DSK Track-Info block.
struct SectorInfo {
    uint8_t c;
    uint8_t h;
    uint8_t r;     // sector ID
    uint8_t n;     // size code: 128 << (n & 3) bytes
    uint8_t st1;
    uint8_t st2;
    uint8_t dataLength[2];
};
static_assert(sizeof(SectorInfo) == 8);

// Converts the Extended DSK image args[0] into the raw image args[1]: the track blocks in file
// order, each track's sectors by ID 1, 2, 3 ... with their data only. An unformatted track comes
// out as E5h bytes, as many as the formatted track before it holds (the first formatted one when
// none stands before it; nothing when the image has no formatted track), and a line on err names
// it. Prints the banner and the result on console (on err when the raw image goes to standard
// output), and returns the exit status.
int ConvertDsk(const std::vector<std::string>& args, std::ostream& console, std::ostream& err);

}  // namespace zv::skellin
