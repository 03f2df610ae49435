/*
 * Tests the joystick interface at three levels. Parameter tables check the stick and hat direction
 * functions through the bytes they produce. A fixture with a real IifGPIO board in mode 0 drives
 * joysticks from host keys and reads them back through the ports, including after closing and
 * after deletion. Fixtures that attach SDL virtual controllers cover axes, a hat, buttons, a
 * shared controller, a missing one, and a device list rebuilt after an unplug.
 */
#include "Joy4004482.h"

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

#include "HostKeyState.h"
#include "IifGPIO.h"

namespace {

// Holds the stick's X and Y (-128..128, Y down), the threshold in per cent, and the expected byte.
struct StickCase {
    int32_t x, y;
    int threshold;
    uint8_t value;
};
class StickDirection : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickDirection, GivesTheDirectionBitsOfTheStick)
{
    const StickCase& c = GetParam();
    EXPECT_EQ(Joy4004482::DirectionValue(Joy4004482::AxisDirection(c.x, c.y, c.threshold)), c.value);
}

// For (1, 0) with threshold 0, r = 1 gives 0 per cent, which is not below 0, so even the slightest
// push reads as right (FBh).
INSTANTIATE_TEST_SUITE_P(Table, StickDirection, ::testing::Values(
    StickCase{128, 0, 60, 0xFB},      // right
    StickCase{0, -128, 60, 0xFD},     // up (Y counts down)
    StickCase{0, 128, 60, 0xFE},      // down
    StickCase{-128, 0, 60, 0xF7},     // left
    StickCase{100, -100, 60, 0xF9},   // exactly up-right
    StickCase{-100, -101, 60, 0xF5},  // up-left
    StickCase{58, 0, 60, 0xFF},       // 45 per cent, short of 60
    StickCase{77, 0, 60, 0xFB},       // 60 per cent
    StickCase{0, 0, 0, 0xFF},         // centred: no direction even without a threshold
    StickCase{1, 0, 0, 0xFB}));

struct HatCase {
    uint32_t pov;
    uint8_t value;
};
class HatDirection : public ::testing::TestWithParam<HatCase> {};

TEST_P(HatDirection, GivesTheDirectionBitsOfTheHat)
{
    EXPECT_EQ(Joy4004482::DirectionValue(Joy4004482::HatDirection(GetParam().pov)), GetParam().value);
}

// 0 is up (FDh); 13500 rounds to sector 3, right and down (FAh); 33000 reaches 8 and has no
// direction; a low word of FFFFh means centred, whatever the high word holds.
INSTANTIATE_TEST_SUITE_P(Table, HatDirection, ::testing::Values(
    HatCase{0, 0xFD}, HatCase{9000, 0xFB}, HatCase{13500, 0xFA}, HatCase{31500, 0xF5},
    HatCase{33000, 0xFF}, HatCase{0xFFFFFFFFu, 0xFF}, HatCase{0x0000FFFFu, 0xFF}));

// The key table's positions of the keys used below
int KeyIndex(uint8_t vk)
{
    const auto& table = JoyGetKeyTable();
    for (int i = 0; i < kJoyKeyCount; ++i)
        if (table[i].vk == vk)
            return i;
    return -1;
}

JoyConfig ArrowKeys()
{
    JoyConfig c;
    c.type = JoyConfig::kKeys;
    c.left = KeyIndex(kVkLeft);
    c.right = KeyIndex(kVkRight);
    c.up = KeyIndex(kVkUp);
    c.down = KeyIndex(kVkDown);
    c.fire = KeyIndex(kVkSpace);
    return c;
}

class JoystickPorts : public ::testing::Test {
protected:
    JoystickPorts()
    {
        board.Reset();
        board.WritePort(0x4F, 0x92, 0);   // mode 0: A and B input, C output
    }
    // Writes port C (4Eh) with PC4 set or clear, then reads port A (4Ch), which runs the
    // joystick's read closure; ReadB does the same with PC0 and port B (4Dh).
    uint8_t ReadA(bool pc4)
    {
        board.WritePort(0x4E, pc4 ? 0x10 : 0x00, 0);
        return board.ReadPort(0x4C, 0);
    }
    uint8_t ReadB(bool pc0)
    {
        board.WritePort(0x4E, pc0 ? 0x01 : 0x00, 0);
        return board.ReadPort(0x4D, 0);
    }
    IifGPIO board;
    HostKeyState keys;
};

TEST_F(JoystickPorts, KeysDriveTheJoystickWhilePC4IsHigh)
{
    const JoyConfig config = ArrowKeys();
    Joy4004482 joy(&board, Joy4004482::kPortAOnly, &config);
    keys.Set(kVkLeft, true);
    keys.Set(kVkRight, true);
    keys.Set(kVkSpace, true);
    joy.Poll(keys);
    // FFh less left 08h, right 04h and fire 10h.
    EXPECT_EQ(ReadA(true), 0xE3);   // left and right together, and fire
    EXPECT_EQ(ReadA(false), 0xFF);
}

TEST_F(JoystickPorts, EachPortHasItsOwnJoystick)
{
    JoyConfig configs[2] = {ArrowKeys(), JoyConfig{}};
    configs[1].type = JoyConfig::kKeys;
    configs[1].up = KeyIndex('W');
    Joy4004482 joy(&board, Joy4004482::kBothPorts, configs);
    keys.Set(kVkDown, true);
    keys.Set('W', true);
    joy.Poll(keys);
    // Port A's arrow keys see only down (FEh); slot 1 on port B sees only W, set as up (FDh).
    EXPECT_EQ(ReadA(true), 0xFE);
    EXPECT_EQ(ReadB(true), 0xFD);
    EXPECT_EQ(ReadB(false), 0xFF);
}

TEST_F(JoystickPorts, NothingIsPolledWhileClosed)
{
    const JoyConfig config = ArrowKeys();
    Joy4004482 joy(&board, Joy4004482::kPortBOnly, &config);
    // While the joystick is closed, Poll stores nothing, so port B keeps its initial FFh.
    joy.Close(false);
    keys.Set(kVkUp, true);
    joy.Poll(keys);
    EXPECT_EQ(ReadB(true), 0xFF);
    joy.Open();
    joy.Poll(keys);
    EXPECT_EQ(ReadB(true), 0xFD);
}

struct CountingReader {
    void OnRead() { ++reads; }
    int reads = 0;
};

TEST_F(JoystickPorts, DeletingTheJoystickGivesTheBoardItsReadersBack)
{
    CountingReader before;
    // The counter is installed before the joystick, so the joystick's constructor saves it and its
    // destructor puts it back.
    board.SetReadClosure(ChipPIO8255::kPortA, MakeCallback<&CountingReader::OnRead>(&before));
    const JoyConfig config = ArrowKeys();
    {
        Joy4004482 joy(&board, Joy4004482::kPortAOnly, &config);
        keys.Set(kVkUp, true);
        joy.Poll(keys);
        EXPECT_EQ(ReadA(true), 0xFD);
        EXPECT_EQ(before.reads, 0);
    }
    ReadA(true);   // reaches no deleted joystick
    EXPECT_EQ(before.reads, 1);
}

// A virtual game controller with two axes, six buttons and a hat.
class VirtualJoystick : public JoystickPorts {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(JoyInit());
        // Attaches a virtual game controller with 2 axes, 6 buttons and 1 hat. JoyEnumDevices then
        // lists it, and opening it here lets the test set its values.
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 1);
        ASSERT_GE(index, 0);
        JoyEnumDevices();
        driver = SDL_JoystickOpen(index);
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        if (driver)
            SDL_JoystickClose(driver);
        SDL_JoystickDetachVirtual(index);
        JoyDone();
    }
    int index = -1;
    SDL_Joystick* driver = nullptr;
};

TEST_F(VirtualJoystick, AxesWithFireFromAButton)
{
    JoyConfig c;
    c.type = JoyConfig::kAxes;
    c.fire = 2;
    c.sensitivity = 60;
    c.device = 0;
    Joy4004482 joy(&board, Joy4004482::kPortAOnly, &c);
    // Axis 0 pushed fully to one end reads as right (FBh); pressing button 2, the fire button,
    // then clears bit 4 as well (EBh).
    SDL_JoystickSetVirtualAxis(driver, 0, 32767);
    joy.Poll(keys);
    EXPECT_EQ(ReadA(true), 0xFB);
    SDL_JoystickSetVirtualButton(driver, 2, SDL_PRESSED);
    joy.Poll(keys);
    EXPECT_EQ(ReadA(true), 0xEB);
}

TEST_F(VirtualJoystick, HatAndButtonsOnTwoJoysticksSharingTheController)
{
    JoyConfig configs[2];
    configs[0].type = JoyConfig::kPov;
    configs[0].pov = 0;
    configs[0].device = 0;
    configs[1].type = JoyConfig::kButtons;
    configs[1].left = 0;
    configs[1].right = 1;
    configs[1].up = 3;
    configs[1].down = 4;
    configs[1].fire = 5;
    configs[1].device = 0;
    // Both records name device 0, so the slots share the controller and slot 1 reuses slot 0's
    // reading.
    Joy4004482 joy(&board, Joy4004482::kBothPorts, configs);
    SDL_JoystickSetVirtualHat(driver, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualButton(driver, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(driver, 5, SDL_PRESSED);
    joy.Poll(keys);
    // The hat at left-up clears left and up (F5h); port B's buttons 1 (right) and 5 (fire) clear
    // 04h and 10h (EBh).
    EXPECT_EQ(ReadA(true), 0xF5);
    EXPECT_EQ(ReadB(true), 0xEB);
}

TEST_F(VirtualJoystick, AControllerThatIsNotThereKeepsTheLastByte)
{
    JoyConfig c;
    c.type = JoyConfig::kButtons;
    c.up = 0;
    // Position 5 is past the end of the list, so the slot gets no instance id and its byte stays
    // at the initial FFh.
    c.device = 5;
    Joy4004482 joy(&board, Joy4004482::kPortAOnly, &c);
    joy.Poll(keys);
    EXPECT_EQ(ReadA(true), 0xFF);
}

// Two controllers told apart by name; the connectors name them by list position.
class TwoControllers : public JoystickPorts {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(JoyInit());
        // Different names and product ids tell the two pads apart; the assert below checks that
        // the list holds them in attach order.
        first = Attach("First pad", 0x101);
        second = Attach("Second pad", 0x102);
        JoyEnumDevices();
        ASSERT_EQ(JoyGetDeviceList().size(), 2u);
        ASSERT_EQ(JoyGetDeviceList()[0].instanceId, SDL_JoystickInstanceID(first));
    }
    void TearDown() override
    {
        for (SDL_Joystick* driver : {first, second})
            if (driver)
                SDL_JoystickClose(driver);
        // Detaches every virtual joystick still attached, from the highest index down, so each
        // removal leaves the indices still to visit unchanged.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        JoyDone();
    }
    SDL_Joystick* Attach(const char* name, Uint16 product)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.nbuttons = 4;
        desc.vendor_id = 0x1234;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0);
        return SDL_JoystickOpen(index);
    }
    // Unplugs the first pad, so the second one moves up in SDL's list.
    void UnplugFirst()
    {
        // The pad is found by its instance id, because its list index is not fixed.
        const SDL_JoystickID id = SDL_JoystickInstanceID(first);
        SDL_JoystickClose(first);
        first = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    SDL_Joystick* first = nullptr;
    SDL_Joystick* second = nullptr;
};

TEST_F(TwoControllers, ARebuiltListDoesNotMoveAJoystickToAnotherController)
{
    JoyConfig configs[2];
    for (int i = 0; i < 2; ++i) {
        configs[i].type = JoyConfig::kButtons;
        configs[i].up = 0;
        configs[i].device = i;
    }
    // The constructor binds slot 0 to the first pad's instance id and slot 1 to the second's,
    // before the list changes.
    Joy4004482 joy(&board, Joy4004482::kBothPorts, configs);
    joy.Close(false);   // the emulation pauses
    UnplugFirst();
    JoyEnumDevices();   // the set-up window refreshes its list: the second pad is now first
    ASSERT_EQ(JoyGetDeviceList().size(), 1u);
    joy.Open();         // and resumes

    SDL_JoystickSetVirtualButton(second, 0, SDL_PRESSED);
    joy.Poll(keys);
    EXPECT_EQ(ReadA(true), 0xFF);   // its pad is gone: the last byte stays
    // After the rebuild the second pad sits at position 0, yet port A does not follow it; port B,
    // still bound to the second pad's id, reads that pad's button 0 as up (FDh).
    EXPECT_EQ(ReadB(true), 0xFD);   // still the second pad
}

}  // namespace
