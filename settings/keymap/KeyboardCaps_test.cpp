/*
 * Checks the key caps against the system port's own scan and the legend table against a monitor
 * ROM. For each cap, PressedLegends builds a fresh SystemPIO with the same options, holds only
 * that host key, scans, and names every set column bit and modifier through PmdKeyLegends. A cap
 * must then name exactly the one key pressed, or, when its legend is empty, nothing at all. Other
 * tests check the Y/Z swap, which shifted characters are shown, and the printable legends, by
 * reading the real monitor image when it is found and skipping otherwise.
 */
#include "KeyboardCaps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PmdKeyLegends.h"
#include "SystemPIO.h"
#include "common/test_support.h"

namespace {

// Runs for each option set, because the Y/Z swap and the Backspace choice change what the caps
// show.
class KeyCapsFollowTheScan : public ::testing::TestWithParam<KeyMapOptions> {};

// What the system port presses for one host key, named by the legends' table.
std::vector<std::string> PressedLegends(const KeyMapOptions& options, int hostKey)
{
    SystemPIO pio(SystemPIO::kModelPmd852A, nullptr);
    pio.SetChangeZy(options.changeZy);
    pio.SetBsDel(options.bsDel);
    HostKeyState keys;
    keys.Set(hostKey, true);
    // Only this one host key is down, so any bit that is set comes from it.
    pio.ScanKeyboard(keys);
    std::vector<std::string> pressed;
    // All 16 columns and 8 bits are read, wider than the legend table, so that a bit set outside
    // the table fails the test instead of being skipped over.
    for (int column = 0; column < 16; ++column)
        for (int bit = 0; bit < 8; ++bit)
            if (pio.KeyColumn(column) & (1 << bit)) {
                EXPECT_LT(column, kPmdKeyColumns);
                EXPECT_LT(bit, kPmdKeyBits);
                if (column < kPmdKeyColumns && bit < kPmdKeyBits)
                    pressed.push_back(PmdKeyLegends[column][bit].legend);
            }
    // Shift and STOP come back as modifiers, not as matrix bits, so they are named by the same
    // fixed legends that KeyboardCaps gives them.
    if (pio.Modifiers() & SystemPIO::kModShift)
        pressed.push_back(kPmdShiftLegend);
    if (pio.Modifiers() & SystemPIO::kModStop)
        pressed.push_back(kPmdStopLegend);
    return pressed;
}

TEST_P(KeyCapsFollowTheScan, EveryKeyShowsTheLegendOfTheKeyItPresses)
{
    const std::vector<KeyCap> caps = KeyboardCaps(GetParam());
    ASSERT_FALSE(caps.empty());
    for (const KeyCap& cap : caps) {
        // A cap with host key 0 is never scanned and counts as pressing nothing.
        const std::vector<std::string> pressed = cap.hostKey ? PressedLegends(GetParam(), cap.hostKey)
                                                             : std::vector<std::string>{};
        if (cap.legend.empty())
            EXPECT_TRUE(pressed.empty()) << cap.pcName;
        else
            EXPECT_EQ(pressed, std::vector<std::string>{cap.legend}) << cap.pcName;
    }
}

// All four combinations of the two options.
INSTANTIATE_TEST_SUITE_P(Options, KeyCapsFollowTheScan,
                         ::testing::Values(KeyMapOptions{false, false}, KeyMapOptions{true, false},
                                           KeyMapOptions{false, true}, KeyMapOptions{true, true}));

// Returns the first cap with that host key, so for keys that appear twice, such as Shift or Ctrl,
// the leftmost one is checked. When no cap matches, it records a failure and returns an empty cap,
// so the caller can still read its fields.
const KeyCap& Cap(const std::vector<KeyCap>& caps, int hostKey)
{
    for (const KeyCap& cap : caps)
        if (cap.hostKey == hostKey)
            return cap;
    static const KeyCap none{};
    ADD_FAILURE() << "no key " << hostKey;
    return none;
}

TEST(KeyCaps, ThePcsYKeyPressesThePmdsZUnlessTheyAreSwapped)
{
    const std::vector<KeyCap> plain = KeyboardCaps({});
    EXPECT_EQ(Cap(plain, 'Y').legend, "Z");
    EXPECT_EQ(Cap(plain, 'Z').legend, "Y");
    const std::vector<KeyCap> swapped = KeyboardCaps({.changeZy = true});
    EXPECT_EQ(Cap(swapped, 'Y').legend, "Y");
    EXPECT_EQ(Cap(swapped, 'Z').legend, "Z");
    // Characters besides a letter's lower case stand above the key.
    EXPECT_EQ(Cap(plain, '1').shifted, "!");
    // Q's shifted character is only its lower case, so the cap shows none.
    EXPECT_EQ(Cap(plain, 'Q').shifted, "");
}

// The monitor's key table: the rows of bits 2, 3 and 4 at 02D1h, bit 1 at 0301h, and the
// shifted rows of bits 1 to 4 from 0311h, 16 bytes apart, a byte per column.
TEST(PmdKeyLegends, PrintableKeysAreTheRealMonitorsCharacters)
{
    const std::string path = RealMonitorRom(ZV_SOURCE_DIR);
    // Without the ROM file, the check is skipped rather than failed.
    if (path.empty())
        GTEST_SKIP() << "the real PMD 85-2A monitor, monit2A.bin, is not here";
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> rom{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(rom.size(), 4096u);
    // Bit 0 has no plain row here, so its entry is unused and the loop starts at bit 1. Bits 2, 3
    // and 4 sit 16 bytes apart from 0x2D1 on.
    const int rowAt[kPmdKeyBits] = {0, 0x301, 0x2D1, 0x2E1, 0x2F1};
    int checked = 0;
    for (int bit = 1; bit < kPmdKeyBits; ++bit) {
        for (int column = 0; column < kPmdKeyColumns; ++column) {
            const PmdKeyLegend& key = PmdKeyLegends[column][bit];
            const char plain = rom[size_t(rowAt[bit] + column)];
            // For example, bit 3, column 5 reads offset 0x311 + 32 + 5.
            const char shifted = rom[size_t(0x311 + 16 * (bit - 1) + column)];
            // Only printable characters are compared with their shifted forms. A carriage return
            // must appear as the "EOL" legend, and other bytes are not checked.
            if (plain >= 0x20 && plain <= 0x7E) {
                EXPECT_EQ(key.legend, std::string(1, plain)) << column << " " << bit;
                EXPECT_EQ(key.shifted, std::string(1, shifted)) << column << " " << bit;
                ++checked;
            } else if (plain == 0x0D) {
                EXPECT_STREQ(key.legend, "EOL") << column << " " << bit;
            }
        }
    }
    // 12 columns times 4 bits gives 48 positions, minus the one with no key, so 47 printable
    // legends are checked.
    EXPECT_EQ(checked, 12 * 4 - 1);   // column 11 bit 4 has no key
}

}  // namespace
