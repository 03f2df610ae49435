#pragma once
// Test helpers for the screen packer and its routines.
#include <cstdint>
#include <string>
#include <vector>

namespace zv::tapetools {

// A 16384-byte picture whose lines pack in many ways: runs that end the line, lines repeated
// 64 and 128 bytes apart, a word repeated within and across lines, nearly equal lines and
// random lines; the hidden bytes are noise.
std::vector<uint8_t> screenPicture(unsigned seed);

// Loads `image` (a screen routine followed by its packed data) at `address` into a memory whose
// video RAM holds another picture, calls it on the project's 8080 and checks that it returns
// having changed exactly the shown bytes of lines first..last to the picture's, and nothing else
// outside the image and the stack. `what` names the case in failures.
void checkScreenUnpack(const std::vector<uint8_t>& image, uint16_t address, const std::vector<uint8_t>& picture,
                       int first, int last, const std::string& what);

}  // namespace zv::tapetools
