#pragma once
// Test helper: reads a packed stream the way the unpack routines do (packed_stream.h), a
// fault failing the test.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::tapetools {

// Unpacks a stream of Brusk's packer into `length` bytes (modes 1..4); every item is checked
// against the stream's rules and the output must come out exactly full.
std::vector<uint8_t> unpackStream(const std::vector<uint8_t>& stream, int mode, size_t length);

// Unpacks a screen stream into a 16384-byte picture: modes 1 and 2 from the first byte of
// firstLine upwards, modes 3 and 4 from the last shown byte of lastLine downwards, skipping the
// 16 hidden bytes of a line after every item that ends its shown part; it must end exactly
// after the range's last shown byte.
void unpackScreenStream(const std::vector<uint8_t>& stream, int mode, int firstLine, int lastLine,
                        std::vector<uint8_t>& picture);

}  // namespace zv::tapetools
