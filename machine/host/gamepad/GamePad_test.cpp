/*
 * Tests GUID text conversion, axis scaling and hat conversion by table, and device listing and
 * reading with SDL virtual joysticks. The fixture starts the joystick layer under dummy video and
 * audio drivers. It attaches virtual controllers on demand and detaches them before JoyDone.
 */
#include "GamePad.h"

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(JoyGuidText, WritesElevenUpperCaseFieldsAndReadsThemBack)
{
    const uint8_t bytes[16] = {0x03, 0x00, 0xAB, 0xCD, 0x5E, 0x04, 0x00, 0x00,
                               0x8E, 0x02, 0x00, 0x00, 0x14, 0x01, 0x00, 0x00};
    const JoyGuid guid = JoyGuid::FromBytes(bytes);
    const std::string text = GuidToText(guid);
    // data1 shows the first four bytes read low byte first.
    EXPECT_EQ(text, "CDAB0003,045E,0000,8E,02,00,00,14,01,00,00");
    JoyGuid back;
    ASSERT_TRUE(TextToGuid(text, back));
    EXPECT_EQ(back, guid);
}

TEST(JoyGuidText, RefusesTextWithFewerThanElevenNumbers)
{
    JoyGuid guid;
    EXPECT_FALSE(TextToGuid("", guid));
    EXPECT_FALSE(TextToGuid("CDAB0003,045E,0000,8E,02,00,00,14,01,00", guid));
    // The braced, dashed form fails at its first character.
    EXPECT_FALSE(TextToGuid("{CDAB0003-045E-0000-8E02-000014010000}", guid));
}

struct AxisCase {
    int16_t raw;
    int32_t scaled;
};
class AxisScale : public ::testing::TestWithParam<AxisCase> {};
TEST_P(AxisScale, MapsTheFullRangeOntoPlusMinus128)
{
    EXPECT_EQ(JoyScaleAxis(GetParam().raw), GetParam().scaled);
}
INSTANTIATE_TEST_SUITE_P(Table, AxisScale, ::testing::Values(
    AxisCase{0, 0}, AxisCase{32767, 128}, AxisCase{-32768, -128}, AxisCase{16384, 64},
    AxisCase{-16384, -64}, AxisCase{255, 0}));

struct HatCase {
    uint8_t hat;
    uint32_t pov;
};
class HatPov : public ::testing::TestWithParam<HatCase> {};
TEST_P(HatPov, GivesHundredthsOfADegreeClockwiseFromUp)
{
    EXPECT_EQ(JoyHatToPov(GetParam().hat), GetParam().pov);
}
INSTANTIATE_TEST_SUITE_P(Table, HatPov, ::testing::Values(
    HatCase{SDL_HAT_CENTERED, 0xFFFFFFFFu}, HatCase{SDL_HAT_UP, 0}, HatCase{SDL_HAT_RIGHT, 9000},
    HatCase{SDL_HAT_DOWN, 18000}, HatCase{SDL_HAT_LEFTUP, 31500}, HatCase{SDL_HAT_RIGHTDOWN, 13500}));

class VirtualController : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(JoyInit());
    }
    void TearDown() override
    {
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
        JoyDone();
    }
    int Attach()
    {
        // Two axes, six buttons and one hat, the counts that the reading test checks.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 1);
        EXPECT_GE(index, 0);
        // Newest first, so detaching never shifts the index of one still to be detached.
        attached.insert(attached.begin(), index);   // detach from the last one back
        return index;
    }
    std::vector<int> attached;
};

TEST_F(VirtualController, IdenticalControllersShareAGuidAndDifferByOrdinal)
{
    Attach();
    Attach();
    // JoyInit listed the devices before these were attached, so the list is rebuilt.
    JoyEnumDevices();
    const auto& list = JoyGetDeviceList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].guid, list[1].guid);
    EXPECT_EQ(list[0].ordinal, 0);
    EXPECT_EQ(list[1].ordinal, 1);
    EXPECT_EQ(JoyFindDevice(list[0].guid, 1), 1);
    // Only two devices share the GUID, so ordinal 2 matches none.
    EXPECT_EQ(JoyFindDevice(list[0].guid, 2), -1);
}

TEST_F(VirtualController, ReadsAxesHatAndButtonsIntoTheJoystickRecord)
{
    const int index = Attach();
    JoyEnumDevices();
    // The test's own handle sets the virtual inputs that pad then reads.
    SDL_Joystick* driver = SDL_JoystickOpen(index);
    ASSERT_NE(driver, nullptr);

    JoyController pad;
    ASSERT_TRUE(pad.Open(0));
    EXPECT_TRUE(pad.HasAxes());
    EXPECT_EQ(pad.HatCount(), 1);
    EXPECT_EQ(pad.ButtonCount(), 6);

    SDL_JoystickSetVirtualAxis(driver, 0, 32767);
    SDL_JoystickSetVirtualAxis(driver, 1, -32768);
    SDL_JoystickSetVirtualHat(driver, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualButton(driver, 4, SDL_PRESSED);
    JoyState state;
    // Read's SDL_JoystickUpdate picks up the values just set.
    ASSERT_TRUE(pad.Read(state));
    EXPECT_EQ(state.x, 128);
    EXPECT_EQ(state.y, -128);
    EXPECT_EQ(state.pov[0], 31500u);
    // The controller has one hat, so the second slot keeps its centred default.
    EXPECT_EQ(state.pov[1], 0xFFFFFFFFu);
    EXPECT_EQ(state.buttons[4], 0x80);
    EXPECT_EQ(state.buttons[3], 0);

    SDL_JoystickClose(driver);
    pad.Close();
    // After Close there is no handle, so Read fails.
    EXPECT_FALSE(pad.Read(state));
}

TEST_F(VirtualController, AnIndexOutsideTheListOpensNothing)
{
    JoyController pad;
    // No controller is attached, so the list is empty and both indexes fall outside it.
    EXPECT_FALSE(pad.Open(0));
    EXPECT_FALSE(pad.Open(-1));
}

}  // namespace
