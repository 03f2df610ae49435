/*
 * Builds test pictures for the screen packer and checks screen unpack routines on the 8080.
 * `screenPicture` fills a picture with random bytes and then rewrites each line's shown bytes with
 * one of several patterns. `checkScreenUnpack` loads a routine image into a prepared memory and
 * calls it through CpuRun. It then compares every byte outside the image and the stack with what
 * the routine should have left there.
 */
#include "screen_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "cpu_runner.h"
#include "packer.h"

namespace zv::tapetools {

std::vector<uint8_t> screenPicture(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> picture(kScreenBytes);
    for (auto& b : picture) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> word(7);
    for (auto& b : word) b = static_cast<uint8_t>(rng());
    for (int line = 0; line < kScreenLines; ++line) {
        uint8_t* p = &picture[static_cast<size_t>(line * kScreenLineBytes)];
        // Values 0 to 4 pick a pattern; 5 falls to the default and keeps the line random.
        switch (rng() % 6) {
            case 0: {  // a run that ends the line
                const int from = static_cast<int>(rng() % 40);
                std::fill(p + from, p + kScreenShownBytes, static_cast<uint8_t>(rng()));
                break;
            }
            case 1:
                // The shown bytes come from 64 bytes back; the first line is skipped so that the
                // source stays inside the picture.
                if (line >= 1) std::copy(p - 64, p - 64 + kScreenShownBytes, p);
                break;
            case 2:
                if (line >= 2) std::copy(p - 128, p - 128 + kScreenShownBytes, p);
                break;
            case 3:
                // The 7-byte word starts at a random offset below 8 and repeats every 7 to 11
                // bytes while it still fits in the shown part.
                for (int o = static_cast<int>(rng() % 8); o + 7 <= kScreenShownBytes; o += 7 + static_cast<int>(rng() % 5))
                    std::copy(word.begin(), word.end(), p + o);
                break;
            case 4:
                std::fill(p, p + kScreenShownBytes, static_cast<uint8_t>(rng()));
                // One byte is flipped so the line is nearly, but not exactly, a single run.
                p[rng() % kScreenShownBytes] ^= 0x55;
                break;
            default: break;  // random
        }
    }
    return picture;
}

void checkScreenUnpack(const std::vector<uint8_t>& image, uint16_t address, const std::vector<uint8_t>& picture,
                       int first, int last, const std::string& what) {
    constexpr unsigned kVideoRam = 0xC000;
    constexpr uint16_t kStop = 0xFFFF;
    // The image must end at or below video RAM, so loading it cannot overwrite the bytes being
    // checked.
    ASSERT_LE(address + image.size(), kVideoRam) << what;
    auto cpu = std::make_unique<CpuRun>();
    std::mt19937 rng(address);
    // Video RAM starts as a different random picture seeded by the address, which the routine has
    // to overwrite.
    for (unsigned a = 0; a < 0x10000; ++a) cpu->memory[a] = a < kVideoRam ? 0xE5 : static_cast<uint8_t>(rng());
    // The stack goes low for images at 0x1000 or above and just under video RAM for lower ones.
    cpu->stack = address >= 0x1000 ? 0x0800 : 0xBFF0;
    const auto before = cpu->memory;
    cpu->load(address, image);
    ASSERT_TRUE(cpu->call(Processor::Intel8080, address, kStop, 5'000'000)) << what << ": no return";
    for (unsigned a = 0; a < 0x10000; ++a) {
        const bool inImage = a >= address && a < address + image.size();
        // The four bytes just below `stack` hold the return address and whatever the routine
        // pushes; e.g. stack 0x0800 skips 0x07FC..0x07FF.
        const bool inStack = a < cpu->stack && a + 4 >= cpu->stack;
        if (inImage || inStack) continue;
        uint8_t want = before[a];
        if (a >= kVideoRam) {
            const unsigned v = a - kVideoRam;
            const int line = static_cast<int>(v / kScreenLineBytes);
            // Only the shown bytes of lines first..last take the picture's value; hidden bytes and
            // other lines must keep their starting contents.
            if (line >= first && line <= last && v % kScreenLineBytes < kScreenShownBytes) want = picture[v];
        }
        ASSERT_EQ(cpu->memory[a], want) << what << " at " << std::hex << a;
    }
}

}  // namespace zv::tapetools
