#pragma once
// The four connectors optional devices hang on, and which device each settings page has
// placed there. One device per connector: a page asks before it takes one.

#include <array>
#include <string>

constexpr int kConnectorK3 = 0;  // GPIO board, port 0
constexpr int kConnectorK4 = 1;  // GPIO board, port 1
constexpr int kConnectorK5 = 2;  // IMS-2 bus
constexpr int kConnectorK2 = 3;  // APPL
constexpr int kConnectorCount = 4;

// The device on a connector; 0 when it is free.
enum ConnectorDeviceCode : int {
    CdNone = 0,
    CdBt100 = 1,
    CdGc01 = 2,
    CdXy41xx = 3,
    CdMg0507 = 4,
    CdZeta = 5,
    CdCentronics = 6,
    CdJoystick = 7,
    CdPmd32 = 8,
    CdPmd30 = 9,
    CdKzd1 = 10,
    CdMouse602 = 11,
    CdMousePoly08 = 12,
    CdMusica = 13,
    CdMif85 = 14,
};

using ConnectorTable = std::array<int, kConnectorCount>;

// "K3 (GPIO0)" ... "K2 (APPL)"; empty outside 0 to 3.
std::string ConnectorName(int connector);

// The language key of a device's name ("text.Device.Bt100"); empty for a code that names
// no device.
std::string ConnectorDeviceNameKey(int code);

// The control that takes a device off its connector.
enum class DeviceSwitch { None, PrinterList, JoystickK3, JoystickK4, Pmd32Box, Pmd30Box, KzdBox, MouseList, SoundList };
DeviceSwitch DeviceSwitchFor(int code, int connector);

// Frees the connectors the device held once it is switched off: every connector of a
// device of the same kind (a printer may hold two), or just this one for a joystick, which
// each connector has of its own.
void ReleaseDevice(ConnectorTable& table, int code, int connector);

// The printer list item that the connectors say is chosen: BT100 on K3 or K4, GC01 on K5,
// XY 41xx on K4, Minigraf 0507 on K3, Zeta on both K3 and K4, else none unless a Centronics
// printer holds K3, K4 or K5.
int SelectPrinterFromConnectors(const ConnectorTable& table);
