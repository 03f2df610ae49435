/*
 * Emulates the joystick interface on a GPIO board's 8255. The constructor keeps each slot's record
 * and turns its device list position into a controller instance id. It marks the slots shared when
 * both name one controller, installs read closures on port A and/or B while saving the board's
 * previous ones, and opens the controllers. Poll builds each slot's active-low byte from keys,
 * buttons, axes or a hat and stores it atomically. The closures put that byte on the port only
 * while the port's select bit in port C is high, and the destructor restores the saved closures.
 */
#include "Joy4004482.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "HostKeyState.h"
#include "IifGPIO.h"

namespace {
// Active-low bits of the joystick byte
constexpr uint8_t kDown = 0x01, kUp = 0x02, kRight = 0x04, kLeft = 0x08, kFire = 0x10;

// An index outside 0..31, such as an unassigned -1, never counts as pressed; bit 7 of a button's
// state marks it down.
bool ButtonDown(const JoyState& state, int32_t button)
{
    return button >= 0 && button < 32 && (state.buttons[button] & 0x80);
}
}  // namespace

Joy4004482::Joy4004482(IifGPIO* board, int mode, const JoyConfig* configs)
    : board(board), mode(mode < kPortAOnly || mode > kBothPorts ? kPortAOnly : mode)
{
    slotCount = this->mode == kBothPorts ? 2 : 1;
    auto controller = [](const JoyConfig& c) { return c.type >= JoyConfig::kAxes && c.type <= JoyConfig::kButtons; };
    // The set-up window rebuilds the list while the machine runs, so list positions are
    // turned into instance ids at once; Open finds the controller by its id.
    const auto& devices = JoyGetDeviceList();
    for (int i = 0; i < slotCount; ++i) {
        Slot& s = connectors[i];
        s.config = configs[i];
        const int d = s.config.device;
        if (controller(s.config) && d >= 0 && d < int(devices.size()))
            s.instanceId = devices[d].instanceId;
    }
    // The slots are shared only when both ids are valid and equal; Open then opens the controller
    // once, for slot 0, and Poll reads it once for both.
    if (slotCount == 2 && connectors[0].instanceId >= 0 && connectors[0].instanceId == connectors[1].instanceId)
        shared = true;
    if (board) {
        if (this->mode != kPortBOnly)
            previousA = board->SetReadClosure(ChipPIO8255::kPortA, MakeCallback<&Joy4004482::OnPortARead>(this));
        if (this->mode != kPortAOnly)
            previousB = board->SetReadClosure(ChipPIO8255::kPortB, MakeCallback<&Joy4004482::OnPortBRead>(this));
    }
    Open();
}

Joy4004482::~Joy4004482()
{
    Close(true);
    if (board) {
        if (mode != kPortBOnly)
            board->SetReadClosure(ChipPIO8255::kPortA, previousA);
        if (mode != kPortAOnly)
            board->SetReadClosure(ChipPIO8255::kPortB, previousB);
    }
}

void Joy4004482::Detach()
{
    board = nullptr;
}

void Joy4004482::Open()
{
    disabled = true;
    for (int i = 0; i < slotCount; ++i) {
        const JoyConfig& c = connectors[i].config;
        if (c.type == JoyConfig::kNone || c.type == JoyConfig::kKeys)
            continue;
        if (i == 1 && shared)
            continue;   // the second joystick reads the first one's controller
        connectors[i].controller.OpenInstance(connectors[i].instanceId);
    }
    disabled = false;
}

void Joy4004482::Close(bool release)
{
    disabled = true;
    for (int i = 0; i < slotCount; ++i)
        connectors[i].controller.Close();
}

void Joy4004482::OnPortARead()
{
    if (!board)
        return;
    // PC4 high selects the joystick; otherwise the port reads FFh, with nothing pressed.
    board->SetPortInput(0, board->TestPortBit(2, 4) ? PortValue(0) : 0xFF);
}

void Joy4004482::OnPortBRead()
{
    if (!board)
        return;
    // With both ports, port B shows slot 1; with port B only, its single record is slot 0.
    board->SetPortInput(1, board->TestPortBit(2, 0) ? PortValue(slotCount - 1) : 0xFF);
}

uint8_t Joy4004482::ReadKeys(const JoyConfig& c, const HostKeyState& keys) const
{
    const auto& table = JoyGetKeyTable();
    auto held = [&](int32_t index) { return index >= 0 && index < kJoyKeyCount && keys.IsDown(table[index].vk); };
    // Each held key clears its own bit, so opposite directions can be pressed together.
    uint8_t v = 0xFF;
    if (held(c.left))
        v &= ~kLeft;
    if (held(c.right))
        v &= ~kRight;
    if (held(c.up))
        v &= ~kUp;
    if (held(c.down))
        v &= ~kDown;
    if (held(c.fire))
        v &= ~kFire;
    return v;
}

uint8_t Joy4004482::ReadButtons(const JoyConfig& c, const JoyState& state)
{
    uint8_t v = 0xFF;
    if (ButtonDown(state, c.left))
        v &= ~kLeft;
    if (ButtonDown(state, c.right))
        v &= ~kRight;
    if (ButtonDown(state, c.up))
        v &= ~kUp;
    if (ButtonDown(state, c.down))
        v &= ~kDown;
    if (ButtonDown(state, c.fire))
        v &= ~kFire;
    return v;
}

int Joy4004482::AxisDirection(int32_t x, int32_t stickY, int threshold)
{
    const double y = -double(stickY);
    const double r = std::sqrt(double(x) * x + y * y);
    // A centred stick has no direction, even with no threshold.
    if (r == 0 || std::trunc(r / 128 * 100) < threshold)
        return -1;
    // acos of y / r gives the angle from up, 0..π; a stick left of centre mirrors it to π..2π, so
    // the angle runs clockwise.
    double a = std::acos(std::clamp(y / r, -1.0, 1.0));
    if (x < 0)
        a = 2 * std::numbers::pi - a;
    // The circle splits into eight 45° sectors from up. (100, -100) gives π/4, which is sector 1,
    // up-right; (-100, -101) gives about 5.50 rad, which is 7, up-left. A full 2π wraps to 0
    // through & 7.
    return int(std::trunc(a * 4 / std::numbers::pi)) & 7;
}

int Joy4004482::HatDirection(uint32_t pov)
{
    if ((pov & 0xFFFF) == 0xFFFF)
        return -1;
    // Rounds up to eighths of the circle: 9000 gives 2 (right), 13500 gives 3 (right and down),
    // and 33000 gives 8, which means no direction.
    const uint32_t d = (pov + 4499) / 4500;
    return d >= 8 ? -1 : int(d);
}

uint8_t Joy4004482::DirectionValue(int d)
{
    static constexpr uint8_t kBits[8] = {kUp,   kUp | kRight,  kRight, kRight | kDown,
                                         kDown, kLeft | kDown, kLeft,  kLeft | kUp};
    return d < 0 || d > 7 ? 0xFF : uint8_t(0xFF & ~kBits[d]);
}

uint8_t Joy4004482::ReadStick(const JoyConfig& c, const JoyState& state)
{
    int d = -1;
    if (c.type == JoyConfig::kAxes)
        d = AxisDirection(state.x, state.y, c.sensitivity);
    else if (c.pov >= 0 && c.pov < 4)
        d = HatDirection(state.pov[c.pov]);
    uint8_t v = DirectionValue(d);
    if (ButtonDown(state, c.fire))
        v &= ~kFire;
    return v;
}

void Joy4004482::Poll(const HostKeyState& keys)
{
    if (disabled)
        return;
    for (int i = 0; i < slotCount; ++i) {
        Slot& s = connectors[i];
        const JoyConfig& c = s.config;
        uint8_t v = 0xFF;
        if (c.type == JoyConfig::kKeys) {
            v = ReadKeys(c, keys);
        } else if (c.type != JoyConfig::kNone) {
            // A shared second slot reuses the state slot 0 has just read. If a read fails, an
            // unshared slot keeps its byte; with a shared controller the poll ends, and both slots
            // keep theirs.
            if (!(i == 1 && shared) && !s.controller.Read(lastState)) {
                if (shared)
                    return;
                continue;   // no controller: the joystick keeps its last byte
            }
            v = c.type == JoyConfig::kButtons ? ReadButtons(c, lastState) : ReadStick(c, lastState);
        }
        s.value.store(v, std::memory_order_relaxed);
    }
}
