#include "JpegImage.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "KeyboardPicture.h"

namespace {

const uint8_t* Pixel(const JpegImage& image, int x, int y)
{
    return image.rgb.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 3;
}

TEST(JpegImage, DecodesTheKeyboardPictureIntoRgbRows)
{
    JpegImage image;
    ASSERT_TRUE(DecodeJpeg(KeyboardPicture(), image));
    EXPECT_EQ(image.width, 820);
    EXPECT_EQ(image.height, 262);
    ASSERT_EQ(image.rgb.size(), size_t(820 * 262 * 3));
    // the grey background in the corner and a key cap's light face
    const uint8_t* corner = Pixel(image, 3, 3);
    EXPECT_NEAR(corner[0], 226, 6);
    EXPECT_NEAR(corner[2], 222, 6);
    const uint8_t* cap = Pixel(image, 75, 155);   // the middle of the Caps Lock key's light face
    EXPECT_GT(cap[0], 240);
}

std::vector<uint8_t> Truncated()
{
    const auto whole = KeyboardPicture();
    return std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2);
}

std::vector<uint8_t> Garbage()
{
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    bytes[0] = 0xFF;   // a JPEG's start marker, then nothing that follows the format
    bytes[1] = 0xD8;
    return bytes;
}

class DamagedJpeg : public ::testing::TestWithParam<std::vector<uint8_t>> {};
TEST_P(DamagedJpeg, IsRefusedWithoutAPicture)
{
    JpegImage image;
    image.width = 5;
    EXPECT_FALSE(DecodeJpeg(GetParam(), image));
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgb.empty());
}
INSTANTIATE_TEST_SUITE_P(Table, DamagedJpeg, ::testing::Values(
    std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0xD8}, Truncated(), Garbage()));

}  // namespace
