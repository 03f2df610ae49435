// Which connectors the pages' devices take, and a claim the user refuses half way.

#include "settings/logic/connector_claims.h"

#include <gtest/gtest.h>

// One row: the printer item, the Centronics list's index, and the connectors expected in asking
// order.
struct PrinterClaimCase {
    int item;
    int centronicsConnector;
    std::vector<int> connectors;
};
class PrinterClaims : public ::testing::TestWithParam<PrinterClaimCase> {};

TEST_P(PrinterClaims, ConnectorsOfEachPrinter) {
    EXPECT_EQ(PrinterConnectors(GetParam().item, GetParam().centronicsConnector), GetParam().connectors);
}

// The Centronics index changes only the Centronics item's connector, as the BT100 and Minigraf
// rows show.
INSTANTIATE_TEST_SUITE_P(Table, PrinterClaims, ::testing::Values(
    PrinterClaimCase{0, 0, {}},
    PrinterClaimCase{CdBt100, 2, {kConnectorK3}},
    PrinterClaimCase{CdGc01, 0, {kConnectorK5}},
    PrinterClaimCase{CdXy41xx, 0, {kConnectorK4}},
    PrinterClaimCase{CdMg0507, 1, {kConnectorK3}},
    PrinterClaimCase{CdZeta, 0, {kConnectorK3, kConnectorK4}},
    PrinterClaimCase{kPrinterCentronics, 0, {kConnectorK3}},
    PrinterClaimCase{kPrinterCentronics, 1, {kConnectorK4}},
    PrinterClaimCase{kPrinterCentronics, 2, {kConnectorK5}}));

TEST(FreePrinterConnectors, LeavesOtherDevicesWhereTheyAre) {
    // A Zeta on K3 alone and a Centronics on K5 are freed; the joystick and Musica stay.
    ConnectorTable t{CdZeta, CdJoystick, CdCentronics, CdMusica};
    FreePrinterConnectors(t);
    EXPECT_EQ(t, (ConnectorTable{CdNone, CdJoystick, CdNone, CdMusica}));
    ConnectorTable u{CdMg0507, CdXy41xx, CdGc01, CdMouse602};
    FreePrinterConnectors(u);
    // Each printer on its own connector is freed, while the mouse on K2 is not.
    EXPECT_EQ(u, (ConnectorTable{CdNone, CdNone, CdNone, CdMouse602}));
}

TEST(ClaimConnectors, RefusalLeavesNothingClaimed) {
    ConnectorTable t{CdNone, CdPmd32, CdNone, CdNone};
    std::vector<int> asked;
    const bool taken = ClaimConnectors(t, {kConnectorK3, kConnectorK4}, CdZeta, [&](int c) {
        asked.push_back(c);
        // The answer is yes only for a free connector. K3 is claimed, but K4 holds a PMD 32 and is
        // refused, so K3 is freed again.
        return t[c] == CdNone;
    });
    EXPECT_FALSE(taken);
    EXPECT_EQ(asked, (std::vector<int>{kConnectorK3, kConnectorK4}));
    // The table is back as it was, with the PMD 32 untouched.
    EXPECT_EQ(t, (ConnectorTable{CdNone, CdPmd32, CdNone, CdNone}));

    // The same table still takes a claim when every answer is yes.
    EXPECT_TRUE(ClaimConnectors(t, {kConnectorK5}, CdGc01, [](int) { return true; }));
    EXPECT_EQ(t[kConnectorK5], CdGc01);
}

TEST(MouseDeviceCode, ByListItem) {
    EXPECT_EQ(MouseDeviceCode(0), CdNone);
    EXPECT_EQ(MouseDeviceCode(1), CdMouse602);
    EXPECT_EQ(MouseDeviceCode(2), CdMousePoly08);
    EXPECT_TRUE(IsMouseCode(CdMousePoly08));
    EXPECT_FALSE(IsMouseCode(CdMusica));
}
