/*
 * Tests the key table order and the settings round trip, using SDL virtual controllers as attached
 * devices. The fixture starts the controller layer with dummy video and audio drivers. Attach adds
 * identical virtual controllers and refreshes the device list, and TearDown detaches them again.
 * Each test writes or builds a "Gpio0" element and checks what ReadJoyConfig gives back, including
 * how out-of-range numbers and missing controllers read.
 */
#include "JoyConfig.h"

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

#include "GamePad.h"

namespace {

TEST(JoyKeyTable, HoldsTheKeysInTheirOrder)
{
    // These positions are the block boundaries of the table: "Z" ends the letters at 25, "Enter"
    // follows the digits at 36, F1 starts at 49, ";" at 61 and "Num 0" at 72.
    const auto& t = JoyGetKeyTable();
    EXPECT_EQ(t[0].vk, 0x41);
    EXPECT_STREQ(t[25].name, "Z");
    EXPECT_EQ(t[26].vk, 0x30);
    EXPECT_STREQ(t[36].name, "Enter");
    EXPECT_EQ(t[49].vk, 0x70);
    EXPECT_STREQ(t[61].name, ";");
    EXPECT_STREQ(t[72].name, "Num 0");
    EXPECT_STREQ(t[86].name, "Num .");
    EXPECT_EQ(t[86].vk, 0x6E);
}

class JoyConfigSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dummy drivers are set before JoyInit so SDL can start without a display or sound
        // device.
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
    void Attach(int count)
    {
        for (int i = 0; i < count; ++i)
            attached.insert(attached.begin(), SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1));
        // The device list is refreshed so JoyGetDeviceList and ReadJoyConfig see the new
        // controllers.
        JoyEnumDevices();
    }
    pugi::xml_node Element() { return doc.append_child("Gpio0"); }

    std::vector<int> attached;
    pugi::xml_document doc;
};

TEST_F(JoyConfigSettings, KeysAreWrittenWithoutAGuidAndReadBack)
{
    JoyConfig c;
    c.type = JoyConfig::kKeys;
    // Positions 46, 48 and 37 are "Left", "Right" and "Space" in the key table.
    c.left = 46;
    c.right = 48;
    c.fire = 37;
    c.sensitivity = -1;
    pugi::xml_node e = Element();
    WriteJoyConfig(e, c);
    EXPECT_STREQ(e.attribute("type").value(), "keys");
    EXPECT_STREQ(e.attribute("guid").value(), "");
    EXPECT_STREQ(e.attribute("sensitivity").value(), "-1");
    EXPECT_STREQ(e.attribute("connected").value(), "true");
    const JoyConfig back = ReadJoyConfig(e);
    EXPECT_EQ(back.type, JoyConfig::kKeys);
    EXPECT_EQ(back.left, 46);
    EXPECT_EQ(back.right, 48);
    EXPECT_EQ(back.fire, 37);
    // The -1 written above is outside 0-100, so it reads back as 60.
    EXPECT_EQ(back.sensitivity, 60);
}

TEST_F(JoyConfigSettings, TheSecondOfTwoIdenticalControllersIsFoundAgain)
{
    Attach(2);
    JoyConfig c;
    c.type = JoyConfig::kAxes;
    c.fire = 1;
    c.sensitivity = 40;
    // Two controllers from the same Attach share a GUID, so only the written ordinal lets the read
    // find device 1 rather than device 0.
    c.device = 1;
    pugi::xml_node e = Element();
    WriteJoyConfig(e, c);
    EXPECT_EQ(std::string(e.attribute("guid").value()), GuidToText(JoyGetDeviceList()[1].guid));
    const JoyConfig back = ReadJoyConfig(e);
    EXPECT_EQ(back.type, JoyConfig::kAxes);
    EXPECT_EQ(back.device, 1);
    EXPECT_EQ(back.sensitivity, 40);
}

TEST_F(JoyConfigSettings, AControllerThatIsNotAttachedReadsAsNone)
{
    pugi::xml_node e = Element();
    e.append_attribute("type") = "buttons";
    e.append_attribute("guid") = "00000003,045E,0000,8E,02,00,00,14,01,00,00";
    e.append_attribute("left") = "3";
    e.append_attribute("sensitivity") = "150";
    // No controller is attached, so the GUID is not found and the buttons record resets: "left"
    // becomes -1 and the sensitivity of 150 becomes 60.
    const JoyConfig back = ReadJoyConfig(e);
    EXPECT_EQ(back.type, JoyConfig::kNone);
    EXPECT_EQ(back.left, -1);
    EXPECT_EQ(back.sensitivity, 60);
    EXPECT_EQ(back.device, -1);
}

// Numbers read from the settings that index a table; out of range they read as none, for the
// machine and the set-up window alike.
struct StoredCase {
    const char* type;
    int left, right, up, down, fire, pov;
    int wantLeft, wantRight, wantUp, wantDown, wantFire, wantPov;
};
class StoredRanges : public JoyConfigSettings, public ::testing::WithParamInterface<StoredCase> {};
TEST_P(StoredRanges, NumbersOutsideTheirTableReadAsNone)
{
    Attach(1);
    const StoredCase& s = GetParam();
    pugi::xml_node e = Element();
    e.append_attribute("type") = s.type;
    e.append_attribute("guid") = GuidToText(JoyGetDeviceList()[0].guid).c_str();
    e.append_attribute("left") = s.left;
    e.append_attribute("right") = s.right;
    e.append_attribute("up") = s.up;
    e.append_attribute("down") = s.down;
    e.append_attribute("fire") = s.fire;
    e.append_attribute("pov") = s.pov;
    e.append_attribute("sensitivity") = 40;
    const JoyConfig c = ReadJoyConfig(e);
    EXPECT_EQ(c.type, JoyTypeFromText(s.type));
    EXPECT_EQ(c.left, s.wantLeft);
    EXPECT_EQ(c.right, s.wantRight);
    EXPECT_EQ(c.up, s.wantUp);
    EXPECT_EQ(c.down, s.wantDown);
    EXPECT_EQ(c.fire, s.wantFire);
    EXPECT_EQ(c.pov, s.wantPov);
    EXPECT_EQ(c.sensitivity, 40);
    const JoyConfig again = CheckedJoyConfig(c);   // checking twice changes nothing
    EXPECT_EQ(again.fire, c.fire);
    EXPECT_EQ(again.pov, c.pov);
}
// Traced: for keys, up 87 and down -5 become -1 but pov 9 stays because keys never check the hat.
// For buttons, right 32, up 1000 and fire -2 become -1. For axes, fire 32 becomes -1. For pov, hat
// 4 becomes -1 while hat 3 and button 31 stay.
INSTANTIATE_TEST_SUITE_P(Table, StoredRanges, ::testing::Values(
    // type, left, right, up, down, fire, pov, then the values read
    StoredCase{"keys", 0, 86, 87, -5, 40, 9, 0, 86, -1, -1, 40, 9},
    StoredCase{"buttons", 31, 32, 1000, 0, -2, -1, 31, -1, -1, 0, -1, -1},
    StoredCase{"axes", -1, -1, -1, -1, 32, -1, -1, -1, -1, -1, -1, -1},
    StoredCase{"pov", -1, -1, -1, -1, 31, 4, -1, -1, -1, -1, 31, -1},
    StoredCase{"pov", -1, -1, -1, -1, 0, 3, -1, -1, -1, -1, 0, 3}));

}  // namespace
