#pragma once
// JPEG pictures decoded with libjpeg into 8-bit RGB rows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct JpegImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // width * 3 bytes per row, top row first
};

// False, leaving image empty, when the bytes are no JPEG picture libjpeg can read whole.
bool DecodeJpeg(std::span<const uint8_t> bytes, JpegImage& image);
