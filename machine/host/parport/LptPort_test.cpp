/*
 * Tests settings parsing through LptInitFrom with a table of attribute texts, the mapping from LPT
 * number to ppdev device, and a port that cannot be opened. The port state is shared by the whole
 * process, so each test sets what it later reads.
 */
#include "LptPort.h"

#include <gtest/gtest.h>

namespace {

struct LptPortCase {
    const char* text;
    int number;
    int base;
};

class LptPortSetting : public ::testing::TestWithParam<LptPortCase> {};

TEST_P(LptPortSetting, SelectsTheConfiguredPortOrLpt1)
{
    pugi::xml_document doc;
    pugi::xml_node printer = doc.append_child("Printer");
    // The nullptr case leaves the attribute out entirely, which is not the same as an empty text.
    if (GetParam().text)
        printer.append_attribute("lpt-port") = GetParam().text;
    ASSERT_TRUE(LptInitFrom(printer));
    EXPECT_EQ(LptGetNumber(), GetParam().number);
    EXPECT_EQ(LptGetBase(), GetParam().base);
}

// "2" has no base, so both values fall back to LPT1 at 378h; the number 2 is not kept.
INSTANTIATE_TEST_SUITE_P(Table, LptPortSetting, ::testing::Values(
    LptPortCase{"2,278", 2, 0x278},
    LptPortCase{"3,3bc", 3, 0x3BC},
    LptPortCase{"2", 1, 0x378},
    LptPortCase{"", 1, 0x378},
    LptPortCase{"x,278", 1, 0x378},
    LptPortCase{nullptr, 1, 0x378}));

TEST(LptPort, LptNumbersCountFromTheFirstPpdevDevice)
{
    EXPECT_EQ(LptDevicePath(1), "/dev/parport0");
    EXPECT_EQ(LptDevicePath(3), "/dev/parport2");
}

TEST(LptPort, APortThatCannotBeOpenedLeavesItNotReadyAndSilent)
{
    // Relies on /dev/parport76 not opening; the register calls that follow must then do nothing,
    // and the status must read 0.
    EXPECT_FALSE(LptOpen(77, 0x378));
    EXPECT_FALSE(LptIsReady());
    LptWriteData(0x55);
    LptWriteControl(0xC0);
    EXPECT_EQ(LptReadStatus(), 0);
    EXPECT_EQ(LptGetNumber(), 77);
    LptClose();
    EXPECT_FALSE(LptIsReady());
}

}  // namespace
