/*
 * Builds an uncompressed 8-bit BMP in memory: a 14-byte file header, a 40-byte info header, the
 * screen palette as blue-green-red-zero quads, then the pixel rows. Rows are stored bottom row
 * first, each padded to a multiple of four bytes. Every multi-byte field is written little-endian
 * by Put16 and Put32.
 */
#include "BmpWriter.h"

#include <algorithm>

#include "ScreenPMD85.h"
#include "ScreenPalette.h"

namespace {
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelsPerMetre = 0x0EC3;

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> EncodeScreenBmp(const ScreenPicture& picture)
{
    const int w = picture.width;
    const int h = picture.height;
    // A picture with no pixels, or fewer pixels than width times height, yields an empty vector.
    if (w <= 0 || h <= 0 || picture.pixels.size() < size_t(w) * h)
        return {};
    // For example, width 290 gives stride 292, while 288 stays 288. The padding bytes keep the
    // zeros the vector was filled with.
    const int stride = (w + 3) & ~3;   // rows are padded to whole 32-bit words
    const uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + kScreenPaletteSize * 4;
    const uint32_t imageSize = uint32_t(stride) * h;
    std::vector<uint8_t> out(dataOffset + imageSize, 0);

    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, dataOffset + imageSize);
    Put32(out, 10, dataOffset);

    Put32(out, 14, kInfoHeaderSize);
    Put32(out, 18, uint32_t(w));
    Put32(out, 22, uint32_t(h));   // positive: bottom-up rows
    Put16(out, 26, 1);             // planes
    Put16(out, 28, 8);             // bits per pixel
    Put32(out, 30, 0);             // no compression
    Put32(out, 34, imageSize);
    Put32(out, 38, kPixelsPerMetre);
    Put32(out, 42, kPixelsPerMetre);
    Put32(out, 46, kScreenPaletteSize);   // colours used
    Put32(out, 50, 0);                    // all of them important

    size_t at = kFileHeaderSize + kInfoHeaderSize;
    // A palette value 0xRRGGBB is written low byte first, giving blue, green, red, then a zero
    // byte.
    for (uint32_t rgb : ScreenPalette) {
        out[at++] = uint8_t(rgb);
        out[at++] = uint8_t(rgb >> 8);
        out[at++] = uint8_t(rgb >> 16);
        out[at++] = 0;
    }
    for (int y = 0; y < h; ++y) {
        // Stored row y holds picture row h-1-y, so the first stored row is the picture's last row.
        const uint8_t* src = picture.pixels.data() + size_t(h - 1 - y) * w;
        std::copy(src, src + w, out.begin() + dataOffset + size_t(y) * stride);
    }
    return out;
}
