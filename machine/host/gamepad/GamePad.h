#pragma once
// Game controllers of the host through SDL2's joystick layer: the list of attached controllers
// and the state of one controller in the 80-byte joystick record the joystick interface and its
// set-up window read. All calls belong to the GUI thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A controller's GUID in the settings' form: a 32-bit part, two 16-bit parts and eight bytes.
// It holds SDL's 16-byte device GUID read as a little-endian GUID structure.
struct JoyGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    static JoyGuid FromBytes(const uint8_t bytes[16]);
    friend bool operator==(const JoyGuid&, const JoyGuid&) = default;
};

// "%08X,%04X,%04X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X"
std::string GuidToText(const JoyGuid& guid);
// True when all eleven numbers were read.
bool TextToGuid(std::string_view text, JoyGuid& guid);

struct JoyDevice {
    JoyGuid guid;
    std::string name;
    // Identical controllers share a GUID; this is the device's place among those that have it.
    int ordinal = 0;
    int32_t instanceId = -1;   // SDL's id of the attached device
};

bool JoyInit();        // false when the host's joystick layer cannot start
void JoyDone();
void JoyEnumDevices(); // rebuilds the list from the attached controllers
const std::vector<JoyDevice>& JoyGetDeviceList();
// The list position of the ordinal-th device with that GUID, or -1.
int JoyFindDevice(const JoyGuid& guid, int ordinal = 0);

// The controller state as the joystick record lays it out: X and Y scaled to -128..128 (other
// axes unused, 0), four hats in hundredths of a degree clockwise from up (FFFFFFFFh centred),
// 32 buttons with bit 7 set while held.
struct JoyState {
    int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
    int32_t slider[2] = {0, 0};
    uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t buttons[32] = {};
};
static_assert(sizeof(JoyState) == 80, "the joystick record is 80 bytes");

int32_t JoyScaleAxis(int16_t value);          // -32768..32767 to -128..128
uint32_t JoyHatToPov(uint8_t sdlHat);         // SDL hat bits to hundredths of a degree

// One opened controller of the device list.
class JoyController {
public:
    JoyController() = default;
    ~JoyController();
    JoyController(const JoyController&) = delete;
    JoyController& operator=(const JoyController&) = delete;

    bool Open(int deviceIndex);   // false when the index is outside the list or it is gone
    // The attached controller with that SDL instance id, wherever the list now puts it; false
    // when it is gone. An id stays with one controller until it is unplugged.
    bool OpenInstance(int32_t instanceId);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // Reads the current state; false (state untouched) when nothing is open or it was unplugged.
    bool Read(JoyState& state);

    bool HasAxes() const;   // X and Y
    int HatCount() const;   // at most 4
    int ButtonCount() const;   // at most 32

private:
    void* handle_ = nullptr;   // SDL_Joystick
};
