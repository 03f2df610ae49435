/*
 * Checks that each mode bit gets its routine length and start address, and that constructBin
 * appends a routine whose first two instructions load its own data address and the screen address,
 * followed by the packed bytes unchanged. For every mode it then builds images from packScreen's
 * output of generated pictures over several line ranges, places each at varying addresses, and
 * hands the image, its address, the picture and the line range to checkScreenUnpack.
 */
#include "screen_routines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packer.h"
#include "screen_support.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kVideoRam = 0xC000;

// Little-endian, the order of the 8080 word operands read at routine offsets 1 and 4.
uint16_t wordAt(const Bytes& b, size_t offset) { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); }

TEST(ScreenRoutines, LengthsAndScreenAddressesFollowTheMode) {
    EXPECT_EQ(screenRoutineLength(1), 116);
    EXPECT_EQ(screenRoutineLength(2), 116);
    EXPECT_EQ(screenRoutineLength(4), 110);
    EXPECT_EQ(screenRoutineLength(8), 110);
    EXPECT_EQ(screenRoutineLength(3), 0);
    EXPECT_EQ(screenAddress(1, 3, 7), 0xC000 + 3 * 64);
    EXPECT_EQ(screenAddress(2, 0, 255), 0xC000);
    EXPECT_EQ(screenAddress(4, 3, 7), 0xC000 + 7 * 64 + 47);
    EXPECT_EQ(screenAddress(8, 0, 255), 0xFFEF);
}

TEST(ScreenRoutines, PointAtTheirDataAndTheScreen) {
    const Bytes packed = {3, 0, 0xC3, 0xAA, 0x81};
    for (int bit : {1, 2, 4, 8}) {
        Bytes out = {0x55};  // appends after what is there
        constructBin(out, packed.data(), packed.size(), bit, 0x9000, 0xC140);
        const size_t length = static_cast<size_t>(screenRoutineLength(bit));
        ASSERT_EQ(out.size(), 1 + length + packed.size());
        const Bytes routine(out.begin() + 1, out.end() - static_cast<long>(packed.size()));
        EXPECT_EQ(routine[0], 0x21);                          // LXI H: the length field
        // The data follow the routine, so at 9000h a 116-byte routine points at 9074h.
        EXPECT_EQ(wordAt(routine, 1), 0x9000 + length);
        EXPECT_EQ(routine[3], 0x11);                          // LXI D: the screen
        EXPECT_EQ(wordAt(routine, 4), 0xC140);
        EXPECT_EQ(Bytes(out.end() - static_cast<long>(packed.size()), out.end()), packed);
    }
}

struct RangeCase {
    int first, last;
};

class ScreenRoutineRun : public ::testing::TestWithParam<int> {};

// Every mode, five line ranges, three pictures, each at one of four addresses in turn: low
// memory, an odd address, 9000h and right below video RAM.
TEST_P(ScreenRoutineRun, UnpacksStraightIntoVideoRam) {
    const int mode = GetParam();
    const int bit = 1 << (mode - 1);
    const RangeCase ranges[] = {{0, 0}, {10, 10}, {255, 255}, {37, 200}, {0, 255}};
    // Starting the turn at the mode makes each mode take the four addresses in a different order.
    int turn = mode;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Bytes picture = screenPicture(seed);
        for (const RangeCase& r : ranges) {
            Bytes target(kScreenBytes);
            const int n = packScreen(target.data(), picture.data(), r.first, r.last, bit);
            ASSERT_GT(n, 2);
            const uint16_t screen = screenAddress(bit, r.first, r.last);
            Bytes image;
            // This build at 0 only measures the image, so that the last address can end it right
            // below C000h.
            constructBin(image, target.data(), static_cast<size_t>(n), bit, 0, screen);
            const uint16_t addresses[] = {0x0000, 0x2A5B, 0x9000, static_cast<uint16_t>(kVideoRam - image.size())};
            const uint16_t address = addresses[turn++ % 4];
            // constructBin appends, so the measuring build is dropped first.
            image.clear();
            constructBin(image, target.data(), static_cast<size_t>(n), bit, address, screen);
            checkScreenUnpack(image, address, picture, r.first, r.last,
                                 "mode " + std::to_string(mode) + " picture " + std::to_string(seed) + " lines " +
                                     std::to_string(r.first) + "-" + std::to_string(r.last) + " at " +
                                     std::to_string(address));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenRoutineRun, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

}  // namespace
}  // namespace zv::tapetools
