#pragma once
// The keyboard-map window's picture (data/keyboard.jpg), built into the program.

#include <cstdint>
#include <span>

std::span<const uint8_t> KeyboardPicture();
