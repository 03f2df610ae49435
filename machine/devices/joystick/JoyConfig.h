#pragma once
// What drives one emulated joystick (connector K3 = GPIO0 or K4 = GPIO1): five host keys, or a
// game controller's X and Y axes, one of its hats or five of its buttons. The joystick set-up
// window keeps one record per connector and stores it in the settings element
// "Controls" / "Joystick" / "Gpio0" or "Gpio1".

#include <array>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

struct JoyConfig {
    enum Type : int32_t { kNone = -1, kKeys = 0, kAxes = 1, kPov = 2, kButtons = 3 };

    int32_t type = kNone;
    // keys: position in the key table; buttons: button number 0-31; -1 none
    int32_t left = -1, right = -1, up = -1, down = -1;
    int32_t fire = -1;          // keys: key table position; the others: button number
    int32_t pov = -1;           // hat 0-3 for a pov configuration
    int32_t sensitivity = 60;   // axes: per cent of full deflection a direction needs
    int32_t device = -1;        // position in the controller list; found again by GUID
};

// "keys", "axes", "pov", "buttons", or "none" for anything else.
const char* JoyTypeText(int32_t type);
int32_t JoyTypeFromText(const std::string& text);

// Reads a connector's element. The controller is found in the current device list by its
// "guid" and, among identical controllers, by "device-order"; a controller configuration whose
// controller is not attached reads as none. A sensitivity outside 0-100 reads as 60, and the
// numbers that index a table are checked as CheckedJoyConfig does.
JoyConfig ReadJoyConfig(pugi::xml_node element);
// The record with every number that indexes a table checked: key positions 0-86 for keys,
// button numbers 0-31, hat numbers 0-3; others read as none. A checked record stays as it is.
JoyConfig CheckedJoyConfig(JoyConfig config);
// Writes the record with "connected" set, the controller's GUID for a controller configuration.
void WriteJoyConfig(pugi::xml_node element, const JoyConfig& config);

// The host keys a joystick can use: Windows virtual-key code and the name shown.
struct JoyKey {
    uint8_t vk;
    const char* name;
};
constexpr int kJoyKeyCount = 87;
const std::array<JoyKey, kJoyKeyCount>& JoyGetKeyTable();
