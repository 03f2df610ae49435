// The connector table: which printer it says is chosen, and what switching a device off frees.

#include "settings/logic/connectors.h"

#include <gtest/gtest.h>

// A table and the printer item it should select.
struct PrinterCase { ConnectorTable table; int item; };
class PrinterFromConnectors : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterFromConnectors, SelectsTheItem) {
    EXPECT_EQ(SelectPrinterFromConnectors(GetParam().table), GetParam().item);
}

// The last row holds only non-printer devices, which select item 0.
INSTANTIATE_TEST_SUITE_P(Table, PrinterFromConnectors, ::testing::Values(
    PrinterCase{{CdZeta, 0, 0, 0}, 0},                  // a half-recorded Zeta does not count
    PrinterCase{{CdZeta, CdZeta, 0, 0}, 5},
    PrinterCase{{0, CdBt100, CdCentronics, 0}, 1},      // BT100 on K4 whatever K5 holds
    PrinterCase{{0, 0, CdGc01, 0}, 2},
    PrinterCase{{0, CdXy41xx, 0, 0}, 3},
    PrinterCase{{CdMg0507, 0, 0, 0}, 4},
    PrinterCase{{0, 0, CdCentronics, 0}, 6},
    PrinterCase{{CdJoystick, CdPmd32, 0, CdMusica}, 0}));

TEST(Connectors, NamesAndDeviceKeys) {
    EXPECT_EQ(ConnectorName(kConnectorK3), "K3 (GPIO0)");
    EXPECT_EQ(ConnectorName(kConnectorK2), "K2 (APPL)");
    // Index 4 lies past K2 and names nothing.
    EXPECT_EQ(ConnectorName(4), "");
    EXPECT_EQ(ConnectorDeviceNameKey(CdPmd32), "text.Device.Pmd32");
    EXPECT_EQ(ConnectorDeviceNameKey(CdMif85), "text.Device.MIF85");
    EXPECT_EQ(ConnectorDeviceNameKey(15), "");
    // Code 0 means a free connector and has no name.
    EXPECT_EQ(ConnectorDeviceNameKey(0), "");
}

TEST(Connectors, SwitchingADeviceOffFreesWhatItHeld) {
    ConnectorTable zeta{CdZeta, CdZeta, 0, CdMusica};
    // Switching the Zeta off from K3 frees K4 too, while the Musica on K2 stays.
    ReleaseDevice(zeta, CdZeta, kConnectorK3);
    EXPECT_EQ(zeta, (ConnectorTable{0, 0, 0, CdMusica}));

    ConnectorTable joysticks{CdJoystick, CdJoystick, 0, 0};
    // Only the joystick on K4 goes, since each connector's joystick is its own.
    ReleaseDevice(joysticks, CdJoystick, kConnectorK4);
    EXPECT_EQ(joysticks, (ConnectorTable{CdJoystick, 0, 0, 0}));

    ConnectorTable mouse{0, 0, 0, CdMouse602};
    // The mouse switch clears the mouse on K2.
    ReleaseDevice(mouse, CdMouse602, kConnectorK2);
    EXPECT_EQ(mouse, (ConnectorTable{0, 0, 0, 0}));
    EXPECT_EQ(DeviceSwitchFor(CdJoystick, kConnectorK3), DeviceSwitch::JoystickK3);
    // K2 is not K3, so its joystick falls to the K4 control.
    EXPECT_EQ(DeviceSwitchFor(CdJoystick, kConnectorK2), DeviceSwitch::JoystickK4);
}
