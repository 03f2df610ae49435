/*
 * Lists the host's game controllers through SDL's joystick subsystem and reads one of them into
 * the joystick record. JoyInit starts the subsystem and fills the shared device list, which
 * JoyEnumDevices rebuilds and JoyFindDevice searches by GUID and ordinal. JoyController opens a
 * list entry through its SDL instance id and polls it with SDL_JoystickUpdate, since SDL events
 * are ignored. JoyInit must come before any open; after JoyDone an open controller's Close no
 * longer calls SDL and its Read fails.
 */
#include "GamePad.h"

#include <cstdio>

#include <SDL.h>

namespace {

// Whether the subsystem is up; only JoyInit and JoyDone change it.
bool initialized = false;
std::vector<JoyDevice> devices;

SDL_Joystick* AsJoystick(void* handle)
{
    return static_cast<SDL_Joystick*>(handle);
}

}  // namespace

JoyGuid JoyGuid::FromBytes(const uint8_t b[16])
{
    JoyGuid g;
    // Little-endian: the first byte is the low byte of data1.
    g.data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    g.data2 = uint16_t(b[4] | b[5] << 8);
    g.data3 = uint16_t(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = b[8 + i];
    return g;
}

std::string GuidToText(const JoyGuid& g)
{
    // The formatted GUID is 42 characters, well inside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%08X,%04X,%04X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X",
                  unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

bool TextToGuid(std::string_view text, JoyGuid& guid)
{
    // sscanf needs a terminated string, which a string_view need not be.
    const std::string copy(text);
    unsigned int v[11];
    if (std::sscanf(copy.c_str(), "%X,%X,%X,%X,%X,%X,%X,%X,%X,%X,%X", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]) != 11)
        return false;
    // Each cast keeps only the field's low bits, and text after the eleventh number is ignored.
    guid.data1 = v[0];
    guid.data2 = uint16_t(v[1]);
    guid.data3 = uint16_t(v[2]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = uint8_t(v[3 + i]);
    return true;
}

bool JoyInit()
{
    if (initialized)
        return true;
    // The emulator reads controllers while its window is in the background too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    // Nobody pumps SDL's event queue: the state is read with SDL_JoystickUpdate instead.
    SDL_JoystickEventState(SDL_IGNORE);
    initialized = true;
    JoyEnumDevices();
    return true;
}

void JoyDone()
{
    // Cleared even when not started, so the list is empty after any JoyDone.
    devices.clear();
    if (!initialized)
        return;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    initialized = false;
}

void JoyEnumDevices()
{
    devices.clear();
    if (!initialized)
        return;
    SDL_JoystickUpdate();   // also notices controllers attached or removed since the last call
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        JoyDevice d;
        const SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(i);
        d.guid = JoyGuid::FromBytes(sdlGuid.data);
        const char* name = SDL_JoystickNameForIndex(i);
        d.name = name ? name : "";
        d.instanceId = SDL_JoystickGetDeviceInstanceID(i);
        // The ordinal counts earlier entries with the same GUID: two identical pads get 0 and 1.
        for (const JoyDevice& other : devices)
            if (other.guid == d.guid)
                ++d.ordinal;
        devices.push_back(std::move(d));
    }
}

const std::vector<JoyDevice>& JoyGetDeviceList()
{
    return devices;
}

int JoyFindDevice(const JoyGuid& guid, int ordinal)
{
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].guid == guid && devices[i].ordinal == ordinal)
            return int(i);
    return -1;
}

int32_t JoyScaleAxis(int16_t value)
{
    // The divisor follows the sign so both ends reach the limits: 32767 gives 128, -32768 gives
    // -128, 16384 gives 64, and 255 truncates to 0.
    return value >= 0 ? int32_t(value) * 128 / 32767 : int32_t(value) * 128 / 32768;
}

uint32_t JoyHatToPov(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // Centred and any combination not listed, such as up with down, report FFFFFFFFh.
    default: return 0xFFFFFFFFu;
    }
}

JoyController::~JoyController()
{
    Close();
}

bool JoyController::Open(int deviceIndex)
{
    // Closing first means a failed open leaves nothing open.
    Close();
    if (!initialized || deviceIndex < 0 || deviceIndex >= int(devices.size()))
        return false;
    return OpenInstance(devices[deviceIndex].instanceId);
}

bool JoyController::OpenInstance(int32_t instanceId)
{
    Close();
    if (!initialized || instanceId < 0)
        return false;
    // SDL's device indexes shift as controllers come and go; the instance id does not.
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId) {
            // When no device has the id, handle_ stays null from Close and false is returned.
            handle_ = SDL_JoystickOpen(i);
            break;
        }
    }
    return handle_ != nullptr;
}

void JoyController::Close()
{
    // After JoyDone the handle is dropped without an SDL call.
    if (handle_ && initialized)
        SDL_JoystickClose(AsJoystick(handle_));
    handle_ = nullptr;
}

bool JoyController::Read(JoyState& state)
{
    if (!handle_ || !initialized)
        return false;
    SDL_Joystick* j = AsJoystick(handle_);
    // Events are ignored, so this refreshes the state the getters read.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(j))
        return false;
    // Starting from a default record leaves missing axes at 0 and missing hats centred.
    JoyState s;
    if (SDL_JoystickNumAxes(j) >= 2) {
        s.x = JoyScaleAxis(SDL_JoystickGetAxis(j, 0));
        s.y = JoyScaleAxis(SDL_JoystickGetAxis(j, 1));
    }
    const int hats = HatCount();
    for (int i = 0; i < hats; ++i)
        s.pov[i] = JoyHatToPov(SDL_JoystickGetHat(j, i));
    const int buttons = ButtonCount();
    for (int i = 0; i < buttons; ++i)
        s.buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    state = s;
    return true;
}

bool JoyController::HasAxes() const
{
    return handle_ && SDL_JoystickNumAxes(AsJoystick(handle_)) >= 2;
}

int JoyController::HatCount() const
{
    if (!handle_)
        return 0;
    const int n = SDL_JoystickNumHats(AsJoystick(handle_));
    // Clamped to the record's four pov slots, the bound that Read's loop relies on.
    return n < 0 ? 0 : n > 4 ? 4 : n;
}

int JoyController::ButtonCount() const
{
    if (!handle_)
        return 0;
    const int n = SDL_JoystickNumButtons(AsJoystick(handle_));
    // At most 32, the size of the record's button array.
    return n < 0 ? 0 : n > 32 ? 32 : n;
}
