#pragma once
// The 85 colours of the screen picture: colour number c (0 to 16) at darkening level l (0 to 4)
// lies at index c + 17 x l. Level 4 is black for every colour, so adding a multiple of 17 to
// an index darkens it and black stays black.

#include <cstdint>

constexpr int kScreenColors = 17;
constexpr int kScreenLevels = 5;
constexpr int kScreenPaletteSize = kScreenColors * kScreenLevels;

// 0xRRGGBB
extern const uint32_t ScreenPalette[kScreenPaletteSize];
