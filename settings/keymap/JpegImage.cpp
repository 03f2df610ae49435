#include "JpegImage.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg ends the process on an error unless its error handler jumps back out.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf resume;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->resume, 1);
}

void OnMessage(j_common_ptr) {}

// Larger pictures are refused before their rows are allocated.
constexpr long kMaxPixels = 16L * 1024 * 1024;

// Kept apart from DecodeJpeg so that no object with a destructor lives across the jump.
bool Decode(jpeg_decompress_struct& info, ErrorManager& errors, std::span<const uint8_t> bytes, JpegImage& image)
{
    if (setjmp(errors.resume))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0 ||
        long(info.output_width) * long(info.output_height) > kMaxPixels)
        return false;
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rgb.data() + size_t(info.output_scanline) * size_t(image.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // libjpeg reports a picture cut short as a warning and fills the rest with grey.
    return errors.base.num_warnings == 0;
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> bytes, JpegImage& image)
{
    image = JpegImage{};
    if (bytes.empty())
        return false;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = OnMessage;
    const bool ok = Decode(info, errors, bytes, image);
    jpeg_destroy_decompress(&info);
    if (!ok)
        image = JpegImage{};
    return ok;
}
