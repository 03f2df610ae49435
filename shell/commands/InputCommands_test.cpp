/*
 * Table-driven tests of the input rules. Each released key is paired with a context built by the
 * Alt and With helpers and checked against its command. The tape shortcut, the picture's edges,
 * the version suffixes and the About box's place, clamping and truncation are tested too.
 */
#include "InputCommands.h"

#include <gtest/gtest.h>

#include "common/app_paths.h"

namespace {

// One row: a label printed on failure, the key code, the modifier and window state, and the
// command it must give.
struct KeyCase {
    const char* what;
    int key;
    KeyUpContext context;
    KeyCommand command;
};

// Alt is held; Shift, Ctrl and the middle button stay false.
KeyUpContext Alt(bool recording = false, bool coords = false)
{
    KeyUpContext c;
    c.alt = true;
    c.recording = recording;
    c.coordsVisible = coords;
    return c;
}

// Alt, recording and the coordinates window stay off, so among the shown rows only F10 or a bare
// Pause can give a command.
KeyUpContext With(bool shift, bool ctrl, bool middle = false)
{
    KeyUpContext c;
    c.shift = shift;
    c.ctrl = ctrl;
    c.middleButton = middle;
    return c;
}

class KeyUpTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyUpTable, ReleasedKeyGivesItsCommand)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(KeyUpCommand(c.key, c.context), c.command) << c.what;
}

// Each rule is paired with its near misses: the same key without Alt, Alt without recording or the
// coordinates window, and Pause with a modifier or the middle button.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyUpTable,
    ::testing::Values(KeyCase{"F10", vk::kF10, {}, KeyCommand::Swallow},
                      KeyCase{"Alt+F10 while recording", vk::kF10, Alt(true), KeyCommand::Swallow},
                      KeyCase{"Alt+Insert recording", vk::kInsert, Alt(true), KeyCommand::AddBookmark},
                      KeyCase{"Alt+Insert idle", vk::kInsert, Alt(false), KeyCommand::None},
                      KeyCase{"Insert recording", vk::kInsert, With(false, false), KeyCommand::None},
                      KeyCase{"Alt+Delete recording", vk::kDelete, Alt(true), KeyCommand::RollBack},
                      KeyCase{"Alt+Pause recording", vk::kPause, Alt(true), KeyCommand::StopRecording},
                      KeyCase{"Alt+Pause idle", vk::kPause, Alt(false), KeyCommand::None},
                      KeyCase{"Alt+Q coordinates", vk::kQ, Alt(false, true), KeyCommand::NewCoordsRow},
                      KeyCase{"Alt+Q no coordinates", vk::kQ, Alt(false, false), KeyCommand::None},
                      KeyCase{"Q coordinates", vk::kQ, With(false, false), KeyCommand::None},
                      KeyCase{"Pause", vk::kPause, With(false, false), KeyCommand::ToggleRunPause},
                      KeyCase{"Shift+Pause", vk::kPause, With(true, false), KeyCommand::None},
                      KeyCase{"Ctrl+Pause", vk::kPause, With(false, true), KeyCommand::None},
                      KeyCase{"Pause, middle button", vk::kPause, With(false, false, true), KeyCommand::None}));

// Only Alt together with P counts; P alone or Alt with another key does not.
TEST(TapeShortcut, AltPOnly)
{
    EXPECT_TRUE(IsTapeShortcut(vk::kP, true));
    EXPECT_FALSE(IsTapeShortcut(vk::kP, false));
    EXPECT_FALSE(IsTapeShortcut(vk::kQ, true));
}

struct PointerCase {
    int x, y;
    bool over;
};

class PictureArea : public ::testing::TestWithParam<PointerCase> {};

// Tool bar 30 high, border 8, picture 288 x 256.
TEST_P(PictureArea, CursorHiddenExactlyOverThePicture)
{
    const PointerCase& c = GetParam();
    EXPECT_EQ(PointerOverPicture(c.x, c.y, 30, 8, 288, 256), c.over) << c.x << "," << c.y;
}

// x 8 and 295 are the first and last columns (8, 8+288-1), and y 38 and 293 the first and last
// rows (30+8, 30+8+256-1); one step past each edge is outside, and y 10 lies in the tool bar.
INSTANTIATE_TEST_SUITE_P(Table, PictureArea,
                         ::testing::Values(PointerCase{8, 38, true}, PointerCase{295, 293, true},
                                           PointerCase{7, 100, false}, PointerCase{296, 100, false},
                                           PointerCase{100, 37, false}, PointerCase{100, 294, false},
                                           PointerCase{100, 10, false}));

struct VersionCase {
    uint32_t flags;
    const char* text;
};

class AboutVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AboutVersion, FlagsFollowTheVersion)
{
    EXPECT_EQ(AboutVersionText("1.2.3.4", GetParam().flags), GetParam().text);
}

// With both flags set, Beta comes before Debug because the suffixes are appended in a fixed order.
INSTANTIATE_TEST_SUITE_P(Table, AboutVersion,
                         ::testing::Values(VersionCase{0, "v1.2.3.4"},
                                           VersionCase{kVersionFlagPreRelease, "v1.2.3.4 (Beta)"},
                                           VersionCase{kVersionFlagDebug, "v1.2.3.4 (Debug)"},
                                           VersionCase{kVersionFlagDebug | kVersionFlagPreRelease,
                                                       "v1.2.3.4 (Beta) (Debug)"}));

// (325-324)/2 truncates to 0, and -300 + (400-324)/2 = -262 stays negative because that box is
// narrower than its window.
TEST(AboutPlace, CentredAndKeptOnTheScreenWhenWiderThanTheWindow)
{
    const BoxPlace centred = CentreOnWindow(100, 50, 600, 500, 324, 210);
    // (600-324)/2 = 138 and (500-210)/2 = 145 are added to the window's left and top.
    EXPECT_EQ(centred.left, 100 + 138);
    EXPECT_EQ(centred.top, 50 + 145);
    // A narrow window at the screen's left edge.
    const BoxPlace narrow = CentreOnWindow(0, 0, 200, 150, 324, 210);
    // (200-324)/2 = -62 and (150-210)/2 = -30; the box is larger both ways, so both are clamped to
    // 0.
    EXPECT_EQ(narrow.left, 0);
    EXPECT_EQ(narrow.top, 0);
    // Truncation toward zero, as the division gives it.
    EXPECT_EQ(CentreOnWindow(0, 0, 325, 211, 324, 210).left, 0);
    // A box narrower than the window may still stand left of the screen.
    EXPECT_EQ(CentreOnWindow(-300, 0, 400, 300, 324, 210).left, -262);
}

}  // namespace
