#pragma once
// The screen picture as a BMP file: 8 bits per pixel with the 85-colour ScreenPalette, rows
// stored bottom-up so viewers show it upright, 0EC3h pixels per metre (96 dots per inch).

#include <cstdint>
#include <vector>

struct ScreenPicture;

std::vector<uint8_t> EncodeScreenBmp(const ScreenPicture& picture);
