/*
 * Gives connectors and devices their names and tells which settings control switches a device off.
 * It frees the connectors when a device is switched off. It also reads back from the table which
 * printer item is chosen. Out-of-range connectors and codes give an empty name.
 */
#include "settings/logic/connectors.h"

std::string ConnectorName(int connector) {
    // Indexed by the connector constants, so K2 comes last at index 3.
    static const char* const names[] = {"K3 (GPIO0)", "K4 (GPIO1)", "K5 (IMS-2)", "K2 (APPL)"};
    return connector >= 0 && connector < kConnectorCount ? names[connector] : "";
}

std::string ConnectorDeviceNameKey(int code) {
    static const char* const keys[] = {"",
                                       "text.Device.Bt100",
                                       "text.Device.Gc01",
                                       "text.Device.XY41xx",
                                       "text.Device.Mg0507",
                                       "text.Device.Zeta",
                                       "text.Device.Printer",
                                       "text.Device.Joystick",
                                       "text.Device.Pmd32",
                                       "text.Device.Pmd30",
                                       "text.Device.Kzd1",
                                       "text.Device.Mouse602",
                                       "text.Device.MousePoly08",
                                       "text.Device.Musica",
                                       "text.Device.MIF85"};
    // The array index is the device code. Zero, negative codes and codes past CdMif85 give an
    // empty key.
    return code > 0 && code <= CdMif85 ? keys[code] : "";
}

DeviceSwitch DeviceSwitchFor(int code, int connector) {
    switch (code) {
    case CdBt100: case CdGc01: case CdXy41xx: case CdMg0507: case CdZeta: case CdCentronics:
        return DeviceSwitch::PrinterList;
    // Only the joystick's control depends on the connector. Any connector other than K3, K2
    // included, gives JoystickK4.
    case CdJoystick: return connector == kConnectorK3 ? DeviceSwitch::JoystickK3 : DeviceSwitch::JoystickK4;
    case CdPmd32: return DeviceSwitch::Pmd32Box;
    case CdPmd30: return DeviceSwitch::Pmd30Box;
    case CdKzd1: return DeviceSwitch::KzdBox;
    case CdMouse602: case CdMousePoly08: return DeviceSwitch::MouseList;
    case CdMusica: case CdMif85: return DeviceSwitch::SoundList;
    default: return DeviceSwitch::None;
    }
}

// Every other device clears all entries of its kind. For example, a Zeta on K3 and K4 clears both,
// since both belong to PrinterList, while a Musica on K2 stays because it belongs to SoundList.
void ReleaseDevice(ConnectorTable& table, int code, int connector) {
    const DeviceSwitch kind = DeviceSwitchFor(code, connector);
    if (kind == DeviceSwitch::None) return;
    // A joystick frees only its own connector, and only if a joystick still stands there.
    if (code == CdJoystick) {
        if (connector >= 0 && connector < kConnectorCount && table[connector] == CdJoystick) table[connector] = CdNone;
        return;
    }
    for (int& entry : table)
        if (entry != CdNone && DeviceSwitchFor(entry, connector) == kind) entry = CdNone;
}

int SelectPrinterFromConnectors(const ConnectorTable& t) {
    // The checks run in this order, so BT100 wins over anything else: {0, BT100, Centronics, 0}
    // gives 1. A Zeta needs both K3 and K4.
    if (t[kConnectorK3] == CdBt100 || t[kConnectorK4] == CdBt100) return 1;
    if (t[kConnectorK5] == CdGc01) return 2;
    if (t[kConnectorK4] == CdXy41xx) return 3;
    if (t[kConnectorK3] == CdMg0507) return 4;
    if (t[kConnectorK3] == CdZeta && t[kConnectorK4] == CdZeta) return 5;
    if (t[kConnectorK3] != CdCentronics && t[kConnectorK4] != CdCentronics && t[kConnectorK5] != CdCentronics) return 0;
    return 6;
}
