#pragma once
// Reads a packed stream the way the unpack routines do, checking every item against the
// stream's rules: the tests and the fuzz targets prove with it what the packers write.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::tapetools {

// The `length` bytes a stream of pack() unpacks to in the mode (1..4). None, with *fault
// saying why, when an item reaches outside the stream, the output or the dictionary, or the
// output does not come out exactly full.
std::optional<std::vector<uint8_t>> readPackedStream(const std::vector<uint8_t>& stream, int mode, size_t length,
                                                     std::string* fault = nullptr);

// Unpacks a stream of packScreen() (without its length field) into a 16384-byte picture:
// modes 1 and 2 from the first byte of firstLine upwards, modes 3 and 4 from the last shown
// byte of lastLine downwards, skipping the hidden bytes of a line after every item that ends
// its shown part. Only the shown bytes of the lines are written. False, with *fault saying
// why, on a fault readPackedStream finds, a long run, an item that leaves the shown part of
// its line, or a stream that does not end exactly after the range's last shown byte.
bool readScreenStream(const std::vector<uint8_t>& stream, int mode, int firstLine, int lastLine,
                      std::vector<uint8_t>& picture, std::string* fault = nullptr);

}  // namespace zv::tapetools
