/*
 * Checks JoySetup, the logic behind the joystick set-up window, against virtual SDL controllers
 * and a settings tree provided by the VirtualPads fixture through Attach, Store, Attr, Attributes
 * and root. Each test attaches controllers, stores connector records, builds a JoySetup from root
 * and drives it with the calls the window makes: FormShow first, then clicks, mouse drags,
 * TimerTick to poll the controllers and OkClick to write back. It then checks the Config records,
 * the Controls and Picture the logic exposes, and the attributes stored in the settings.
 * Parameterised suites cover range checks on stored numbers, dead-zone dragging, the live cross
 * and the summary text.
 */
#include "JoySetup.h"

#include <gtest/gtest.h>

#include "settings/logic/joystick_mark.h"
#include "test_virtual_pads.h"

namespace {

// Numbers read from the settings index tables; out of range they read as none.
struct RangeCase {
    JoyConfig in;
    JoyConfig want;
};
// Each case passes `in` through CheckedJoyConfig and compares every field but device with `want`.
class RecordRanges : public ::testing::TestWithParam<RangeCase> {};
TEST_P(RecordRanges, NumbersOutsideTheirTableReadAsNone)
{
    const JoyConfig got = CheckedJoyConfig(GetParam().in);
    const JoyConfig& want = GetParam().want;
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.up, want.up);
    EXPECT_EQ(got.down, want.down);
    EXPECT_EQ(got.fire, want.fire);
    EXPECT_EQ(got.pov, want.pov);
    EXPECT_EQ(got.sensitivity, want.sensitivity);
}
// The table shows the limits. With type 0, direction and fire numbers up to 86 survive while 87
// and -5 become -1. With types 1 to 3 they stop at 31, so 31 is kept and 32 is dropped. A pov of 3
// is kept and 4 is dropped.
INSTANTIATE_TEST_SUITE_P(Table, RecordRanges, ::testing::Values(
    // type, left, right, up, down, fire, pov, sensitivity, device
    RangeCase{{0, 0, 86, 87, -5, 40, -1, -1, -1}, {0, 0, 86, -1, -1, 40, -1, -1, -1}},
    RangeCase{{3, 31, 32, 1000, 0, -2, -1, 60, 0}, {3, 31, -1, -1, 0, -1, -1, 60, 0}},
    RangeCase{{1, -1, -1, -1, -1, 32, -1, 40, 0}, {1, -1, -1, -1, -1, -1, -1, 40, 0}},
    RangeCase{{2, -1, -1, -1, -1, 31, 4, 40, 0}, {2, -1, -1, -1, -1, 31, -1, 40, 0}},
    RangeCase{{2, -1, -1, -1, -1, 0, 3, 40, 0}, {2, -1, -1, -1, -1, 0, 3, 40, 0}}));

using JoySetupTest = VirtualPads;

// The axes record names a guid that matches no attached controller. It falls back to an empty
// record: type none, fire -1, sensitivity 60 instead of the stored 30, and no device. The keys
// record has no controller to lose, so it keeps its keys, except right=99, which is past the key
// table.
TEST_F(JoySetupTest, AControllerConfigurationWithoutItsControllerIsDroppedAndKeysAreKept)
{
    Attach("Pad A", 2, 4, 1);
    Store(0, {{"type", "axes"}, {"guid", "00000001,0002,0003,04,05,06,07,08,09,0A,0B"}, {"fire", "1"},
              {"sensitivity", "30"}});
    Store(1, {{"type", "keys"}, {"guid", ""}, {"left", "2"}, {"right", "99"}, {"fire", "37"}});
    // The constructor reads both connectors' records from root, so everything must be stored
    // before this line.
    JoySetup setup(root);

    const JoyConfig& dropped = setup.Config(0);
    EXPECT_EQ(dropped.type, JoyConfig::kNone);
    EXPECT_EQ(dropped.fire, -1);
    EXPECT_EQ(dropped.sensitivity, 60);
    EXPECT_EQ(dropped.device, -1);

    const JoyConfig& keys = setup.Config(1);
    EXPECT_EQ(keys.type, JoyConfig::kKeys);
    EXPECT_EQ(keys.left, 2);
    EXPECT_EQ(keys.right, -1);   // beyond the key table
    EXPECT_EQ(keys.fire, 37);
}

// Dragging the dead-zone point sets the sensitivity, never beyond the picture's edge.
struct DragCase {
    int x, y;
    int sensitivity;
};
class DeadZoneDrag : public VirtualPads, public ::testing::WithParamInterface<DragCase> {};
// The drag starts at (10,10) and ends at the case's point. Sensitivity follows the point's
// distance from the centre. At (28,28) it is 0, and 14 pixels below at (28,42) it is 49. Points at
// or past the edge stop short of 100: 99 at the corners and 98 straight out along an axis. OK must
// store the same number.
TEST_P(DeadZoneDrag, SetsTheSensitivityWithinZeroToHundred)
{
    Attach("Pad A", 2, 4, 0);
    Store(0, {{"type", "axes"}, {"guid", GuidOf(0)}, {"sensitivity", "50"}});
    JoySetup setup(root);
    setup.FormShow();

    setup.SensMouseDown(true, 10, 10);
    setup.SensMouseMove(GetParam().x, GetParam().y);
    setup.SensMouseUp(GetParam().x, GetParam().y);
    EXPECT_EQ(setup.Sensitivity(), GetParam().sensitivity);
    EXPECT_LE(setup.GetPicture().radius, JoySetup::kPictureSize / 2);
    setup.OkClick();
    EXPECT_EQ(Attr(0, "sensitivity"), std::to_string(GetParam().sensitivity));
}
INSTANTIATE_TEST_SUITE_P(Table, DeadZoneDrag, ::testing::Values(
    DragCase{28, 28, 0}, DragCase{28, 42, 49}, DragCase{0, 0, 99}, DragCase{56, 56, 99},
    DragCase{-300, 28, 98}, DragCase{28, 57, 98}));

// Pressing any button other than the left one arms no drag, so the move and release leave the
// stored 50 in place.
TEST_F(JoySetupTest, OnlyTheLeftButtonDragsTheDeadZone)
{
    Attach("Pad A", 2, 4, 0);
    Store(0, {{"type", "axes"}, {"guid", GuidOf(0)}, {"sensitivity", "50"}});
    JoySetup setup(root);
    setup.FormShow();
    setup.SensMouseDown(false, 0, 0);
    setup.SensMouseMove(28, 28);
    setup.SensMouseUp(28, 28);
    EXPECT_EQ(setup.Sensitivity(), 50);
}

// The live cross follows the stick or the hat, kept 3 pixels inside the picture.
struct LiveCase {
    bool hat;
    int16_t x, y;
    uint8_t hatValue;
    JoySetup::Point want;
};
class LivePoint : public VirtualPads, public ::testing::WithParamInterface<LiveCase> {};
// Pad A has two axes and a hat. The record uses either the stick or the hat 0 mode, and FormShow
// must start the live test for TimerTick to poll the pad. Full deflection puts the cross at 3 or
// 54, and rest puts it at 28: -32768 gives x=3, and SDL_HAT_RIGHT gives (54,28).
TEST_P(LivePoint, FollowsTheControllerWhileTheAxesModeIsOn)
{
    SDL_Joystick* pad = Attach("Pad A", 2, 4, 1);
    Store(0, {{"type", GetParam().hat ? "pov" : "axes"}, {"guid", GuidOf(0)}, {"pov", "0"}, {"sensitivity", "50"}});
    JoySetup setup(root);
    setup.FormShow();
    ASSERT_TRUE(setup.LiveTestRunning());

    SDL_JoystickSetVirtualAxis(pad, 0, GetParam().x);
    SDL_JoystickSetVirtualAxis(pad, 1, GetParam().y);
    SDL_JoystickSetVirtualHat(pad, 0, GetParam().hatValue);
    setup.TimerTick();
    EXPECT_EQ(setup.GetPicture().live, GetParam().want);
}
INSTANTIATE_TEST_SUITE_P(Table, LivePoint, ::testing::Values(
    LiveCase{false, -32768, 0, 0, {3, 28}},
    LiveCase{false, 32767, 32767, 0, {54, 54}},
    LiveCase{false, 0, 0, 0, {28, 28}},
    LiveCase{true, 0, 0, SDL_HAT_LEFTUP, {3, 3}},
    LiveCase{true, 0, 0, SDL_HAT_RIGHT, {54, 28}},
    LiveCase{true, 0, 0, SDL_HAT_CENTERED, {28, 28}}));

// With sensitivity 50, an axis at 8000 stays inside the dead zone and full deflection leaves it.
// The outside flag is what TFormJoy paints as a red circle.
TEST_F(JoySetupTest, TheCircleTurnsRedWhenTheStickLeavesTheDeadZone)
{
    SDL_Joystick* pad = Attach("Pad A", 2, 4, 0);
    Store(0, {{"type", "axes"}, {"guid", GuidOf(0)}, {"sensitivity", "50"}});
    JoySetup setup(root);
    setup.FormShow();
    SDL_JoystickSetVirtualAxis(pad, 0, 8000);
    setup.TimerTick();
    EXPECT_FALSE(setup.GetPicture().outside);
    SDL_JoystickSetVirtualAxis(pad, 0, 32767);
    setup.TimerTick();
    EXPECT_TRUE(setup.GetPicture().outside);
}

// While an association waits, OK/Cancel, the device list and every other association button are
// disabled. A controller button pressed during a tick becomes the association, and TimerTick
// returns true so the window redraws. After that the other controls come back.
TEST_F(JoySetupTest, APressedButtonBecomesTheWaitingAssociation)
{
    SDL_Joystick* pad = Attach("Pad A", 2, 6, 1);
    Store(0, {{"type", "buttons"}, {"guid", GuidOf(0)}, {"up", "1"}});
    JoySetup setup(root);
    setup.FormShow();
    ASSERT_EQ(setup.AssocName(JoySetup::kUp), "Button 1");

    setup.AssociateClick(JoySetup::kLeft);
    const JoySetup::Controls& waiting = setup.GetControls();
    EXPECT_EQ(waiting.waiting, JoySetup::kLeft);
    EXPECT_FALSE(waiting.okCancelEnabled);
    EXPECT_FALSE(waiting.deviceEnabled);
    EXPECT_FALSE(waiting.assocEnabled[JoySetup::kUp]);
    EXPECT_TRUE(waiting.assocEnabled[JoySetup::kLeft]);

    // the waiting button blinks every third tick
    setup.TimerTick();
    setup.TimerTick();
    EXPECT_FALSE(setup.GetControls().assocBold[JoySetup::kLeft]);
    setup.TimerTick();
    EXPECT_TRUE(setup.GetControls().assocBold[JoySetup::kLeft]);

    SDL_JoystickSetVirtualButton(pad, 4, SDL_PRESSED);
    EXPECT_TRUE(setup.TimerTick());
    EXPECT_EQ(setup.AssocButton(JoySetup::kLeft), 4);
    EXPECT_EQ(setup.AssocName(JoySetup::kLeft), "Button 4");
    const JoySetup::Controls& done = setup.GetControls();
    EXPECT_EQ(done.waiting, -1);
    EXPECT_FALSE(done.assocBold[JoySetup::kLeft]);
    EXPECT_TRUE(done.okCancelEnabled);
    EXPECT_TRUE(done.assocEnabled[JoySetup::kUp]);

    setup.OkClick();
    EXPECT_EQ(Attr(0, "left"), "4");
    EXPECT_EQ(Attr(0, "up"), "1");
}

// A second click on the waiting button cancels the wait and clears the association. It shows an
// empty name (TFormJoy then shows the Associate caption), and OK stores -1.
TEST_F(JoySetupTest, ClickingTheWaitingButtonAgainLeavesItWithoutAssociation)
{
    Attach("Pad A", 2, 6, 0);
    Store(0, {{"type", "axes"}, {"guid", GuidOf(0)}, {"fire", "2"}});
    JoySetup setup(root);
    setup.FormShow();
    ASSERT_EQ(setup.AssocButton(JoySetup::kAxesFire), 2);
    setup.AssociateClick(JoySetup::kAxesFire);
    setup.AssociateClick(JoySetup::kAxesFire);
    EXPECT_EQ(setup.GetControls().waiting, -1);
    EXPECT_EQ(setup.AssocName(JoySetup::kAxesFire), "");
    setup.OkClick();
    EXPECT_EQ(Attr(0, "fire"), "-1");
}

// No record is stored, so the window opens on the key map. A controller with no axes enables only
// the buttons option, yet its buttons can still be associated.
TEST_F(JoySetupTest, AControllerWithButtonsAloneIsReadForAssociations)
{
    SDL_Joystick* pad = Attach("Buttons only", 0, 4, 0);
    JoySetup setup(root);
    setup.FormShow();
    setup.JoyDevClick();
    ASSERT_TRUE(setup.GetControls().buttonsEnabled);
    EXPECT_FALSE(setup.GetControls().axesEnabled);
    setup.ButtonsClick();
    setup.AssociateClick(JoySetup::kFire);
    SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
    setup.TimerTick();
    EXPECT_EQ(setup.AssocButton(JoySetup::kFire), 3);
}

// Button numbers belong to one controller, so selecting another device resets all kAssocCount
// associations to -1.
TEST_F(JoySetupTest, ChangingTheControllerClearsEveryAssociation)
{
    Attach("Pad A", 2, 6, 0);
    Attach("Pad B", 2, 6, 0);
    Store(0, {{"type", "buttons"}, {"guid", GuidOf(0)}, {"left", "0"}, {"right", "1"}, {"fire", "2"}});
    JoySetup setup(root);
    setup.FormShow();
    ASSERT_EQ(setup.AssocButton(JoySetup::kRight), 1);
    setup.DeviceChange(1);
    for (int a = 0; a < JoySetup::kAssocCount; ++a)
        EXPECT_EQ(setup.AssocButton(a), -1) << a;
}

// Pad A is closed, dropped from the fixture's map and detached, which moves Pad B from index 1 to
// 0. The device option is chosen first because the refresh button is enabled only with the device
// list. After the refresh, the record follows its guid to index 0.
TEST_F(JoySetupTest, RecordsKeepTheirControllerWhenTheListIsRefreshed)
{
    Attach("Pad A", 2, 4, 0);
    Attach("Pad B", 2, 4, 0);
    Store(1, {{"type", "buttons"}, {"guid", GuidOf(1)}, {"fire", "0"}});
    JoySetup setup(root);
    ASSERT_EQ(setup.Config(1).device, 1);

    SDL_JoystickClose(drivers["Pad A"]);
    drivers.erase("Pad A");
    SDL_JoystickDetachVirtual(0);
    setup.FormShow();
    setup.JoyDevClick();
    setup.RefreshClick();
    EXPECT_EQ(setup.Config(1).device, 0);
    EXPECT_EQ(setup.ConfigSummary(1), "Pad B");
}

struct SummaryCase {
    std::map<std::string, std::string> stored;
    std::string want;
};
class Summary : public VirtualPads, public ::testing::WithParamInterface<SummaryCase> {};
// A stored guid is replaced with Pad A's, so controller records bind to Pad A. Keys are listed
// Left, Right, Up, Down, Fire, with "..." for each unset key. A controller record shows the
// controller's name, and a missing or none record shows "...".
TEST_P(Summary, NamesTheKeysOrTheController)
{
    Attach("Pad A", 2, 4, 1);
    std::map<std::string, std::string> stored = GetParam().stored;
    if (stored.count("guid"))
        stored["guid"] = GuidOf(0);
    Store(1, stored);
    JoySetup setup(root);
    EXPECT_EQ(setup.ConfigSummary(1), GetParam().want);
    EXPECT_EQ(setup.ConfigSummary(0), "...");
}
INSTANTIATE_TEST_SUITE_P(Table, Summary, ::testing::Values(
    SummaryCase{{{"type", "keys"}, {"left", "46"}, {"right", "48"}, {"up", "45"}, {"down", "47"}, {"fire", "37"}},
                "Left, Right, Up, Down, Space"},
    SummaryCase{{{"type", "keys"}, {"left", "0"}, {"fire", "86"}}, "A, ..., ..., ..., Num ."},
    SummaryCase{{{"type", "pov"}, {"guid", ""}, {"pov", "0"}}, "Pad A"},
    SummaryCase{{{"type", "buttons"}, {"guid", ""}}, "Pad A"},
    SummaryCase{{{"type", "none"}}, "..."}));

// The mark is cleared first so the check sees only this OK. Connector 1's attributes must come out
// identical, and the stored change must also reach Config(0).
TEST_F(JoySetupTest, OkStoresOnlyItsConnectorAndRaisesTheMark)
{
    Store(1, {{"type", "keys"}, {"left", "3"}});
    const auto other = Attributes(1);
    JoySetup setup(root);
    ClearJoystickChangedMark();
    setup.SetConnector(0);
    setup.FormShow();
    setup.KeySelect(JoySetup::kKeyUp, 22);
    setup.OkClick();
    EXPECT_TRUE(IsJoystickChangedMarked());
    EXPECT_EQ(Attr(0, "type"), "keys");
    EXPECT_EQ(Attr(0, "up"), "22");
    EXPECT_EQ(Attributes(1), other);
    EXPECT_EQ(setup.Config(0).up, 22);

    // A later look at the window does not hide the stored change from the settings window.
    setup.FormShow();
    setup.FormHide();
    EXPECT_TRUE(IsJoystickChangedMarked());
    // The changed mark outlives a test, so it is cleared for the tests that follow.
    ClearJoystickChangedMark();
}

TEST_F(JoySetupTest, OkWritesIntoSettingsThatLackTheJoystickElements)
{
    // Without the Joystick element, OK has to create the nodes it writes into.
    root.child("Controls").remove_child("Joystick");
    JoySetup setup(root);
    setup.SetConnector(1);
    setup.FormShow();
    setup.KeySelect(JoySetup::kKeyFire, 37);
    setup.OkClick();
    EXPECT_EQ(Attr(1, "type"), "keys");
    EXPECT_EQ(Attr(1, "fire"), "37");
    ClearJoystickChangedMark();
}

// `c` is a reference into the logic, so after each click it shows the updated state without
// another GetControls call. The sequence goes key map, device, stick mode, buttons mode, and back
// to the key map, which also stops the live test.
TEST_F(JoySetupTest, EachOptionEnablesItsOwnControls)
{
    Attach("Pad A", 2, 4, 1);
    JoySetup setup(root);
    setup.FormShow();
    const JoySetup::Controls& c = setup.GetControls();
    EXPECT_TRUE(c.keyMapChecked);
    EXPECT_TRUE(c.keyListsEnabled);
    EXPECT_FALSE(c.deviceEnabled);
    EXPECT_FALSE(c.axesGroupEnabled);

    setup.JoyDevClick();
    EXPECT_FALSE(c.keyMapChecked);
    EXPECT_FALSE(c.keyListsEnabled);
    EXPECT_TRUE(c.deviceEnabled);
    EXPECT_TRUE(c.axesEnabled);
    EXPECT_TRUE(c.buttonsEnabled);
    EXPECT_FALSE(c.calibrateEnabled);

    setup.AxesClick();
    EXPECT_TRUE(c.axesGroupEnabled);
    EXPECT_TRUE(c.assocEnabled[JoySetup::kAxesFire]);
    EXPECT_FALSE(c.assocEnabled[JoySetup::kUp]);
    ASSERT_EQ(setup.AxesItems().size(), 2u);
    EXPECT_EQ(setup.AxesItems()[0].text, "X Axis & Y Axis");
    EXPECT_EQ(setup.AxesItems()[1].text, "Hat 0");

    setup.ButtonsClick();
    EXPECT_FALSE(c.axesGroupEnabled);
    EXPECT_FALSE(c.assocEnabled[JoySetup::kAxesFire]);
    EXPECT_TRUE(c.assocEnabled[JoySetup::kUp]);

    setup.KeyMapClick();
    EXPECT_FALSE(c.assocEnabled[JoySetup::kUp]);
    EXPECT_FALSE(setup.LiveTestRunning());
}

}  // namespace
