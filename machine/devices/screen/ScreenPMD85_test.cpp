/*
 * Tests the screen through its public calls: the port 6Ch device, golden pixel tables for each
 * colour profile, blink phase, inverse and video mode, the half-pass shading at each size, Paint's
 * change detection and the rows it reports, the colour tables, the picture geometry, full-screen
 * placement and BMP output. Vram and Render build a video RAM and take a fresh picture from
 * RenderPicture, and TakeRows compares that fresh picture with the one Paint kept. Each test
 * builds its own ScreenPMD85, so no state carries from one test to the next.
 */
#include "ScreenPMD85.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "ScreenPalette.h"
#include "common/test_support.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Video RAM with byte 0 of line 0 and of its partner line 1 set.
std::vector<uint8_t> Vram(uint8_t line0, uint8_t line1 = 0)
{
    std::vector<uint8_t> vram(16384, 0);
    vram[0] = line0;
    vram[ScreenPMD85::kVramStride] = line1;
    return vram;
}

// Uses EXPECT rather than ASSERT, so a failed render still returns the (possibly empty) pixels and
// the caller's checks report the mismatch.
Pixels Render(const ScreenPMD85& screen, const std::vector<uint8_t>& vram)
{
    ScreenPicture picture;
    EXPECT_TRUE(screen.RenderPicture(vram.data(), picture));
    EXPECT_EQ(picture.width, screen.PictureWidth());
    EXPECT_EQ(picture.height, screen.PictureHeight());
    return picture.pixels;
}

// ---- Port 6Ch ----

TEST(ScreenPort, BitSixChoosesBetweenFlagAndLowBits)
{
    ScreenPMD85 screen(0);
    // Display mode 0 is 100 %; a new screen starts with the low bits at 7 and the flag off.
    EXPECT_EQ(screen.ReadPort(0x6C, 0), 0x07);
    // 0xC0 has bit 6 set, so bit 7 becomes the flag and the low bits stay 7, giving 0x80 | 0x07.
    screen.WritePort(0x6C, 0xC0, 0);   // flag on, low bits kept
    EXPECT_EQ(screen.ReadPort(0x6C, 0), 0x87);
    EXPECT_TRUE(screen.VideoInterruptEnabled());
    // Bit 6 is clear, so only the low three bits are taken (2); bit 7 of the value does not touch
    // the flag, which stays on.
    screen.WritePort(0x6C, 0x82, 0);   // low bits only, flag kept
    EXPECT_EQ(screen.ReadPort(0x6C, 0), 0x82);
    // Bit 6 set with bit 7 clear turns the flag off; GetState then gives the same byte a read
    // would, 0x02.
    screen.WritePort(0x6C, 0x40, 0);
    EXPECT_EQ(screen.GetState(), 0x02);
    // Writes to any other port are ignored, and reading one gives FFh.
    screen.WritePort(0x6D, 0xC5, 0);
    EXPECT_EQ(screen.GetState(), 0x02);
    EXPECT_EQ(screen.ReadPort(0x6D, 0), 0xFF);

    // SetState restores both the flag and the low bits; Reset goes back to the start state of 07h.
    screen.SetState(0x85);
    EXPECT_EQ(screen.GetState(), 0x85);
    screen.Reset();
    EXPECT_EQ(screen.GetState(), 0x07);
    EXPECT_EQ(screen.GetType(), kDeviceScreen);
}

TEST(ScreenPaletteData, LevelsDarkenTowardBlack)
{
    // The palette is indexed as colour + 17 × level, with colours 0-16 and levels 0-4; level 4 is
    // black for every colour.
    EXPECT_EQ(ScreenPalette[14 + 17], 0x50B9B9u);
    EXPECT_EQ(ScreenPalette[16 + 3 * 17], 0x5F5F5Fu);
    EXPECT_EQ(ScreenPalette[9], 0xFF5050u);
    for (int c = 0; c < kScreenColors; ++c) {
        EXPECT_EQ(ScreenPalette[c + 4 * 17], 0u) << c;
        // 17 × (c % 5) walks colour 0 through levels 0 to 4.
        EXPECT_EQ(ScreenPalette[17 * (c % 5)], 0u) << c;   // colour 0 is black at every level
    }
}

// ---- Colour choice at 100 % ----

struct ColourCase {
    const char* name;
    int profile;
    bool blinkVisible;
    bool inverse;
    bool grayscaleBlink;
    int videoMode;
    uint8_t byte;
    uint8_t partner;
    Pixels want;   // the first pixels of line 0
};

class ColourChoice : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourChoice, RendersGoldenPixels)
{
    const ColourCase& c = GetParam();
    ScreenPMD85 screen(0);
    screen.SetGrayscaleBlink(c.grayscaleBlink);
    screen.SetColorProfile(c.profile);
    screen.SetBlinkPhase(c.blinkVisible);
    screen.SetInverse(c.inverse);
    screen.SetVideoMode(c.videoMode);
    Pixels all = Render(screen, Vram(c.byte, c.partner));
    Pixels first(all.begin(), all.begin() + c.want.size());
    EXPECT_EQ(first, c.want) << c.name;
    // The blank bytes after the first are clear, or lit in attribute 0's colour when inverse.
    uint8_t rest = c.inverse ? screen.ColorTableEntry(4) : 0;
    EXPECT_TRUE(std::all_of(all.begin() + c.want.size(), all.begin() + screen.PictureWidth(),
                            [rest](uint8_t p) { return p == rest; }))
        << c.name;
}

// Bits 6-7 are the attribute and bits 0-5 the pixels, bit 0 leftmost: 0x45 is attribute 1 with
// pixels 0 and 2, drawn in table entry 1 (8 in standard); 0x85 is attribute 2, which blinks in
// standard and is drawn in 15 only in the visible phase. Inverse of 0x85 flips the six pixels to
// clear, set, clear, set, set, set. The multicolor rows show the partner line's attribute changing
// the colour: 0x41 gives 11 over a blank partner and 13 over 0x80. In video mode 1, 0x81 lights
// pixels 0 and 7 of eight.
INSTANTIATE_TEST_SUITE_P(Table, ColourChoice, ::testing::Values(
    ColourCase{"standard attribute 1", 1, true, false, false, 0, 0x45, 0, {8, 0, 8, 0, 0, 0}},
    ColourCase{"standard blinking visible", 1, true, false, false, 0, 0x85, 0, {15, 0, 15, 0, 0, 0}},
    ColourCase{"standard blinking hidden", 1, false, false, false, 0, 0x85, 0, {0, 0, 0, 0, 0, 0}},
    ColourCase{"inverse of a hidden byte stays black", 1, false, true, false, 0, 0x85, 0, {0, 0, 0, 0, 0, 0}},
    ColourCase{"inverse inverts the pixels", 1, true, true, false, 0, 0x85, 0, {0, 15, 0, 15, 15, 15}},
    ColourCase{"mono never blinks", 0, false, false, false, 0, 0x85, 0, {15, 0, 15, 0, 0, 0}},
    ColourCase{"color attribute 3", 2, false, false, false, 0, 0xC1, 0, {15, 0, 0, 0, 0, 0}},
    ColourCase{"color attribute 0", 2, false, false, false, 0, 0x20, 0, {0, 0, 0, 0, 0, 2}},
    ColourCase{"multicolor with a blank partner", 3, true, false, false, 0, 0x41, 0x00, {11, 0, 0, 0, 0, 0}},
    ColourCase{"multicolor both attributes", 3, true, false, false, 0, 0x41, 0x80, {13, 0, 0, 0, 0, 0}},
    ColourCase{"multicolor partner attribute", 3, true, false, false, 0, 0x01, 0x80, {14, 0, 0, 0, 0, 0}},
    ColourCase{"multicolor never blinks", 3, false, false, false, 0, 0x81, 0x00, {14, 0, 0, 0, 0, 0}},
    ColourCase{"grayscale blinks attribute 3", 4, false, false, true, 0, 0xC1, 0, {0, 0, 0, 0, 0, 0}},
    ColourCase{"grayscale keeps attribute 2", 4, false, false, true, 0, 0x81, 0, {8, 0, 0, 0, 0, 0}},
    ColourCase{"grayscale without blink", 5, false, false, false, 0, 0xC1, 0, {15, 0, 0, 0, 0, 0}},
    ColourCase{"video mode 1 eight pixels", 1, false, false, false, 1, 0x81, 0, {15, 0, 0, 0, 0, 0, 0, 15}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Scaling and half-pass ----

struct ScaleCase {
    // Display mode 0-2 gives a scale of 1-3, so each video RAM line becomes that many picture
    // lines.
    int displayMode;
    int level;   // 0: "lcd"
    // Each inner vector holds scale copies of pixel 0 (set) and then scale copies of pixel 1
    // (clear).
    std::vector<Pixels> rows;   // the first two pixels (set, clear) on each line of the group
};

class Scaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scaling, ExtraLinesDarkenByLevel)
{
    const ScaleCase& c = GetParam();
    ScreenPMD85 screen(c.displayMode);
    if (c.level == 0)
        screen.DisableHalfPass(true);
    else
        screen.SetHalfPass(c.level);
    // 0x41 is attribute 1, which the default standard profile draws in colour 8.
    Pixels all = Render(screen, Vram(0x41));   // colour 8, pixel 0 set and pixel 1 clear
    int k = c.displayMode + 1;
    ASSERT_EQ(int(c.rows.size()), k);
    for (int line = 0; line < k; ++line) {
        auto start = all.begin() + size_t(line) * screen.PictureWidth();
        EXPECT_EQ(Pixels(start, start + 2 * k), c.rows[line]) << "line " << line;
    }
}

// An extra line at step s has index colour + 17 × s, so the clear pixels go to darker indexes of
// black too: at 200 % level 3 the second line is 8 + 34 = 42 and 0 + 34 = 34, and level 5 reaches
// step 4, 8 + 68 = 76. At 300 % level 2 uses steps 1 and 2 (25, 42), level 4 steps 3 and 4, and
// level 5 step 4 on both extra lines. At 100 % there is no extra line, so the level has no effect.
// In the lcd rows 25 is 8 + 17, 59 is 8 + 51 and 76 is 8 + 68.
INSTANTIATE_TEST_SUITE_P(Table, Scaling, ::testing::Values(
    ScaleCase{0, 1, {{8, 0}}},
    ScaleCase{0, 0, {{8, 0}}},
    ScaleCase{1, 1, {{8, 8, 0, 0}, {8, 8, 0, 0}}},
    ScaleCase{1, 3, {{8, 8, 0, 0}, {42, 42, 34, 34}}},
    ScaleCase{1, 5, {{8, 8, 0, 0}, {76, 76, 68, 68}}},
    ScaleCase{1, 0, {{8, 25, 0, 17}, {76, 59, 68, 51}}},
    ScaleCase{2, 1, {{8, 8, 8, 0, 0, 0}, {8, 8, 8, 0, 0, 0}, {8, 8, 8, 0, 0, 0}}},
    ScaleCase{2, 2, {{8, 8, 8, 0, 0, 0}, {25, 25, 25, 17, 17, 17}, {42, 42, 42, 34, 34, 34}}},
    ScaleCase{2, 4, {{8, 8, 8, 0, 0, 0}, {59, 59, 59, 51, 51, 51}, {76, 76, 76, 68, 68, 68}}},
    ScaleCase{2, 5, {{8, 8, 8, 0, 0, 0}, {76, 76, 76, 68, 68, 68}, {76, 76, 76, 68, 68, 68}}},
    ScaleCase{2, 0, {{8, 8, 25, 0, 0, 17}, {8, 8, 25, 0, 0, 17}, {76, 76, 59, 68, 68, 51}}}));

TEST(ScreenRender, EveryIndexStaysInThePalette)
{
    // A fixed seed keeps the random video RAM the same on every run.
    std::mt19937 random(85);
    std::vector<uint8_t> vram(16384);
    for (auto& b : vram)
        b = uint8_t(random());
    for (int mode = 0; mode < 3; ++mode) {
        ScreenPMD85 screen(mode);
        for (int profile = 0; profile < 6; ++profile) {
            screen.SetColorProfile(profile);
            for (int level = 0; level <= 5; ++level) {
                // Level 0 goes through SetHalfPass here, not DisableHalfPass, so this also covers
                // a level outside 1-5.
                screen.SetHalfPass(level);
                for (int video = 0; video < 2; ++video) {
                    screen.SetVideoMode(video);
                    Pixels all = Render(screen, vram);
                    // One screen carries its settings from one combination to the next; only the
                    // largest index is checked against the palette size.
                    EXPECT_LT(*std::max_element(all.begin(), all.end()), kScreenPaletteSize);
                }
            }
        }
    }
}

TEST(ScreenRender, PaintFillsThePictureAndSkipsTheHiddenColumns)
{
    ScreenPMD85 screen(0);
    std::vector<uint8_t> vram(16384, 0);
    // 0x60 is attribute 1 with bit 5 set, the sixth pixel of byte 47: 47 × 6 + 5 = 287, the last
    // of 48 × 6 = 288 pixels.
    vram[47] = 0x60;                // last shown byte: pixel 5 of attribute 1
    vram[48] = 0x7F;                // not shown
    vram[255 * 64] = 0x41;          // last line
    // Without video RAM, Paint renders nothing and returns false.
    EXPECT_FALSE(screen.Paint(nullptr));
    ASSERT_TRUE(screen.Paint(vram.data()));
    screen.WithPicture([&](const uint8_t* pixels, int width, int height) {
        ASSERT_EQ(width, 288);
        ASSERT_EQ(height, 256);
        EXPECT_EQ(pixels[287], 8);
        // Byte 48 (0x7F) would add pixels if it were drawn; a single 8 in row 0 shows it is not.
        EXPECT_EQ(std::count(pixels, pixels + width, 8), 1);
        EXPECT_EQ(pixels[255 * 288], 8);
    });
}

// ---- Frames that change ----

// The rows the screen reports changed since the last look, and whether the picture equals a
// fresh rendering of the video RAM.
struct Taken {
    int first = 0;
    int end = 0;
    bool matches = false;
};

// The fresh picture is rendered before taking the rows; TakeChangedRows clears the range, so each
// call reports only the changes since the one before.
Taken TakeRows(ScreenPMD85& screen, const std::vector<uint8_t>& vram)
{
    const Pixels fresh = Render(screen, vram);
    Taken taken;
    screen.TakeChangedRows([&](const uint8_t* pixels, int width, int height, int first, int end) {
        taken.first = first;
        taken.end = end;
        taken.matches = std::equal(fresh.begin(), fresh.end(), pixels) && fresh.size() == size_t(width) * height;
    });
    return taken;
}

struct FrameChange {
    const char* what;
    std::function<void(ScreenPMD85&, std::vector<uint8_t>&)> change;
    bool rendered;
    // Video RAM lines are multiplied by the scale of 2 at 200 % to get picture rows.
    int firstLine;   // the video RAM lines whose rows changed; all when rendered with endLine 0
    int endLine;
};

class PaintChanges : public ::testing::TestWithParam<FrameChange> {};

TEST_P(PaintChanges, RendersOnlyAFrameThatDiffersAndReportsItsRows)
{
    const FrameChange& c = GetParam();
    ScreenPMD85 screen(ScreenPMD85::kSize200);
    std::vector<uint8_t> vram(16384);
    for (size_t i = 0; i < vram.size(); ++i)
        vram[i] = uint8_t(0x40 | (i * 7 % 0x40));   // attribute 1, nothing blinks
    // The first frame renders everything, so the reported range starts at row 0.
    ASSERT_TRUE(screen.Paint(vram.data()));
    EXPECT_EQ(TakeRows(screen, vram).first, 0);
    // The same video RAM and settings again give no rendering and an empty range.
    EXPECT_FALSE(screen.Paint(vram.data()));
    const Taken idle = TakeRows(screen, vram);
    EXPECT_EQ(idle.first, idle.end);

    c.change(screen, vram);
    EXPECT_EQ(screen.Paint(vram.data()), c.rendered) << c.what;
    const Taken taken = TakeRows(screen, vram);
    EXPECT_TRUE(taken.matches) << c.what;
    const int k = 2;
    if (!c.rendered) {
        EXPECT_EQ(taken.first, taken.end) << c.what;
    } else if (c.endLine == 0) {
        EXPECT_EQ(taken.first, 0) << c.what;
        EXPECT_EQ(taken.end, screen.PictureHeight()) << c.what;
    } else {
        EXPECT_EQ(taken.first, c.firstLine * k) << c.what;
        EXPECT_EQ(taken.end, c.endLine * k) << c.what;
    }
    // Once rendered, the same frame is not rendered again.
    EXPECT_FALSE(screen.Paint(vram.data())) << c.what;
}

const std::vector<uint8_t>::size_type kLine = ScreenPMD85::kVramStride;

INSTANTIATE_TEST_SUITE_P(
    Table, PaintChanges,
    ::testing::Values(
        FrameChange{"shown bytes of two lines",
                    [](ScreenPMD85&, std::vector<uint8_t>& v) {
                        v[10 * kLine + 3] ^= 1;
                        v[40 * kLine + 47] ^= 0x80;
                    },
                    true, 10, 41},
        FrameChange{"a hidden byte", [](ScreenPMD85&, std::vector<uint8_t>& v) { v[10 * kLine + 48] ^= 0xFF; }, false,
                    0, 0},
        FrameChange{"the blink phase with nothing blinking",
                    [](ScreenPMD85& s, std::vector<uint8_t>&) { s.SetBlinkPhase(!s.BlinkPhase()); }, false, 0, 0},
        FrameChange{"the blink phase with a blinking byte",
                    [](ScreenPMD85& s, std::vector<uint8_t>& v) {
                        // 0xBF is attribute 2 with all six pixels set, which blinks in the
                        // standard profile.
                        v[100 * kLine] = 0xBF;
                        // Painting and draining the rows first leaves only the phase flip to be
                        // measured; it re-renders the whole picture.
                        s.Paint(v.data());
                        s.TakeChangedRows([](auto...) {});
                        s.SetBlinkPhase(!s.BlinkPhase());
                    },
                    true, 0, 0},
        FrameChange{"the blink phase while blinking is off",
                    [](ScreenPMD85& s, std::vector<uint8_t>& v) {
                        // The mono profile sets the blink-off flag, so the blinking byte makes the
                        // phase count for nothing.
                        s.SetColorProfile(ScreenPMD85::kMono);
                        v[100 * kLine] = 0xBF;
                        s.Paint(v.data());
                        s.TakeChangedRows([](auto...) {});
                        s.SetBlinkPhase(!s.BlinkPhase());
                    },
                    false, 0, 0},
        FrameChange{"inverse", [](ScreenPMD85& s, std::vector<uint8_t>&) { s.SetInverse(true); }, true, 0, 0},
        FrameChange{"the colour profile",
                    [](ScreenPMD85& s, std::vector<uint8_t>&) { s.SetColorProfile(ScreenPMD85::kMulticolor); }, true, 0,
                    0},
        FrameChange{"the half-pass level", [](ScreenPMD85& s, std::vector<uint8_t>&) { s.SetHalfPass(4); }, true, 0, 0},
        FrameChange{"lcd", [](ScreenPMD85& s, std::vector<uint8_t>&) { s.DisableHalfPass(true); }, true, 0, 0},
        FrameChange{"the video mode", [](ScreenPMD85& s, std::vector<uint8_t>&) { s.SetVideoMode(1); }, true, 0, 0},
        FrameChange{"multicolor: a line draws its partner too",
                    [](ScreenPMD85& s, std::vector<uint8_t>& v) {
                        // The profile change is painted and drained first so the expected range
                        // comes from the byte change alone.
                        s.SetColorProfile(ScreenPMD85::kMulticolor);
                        s.Paint(v.data());
                        s.TakeChangedRows([](auto...) {});
                        v[7 * kLine + 2] ^= 0xC0;
                    },
                    true, 6, 8}));

TEST(ScreenRender, AColourOfTheColorProfileAndANewSizeRenderAgain)
{
    ScreenPMD85 screen(ScreenPMD85::kSize100);
    screen.SetColorProfile(ScreenPMD85::kColor);
    const std::vector<uint8_t> vram = Vram(0x7F, 0x3F);
    ASSERT_TRUE(screen.Paint(vram.data()));
    // In the color profile a new attribute colour changes the table and so the settings of the
    // next frame.
    screen.SetAttrColor(9, 1);
    EXPECT_TRUE(screen.Paint(vram.data()));
    // Setting the same colour leaves the settings equal to those last rendered, so Paint skips the
    // frame.
    screen.SetAttrColor(9, 1);
    EXPECT_FALSE(screen.Paint(vram.data()));
    // A new size discards the last rendered frame, so the same video RAM renders again into the
    // 864 x 768 picture.
    screen.SetDisplayMode(ScreenPMD85::kSize300, {});
    EXPECT_TRUE(screen.Paint(vram.data()));
    EXPECT_TRUE(TakeRows(screen, vram).matches);
}

// ---- Colour settings ----

TEST(ScreenColours, ProfilesFillTheTableAndTheBlinkSwitch)
{
    ScreenPMD85 screen(0);
    struct Want {
        int profile;
        std::vector<int> table;
        bool blinkOff;
    };
    // Only the standard profile leaves blinking on; every other profile sets the blink-off flag
    // unless grayscale blink is on.
    const Want wants[] = {
        {0, {0, 15, 15, 15, 15, 15, 15, 15}, true},
        {1, {0, 8, 15, 8, 15, 8, 15, 8}, false},
        {2, {0, 11, 14, 15, 2, 11, 14, 15}, true},
        {3, {0, 9, 12, 13, 10, 11, 14, 15}, true},
        {4, {0, 16, 8, 7, 15, 16, 8, 7}, true},
        {5, {0, 8, 16, 15, 7, 8, 16, 15}, true},
    };
    for (const Want& w : wants) {
        screen.SetColorProfile(w.profile);
        std::vector<int> table;
        for (int i = 0; i < 8; ++i)
            table.push_back(screen.ColorTableEntry(i));
        EXPECT_EQ(table, w.table) << w.profile;
        EXPECT_EQ((screen.Flags() & ScreenPMD85::kFlagBlinkOff) != 0, w.blinkOff) << w.profile;
    }
    // The loop left profile 5 in place; turning grayscale blink on clears the blink-off flag.
    screen.SetGrayscaleBlink(true);
    EXPECT_FALSE(screen.Flags() & ScreenPMD85::kFlagBlinkOff);
    screen.SetColorProfile(3);
    screen.SetGrayscaleBlink(false);
    EXPECT_TRUE(screen.Flags() & ScreenPMD85::kFlagBlinkOff);
    // Turning grayscale blink off after choosing multicolor sets the flag again and leaves the
    // multicolor table, whose entry 1 is 9.
    EXPECT_EQ(screen.ColorTableEntry(1), 9);
}

TEST(ScreenColours, AttributeColoursAreKeptInsideThePalette)
{
    ScreenPMD85 screen(0);
    screen.SetColorProfile(ScreenPMD85::kColor);
    // 99 is kept to 16 and -3 to 0; each attribute's colour shows in table entries a and a + 4.
    screen.SetAttrColor(99, 1);
    screen.SetAttrColor(-3, 2);
    screen.SetAttrColor(5, 4);   // no such attribute
    EXPECT_EQ(screen.ColorTableEntry(1), 16);
    EXPECT_EQ(screen.ColorTableEntry(5), 16);
    EXPECT_EQ(screen.ColorTableEntry(2), 0);
    EXPECT_EQ(screen.ColorTableEntry(6), 0);
    // Other profiles only remember the colour until the color profile is chosen.
    screen.SetColorProfile(ScreenPMD85::kStandard);
    // Outside the color profile the table keeps the profile's own values, but the colour is stored
    // and shows in entry 7 once color is chosen.
    screen.SetAttrColor(9, 3);
    EXPECT_EQ(screen.ColorTableEntry(3), 8);
    screen.SetColorProfile(ScreenPMD85::kColor);
    EXPECT_EQ(screen.ColorTableEntry(7), 9);
}

TEST(ScreenColours, HalfPassLevelAndLcd)
{
    ScreenPMD85 screen(1);
    // The half-pass level sits in bits 4-6 of the flag byte; the default level 1 reads as 0x10.
    EXPECT_EQ(screen.Flags() & ScreenPMD85::kFlagHalfPassMask, 0x10);
    screen.SetHalfPass(3);
    EXPECT_EQ(screen.Flags() & ScreenPMD85::kFlagHalfPassMask, 0x30);
    screen.DisableHalfPass(true);
    // lcd clears the level bits, and turning it off brings back the stored level 3.
    EXPECT_EQ(screen.Flags() & ScreenPMD85::kFlagHalfPassMask, 0x00);
    screen.DisableHalfPass(false);
    EXPECT_EQ(screen.Flags() & ScreenPMD85::kFlagHalfPassMask, 0x30);
    // A level above 5 is kept to 5, 0x50.
    screen.SetHalfPass(7);
    EXPECT_EQ(screen.Flags() & ScreenPMD85::kFlagHalfPassMask, 0x50);
}

// ---- Geometry ----

struct GeometryCase {
    int displayMode;
    int videoMode;
    int fullScreenSize;
    int width;
    int height;
    // Only bits 0, 1 and 7 are compared (mask 0x83): the 200 % and 300 % flags and video mode 1.
    uint8_t flags;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, PictureSizeAndFlags)
{
    const GeometryCase& c = GetParam();
    // Full screen needs a non-empty monitor, so one is given both here and to SetDisplayMode.
    ScreenPMD85 screen(0, {0, 0, 1920, 1080});
    screen.SetFullScreenSize(c.fullScreenSize);
    screen.SetDisplayMode(c.displayMode, {0, 0, 1920, 1080});
    screen.SetVideoMode(c.videoMode);
    EXPECT_EQ(screen.PictureWidth(), c.width);
    EXPECT_EQ(screen.PictureHeight(), c.height);
    EXPECT_EQ(screen.Flags() & 0x83, c.flags);
    EXPECT_EQ(screen.VideoMode(), c.videoMode);
}

// Width is 48 bytes times 6 pixels (video mode 0) or 8 (video mode 1) times the scale: 48 × 8 × 3
// = 1152. Full screen takes its scale from the full-screen size, so size 1 gives 576 x 512 with
// the 200 % flag.
INSTANTIATE_TEST_SUITE_P(Table, Geometry, ::testing::Values(
    GeometryCase{0, 0, 0, 288, 256, 0x00},
    GeometryCase{1, 0, 0, 576, 512, 0x01},
    GeometryCase{2, 0, 0, 864, 768, 0x02},
    GeometryCase{2, 1, 0, 1152, 768, 0x82},
    GeometryCase{3, 0, 1, 576, 512, 0x01},
    GeometryCase{3, 1, 0, 384, 256, 0x80}));

TEST(ScreenGeometry, BorderBandsSurroundThePicture)
{
    ScreenPMD85 screen(0);
    ScreenRect bands[4];
    EXPECT_EQ(screen.BorderBands(0, 30, bands), 0);
    screen.SetBorder(8);
    // With the picture at (8, 38) and 288 x 256, the top band starts at y 30 and is 288 + 2 × 8 =
    // 304 wide, the bottom one at 38 + 256 = 294, and the right one at 8 + 288 = 296.
    ASSERT_EQ(screen.BorderBands(8, 38, bands), 4);
    EXPECT_EQ(bands[0], (ScreenRect{0, 30, 304, 8}));
    EXPECT_EQ(bands[1], (ScreenRect{0, 294, 304, 8}));
    EXPECT_EQ(bands[2], (ScreenRect{0, 38, 8, 256}));
    EXPECT_EQ(bands[3], (ScreenRect{296, 38, 8, 256}));
}

struct PlaceCase {
    const char* name;
    int monitorW, monitorH, pictureW, pictureH, fit;
    ScreenRect source, destination;
};

class FullScreenPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FullScreenPlace, CropsOrLetterboxes)
{
    const PlaceCase& c = GetParam();
    FullScreenPlacement p;
    ASSERT_TRUE(PlaceFullScreen(c.monitorW, c.monitorH, c.pictureW, c.pictureH, c.fit, p)) << c.name;
    EXPECT_EQ(p.source, c.source) << c.name;
    EXPECT_EQ(p.destination, c.destination) << c.name;
}

// The cases show fill scaling by monitor width over picture width and fit by monitor height over
// picture height. Fill on 1920 x 1080: 1920 / 576 = 3.33, so 1080 / 3.33 = 324 source lines
// starting at (512 - 324) / 2 = 94. Fit on 1920 x 1080: 1080 / 512 = 2.11 gives 1215 columns at x
// (1920 - 1215) / 2 = 352. Centre does not scale: x = (1920 - 864) / 2 = 528, and on 800 x 600 the
// source is cropped from (1152 - 800) / 2 = 176.
INSTANTIATE_TEST_SUITE_P(Table, FullScreenPlace, ::testing::Values(
    PlaceCase{"fill crops the height", 1920, 1080, 576, 512, 0, {0, 94, 576, 324}, {0, 0, 1920, 1080}},
    PlaceCase{"fill letterboxes", 1024, 1024, 576, 512, 0, {0, 0, 576, 512}, {0, 57, 1024, 910}},
    PlaceCase{"fill shrinks a larger picture", 640, 480, 1152, 768, 0, {0, 0, 1152, 768}, {0, 27, 640, 426}},
    PlaceCase{"fit pillarboxes", 1920, 1080, 576, 512, 1, {0, 0, 576, 512}, {352, 0, 1215, 1080}},
    PlaceCase{"fit crops the width", 800, 1200, 576, 512, 1, {117, 0, 341, 512}, {0, 0, 800, 1200}},
    PlaceCase{"fit shrinks a larger picture", 1024, 600, 1152, 768, 1, {0, 0, 1152, 768}, {62, 0, 900, 600}},
    PlaceCase{"stretch", 1920, 1080, 864, 768, 2, {0, 0, 864, 768}, {0, 0, 1920, 1080}},
    PlaceCase{"centre on a larger monitor", 1920, 1080, 864, 768, 3, {0, 0, 864, 768}, {528, 156, 864, 768}},
    PlaceCase{"centre on a smaller monitor", 800, 600, 1152, 768, 3, {176, 84, 800, 600}, {0, 0, 800, 600}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ScreenGeometry, EmptyMonitorGivesNoPlacement)
{
    FullScreenPlacement p;
    EXPECT_FALSE(PlaceFullScreen(0, 1080, 576, 512, 0, p));
    // Display mode 3 with an empty monitor leaves full screen inactive.
    ScreenPMD85 screen(3, {});
    EXPECT_FALSE(screen.FullScreenActive());
}

TEST(ScreenGeometry, FullScreenPlacesAgainWhenTheVideoModeChanges)
{
    ScreenPMD85 screen(0);
    screen.SetFullScreenSize(1);
    screen.SetFullScreenFit(ScreenPMD85::kFitStretch);
    screen.SetDisplayMode(3, {0, 0, 1920, 1080});
    EXPECT_TRUE(screen.FullScreenActive());
    // Entering full screen raises the clear request once; TakeClearPending resets it.
    EXPECT_TRUE(screen.TakeClearPending());
    EXPECT_FALSE(screen.TakeClearPending());
    EXPECT_EQ(screen.Placement().source, (ScreenRect{0, 0, 576, 512}));

    screen.SetVideoMode(1);
    // Video mode 1 widens the picture to 384 × 2 = 768 at size 1, and the placement and clear
    // request follow it.
    EXPECT_EQ(screen.Placement().source, (ScreenRect{0, 0, 768, 512}));
    EXPECT_TRUE(screen.TakeClearPending());

    screen.SetDisplayMode(1, {});
    EXPECT_FALSE(screen.FullScreenActive());
    // Leaving full screen for 200 % keeps video mode 1, hence 768 columns.
    EXPECT_EQ(screen.PictureWidth(), 768);
}

// ---- Pictures ----

TEST(ScreenBitmap, EncodesPaletteAndUprightRows)
{
    ScreenPicture picture{3, 2, {1, 2, 3, 84, 0, 17}};
    std::vector<uint8_t> bmp = EncodeScreenBmp(picture);
    auto u32 = [&](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24); };
    // 14 bytes of file header, 40 of info header, 85 palette entries of 4 bytes (17 colours × 5
    // levels) and two rows of 3 pixels padded to 4.
    ASSERT_EQ(bmp.size(), 14u + 40u + 85u * 4u + 8u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), bmp.size());
    // Pixel data starts after the headers and palette: 14 + 40 + 340 = 394.
    EXPECT_EQ(u32(10), 394u);
    EXPECT_EQ(u32(18), 3u);
    // A positive height, with the rows stored bottom first.
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(u32(34), 8u);
    EXPECT_EQ(u32(38), 0x0EC3u);
    EXPECT_EQ(u32(42), 0x0EC3u);
    EXPECT_EQ(u32(46), 85u);
    // Palette entry 31 (colour 14, one step darker) as blue, green, red, 0.
    EXPECT_EQ(u32(54 + 31 * 4), 0x0050B9B9u);
    // Bottom row first, each padded to four bytes.
    EXPECT_EQ(Pixels(bmp.begin() + 394, bmp.end()), (Pixels{84, 0, 17, 0, 1, 2, 3, 0}));
}

TEST(ScreenBitmap, CopyToBitmapWritesThePictureFile)
{
    TempDir dir;
    ScreenPMD85 screen(0);
    std::vector<uint8_t> vram = Vram(0x41);
    ASSERT_TRUE(screen.CopyToBitmap(vram.data(), dir / "shot.bmp"));
    std::string file = ReadWholeFile(dir / "shot.bmp");
    // 288 is already a multiple of four, so the rows carry no padding.
    ASSERT_EQ(file.size(), 394u + 288u * 256u);
    // Line 0 of the picture is the last row of the file.
    EXPECT_EQ(uint8_t(file[394 + 255 * 288]), 8);
    // A file in a directory that does not exist cannot be written, and null video RAM gives no
    // picture to save.
    EXPECT_FALSE(screen.CopyToBitmap(vram.data(), dir / "missing/shot.bmp"));
    EXPECT_FALSE(screen.CopyToBitmap(nullptr, dir / "none.bmp"));
}

}  // namespace
