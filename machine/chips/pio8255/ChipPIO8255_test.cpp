#include "ChipPIO8255.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A device on the chip's pins that logs every notification it gets.
struct Probe {
    ChipPIO8255& pio;
    std::vector<std::string> log;
    std::vector<uint8_t> modes;
    uint8_t answerA = 0x5A;

    explicit Probe(ChipPIO8255& chip) : pio(chip) {}

    void OnWriteA() { log.push_back("wA=" + std::to_string(pio.GetOutput(0))); }
    void OnWriteB() { log.push_back("wB=" + std::to_string(pio.GetOutput(1))); }
    void OnWriteC() { log.push_back("wC"); }
    void OnWriteCU() { log.push_back("wCU"); }
    void OnWriteCL() { log.push_back("wCL"); }
    void OnReadA()
    {
        log.push_back("rA");
        pio.SetInput(0, answerA);
    }
    void OnReadC() { log.push_back("rC"); }
    void OnReadCU() { log.push_back("rCU"); }
    void OnReadCL() { log.push_back("rCL"); }
    void OnMode(uint8_t control) { modes.push_back(control); }

    void WireHalves()
    {
        pio.SetWriteClosure(ChipPIO8255::kPortCUpper, MakeCallback<&Probe::OnWriteCU>(this));
        pio.SetWriteClosure(ChipPIO8255::kPortCLower, MakeCallback<&Probe::OnWriteCL>(this));
    }
    void WireAll()
    {
        pio.SetWriteClosure(ChipPIO8255::kPortA, MakeCallback<&Probe::OnWriteA>(this));
        pio.SetWriteClosure(ChipPIO8255::kPortB, MakeCallback<&Probe::OnWriteB>(this));
        WireHalves();
        pio.SetReadClosure(ChipPIO8255::kPortA, MakeCallback<&Probe::OnReadA>(this));
        pio.SetModeClosure(MakeCallback<&Probe::OnMode>(this));
    }
};

TEST(Pio8255, ResetGivesMode0AllInputs)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x80);
    pio.Reset(true);
    EXPECT_EQ(pio.Read(3), 0x9B);
    EXPECT_EQ(pio.Read(0), 0xFF);
    EXPECT_EQ(pio.Read(1), 0xFF);
    EXPECT_EQ(pio.Read(4), 0x00);
    EXPECT_EQ(pio.GetOutput(3), 0xFF);
    EXPECT_FALSE(pio.GetOutputBit(7, 0));
}

TEST(Pio8255, Mode0OutputReadsLatchAndedWithPins)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x80);   // all outputs
    pio.Write(0, 0x0F);
    pio.SetInput(0, 0xF0);
    EXPECT_EQ(pio.Read(0), 0x00);
    pio.Write(1, 0x3C);
    pio.SetInput(1, 0x00);
    EXPECT_EQ(pio.Read(1), 0x3C);
    EXPECT_EQ(pio.GetOutput(0), 0x0F);
}

TEST(Pio8255, ModeThreeIsStoredAsModeTwo)
{
    ChipPIO8255 pio;
    pio.Write(3, 0xE0);
    EXPECT_EQ(pio.Read(3), 0xC0);
}

TEST(Pio8255, ModeSetCallsModeCallbackThenEveryHalf)
{
    ChipPIO8255 pio;
    Probe probe(pio);
    probe.WireAll();
    pio.Write(3, 0x80);
    ASSERT_EQ(probe.modes.size(), 1u);
    EXPECT_EQ(probe.modes[0], 0x80);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"wCU", "wCL"}));
}

TEST(Pio8255, PortCWriteNotifiesOnlyChangedHalves)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x80);
    Probe probe(pio);
    probe.WireHalves();
    pio.Write(2, 0x10);
    pio.Write(2, 0x11);
    pio.Write(2, 0x11);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"wCU", "wCL"}));

    // The whole-port callback, when set, is the only one called.
    probe.log.clear();
    pio.SetWriteClosure(ChipPIO8255::kPortC, MakeCallback<&Probe::OnWriteC>(&probe));
    pio.Write(2, 0xEE);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"wC"}));
}

TEST(Pio8255, ReadCallbackAnswersBeforeTheReadCompletes)
{
    ChipPIO8255 pio;
    Probe probe(pio);
    probe.WireAll();
    EXPECT_EQ(pio.Read(0), 0x5A);
    EXPECT_EQ(probe.log.back(), "rA");
}

TEST(Pio8255, PortCReadCallbacks)
{
    ChipPIO8255 pio;   // both halves input
    Probe probe(pio);
    pio.SetReadClosure(ChipPIO8255::kPortC, MakeCallback<&Probe::OnReadC>(&probe));
    pio.Read(2);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"rC"}));

    probe.log.clear();
    pio.SetReadClosure(ChipPIO8255::kPortCUpper, MakeCallback<&Probe::OnReadCU>(&probe));
    pio.SetReadClosure(ChipPIO8255::kPortCLower, MakeCallback<&Probe::OnReadCL>(&probe));
    pio.SetInput(2, 0xA5);
    EXPECT_EQ(pio.Read(2), 0xA5);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"rCU", "rCL"}));
}

TEST(Pio8255, SettersReturnTheReplacedCallback)
{
    ChipPIO8255 pio;
    Probe a(pio), b(pio);
    auto cbA = MakeCallback<&Probe::OnWriteA>(&a);
    auto cbB = MakeCallback<&Probe::OnWriteA>(&b);
    EXPECT_TRUE(pio.SetWriteClosure(0, cbA).IsEmpty());
    EXPECT_EQ(pio.SetWriteClosure(0, cbB), cbA);
    EXPECT_EQ(pio.SetWriteClosure(0, {}), cbB);
    EXPECT_TRUE(pio.SetWriteClosure(3, cbA).IsEmpty());   // no such slot
    EXPECT_TRUE(pio.SetWriteClosure(3, cbA).IsEmpty());
}

struct BsrCase {
    uint8_t control;
    uint8_t command;
    uint8_t wantPortC;   // the latch after the command (from the state record)
};
class Pio8255BitSet : public ::testing::TestWithParam<BsrCase> {};

TEST_P(Pio8255BitSet, SetsOnlyOutputPins)
{
    const BsrCase& c = GetParam();
    ChipPIO8255 pio;
    pio.Write(3, c.control);
    pio.Write(3, c.command);
    uint8_t rec[5];
    pio.SaveState(rec, false);
    EXPECT_EQ(rec[1], c.wantPortC);
}

INSTANTIATE_TEST_SUITE_P(Table, Pio8255BitSet, ::testing::Values(
    BsrCase{0x80, 0x0F, 0x80},   // mode 0 all outputs: PC7 set
    BsrCase{0x80, 0x01, 0x01},   // PC0 set
    BsrCase{0x88, 0x0F, 0x00},   // upper half input: PC7 untouched
    BsrCase{0x81, 0x01, 0x00},   // lower half input: PC0 untouched
    BsrCase{0xB0, 0x07, 0x80},   // mode 1 input: PC3 is INTR A, left alone
    BsrCase{0xB0, 0x0F, 0x80},   // mode 1 input, upper output: PC7 free for output (already 1)
    BsrCase{0xB0, 0x0E, 0x00},   // ... and can be cleared
    BsrCase{0xA0, 0x0B, 0xA0},   // mode 1 output, upper output: PC5 free for output
    BsrCase{0xA0, 0x0D, 0x80},   // mode 1 output: PC6 is ACK A, no pin change
    BsrCase{0x84, 0x03, 0x02},   // group B mode 1: PC1 is handshake
    BsrCase{0xC0, 0x0B, 0x80}    // mode 2: PC5 is IBF, untouched
));

TEST(Pio8255, Mode1InputStrobesAndClearsOnRead)
{
    ChipPIO8255 pio;
    pio.Write(3, 0xB0);   // group A mode 1, port A input
    pio.Write(3, 0x09);   // INTE A (PC4)
    pio.SetInput(2, 0xFF);
    pio.SetInput(0, 0x42);
    pio.SetInputBit(2, 4, false);   // STB A falls: byte latched
    pio.SetInput(0, 0x99);
    pio.SetInputBit(2, 4, true);    // STB A rises: interrupt
    uint8_t status = pio.Read(2);
    EXPECT_EQ(status & 0x38, 0x38);   // IBF, INTE, INTR
    EXPECT_EQ(pio.Read(0), 0x42);
    EXPECT_EQ(pio.Read(2) & 0x28, 0x00);
}

TEST(Pio8255, Mode1OutputHandshake)
{
    ChipPIO8255 pio;
    Probe probe(pio);
    pio.Write(3, 0xA0);   // group A mode 1, port A output
    pio.Write(3, 0x0D);   // INTE A out (PC6)
    pio.SetInput(2, 0xFF);
    EXPECT_EQ(pio.Read(2) & 0xC8, 0xC8);   // buffer free, INTE, INTR (ACK high)
    pio.Write(0, 0x77);
    EXPECT_EQ(pio.GetOutput(0), 0x77);
    EXPECT_EQ(pio.GetOutput(2) & 0x88, 0x00);   // OBF active, no interrupt
    pio.SetInputBit(2, 6, false);   // ACK
    EXPECT_EQ(pio.GetOutput(2) & 0x88, 0x80);
    pio.SetInputBit(2, 6, true);
    EXPECT_EQ(pio.GetOutput(2) & 0x88, 0x88);
}

TEST(Pio8255, Mode1PortBInputAndBitSetOfInteB)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x86);   // group B mode 1, port B input
    pio.Write(3, 0x05);   // INTE B (PC2)
    pio.SetInput(1, 0x31);
    pio.SetInputBit(2, 2, true);   // STB B idles high
    pio.SetInputBit(2, 2, false);
    pio.SetInputBit(2, 2, true);
    EXPECT_EQ(pio.Read(2) & 0x07, 0x07);   // INTE B, IBF B, INTR B
    EXPECT_EQ(pio.Read(1), 0x31);
    EXPECT_EQ(pio.Read(2) & 0x03, 0x00);
}

TEST(Pio8255, Mode2Bidirectional)
{
    ChipPIO8255 pio;
    pio.Write(3, 0xC0);
    pio.SetInput(2, 0xFF);
    pio.Write(3, 0x09);   // INTE in
    pio.Write(3, 0x0D);   // INTE out
    EXPECT_EQ(pio.Read(2) & 0xF8, 0xD8);   // OBF free, INTE both, INTR from free buffer
    pio.Write(0, 0x12);
    EXPECT_EQ(pio.GetOutput(0), 0x12);   // the latch drives the bus while the buffer is full
    pio.SetInputBit(2, 6, false);        // ACK: the device took it
    pio.SetInputBit(2, 6, true);
    EXPECT_EQ(pio.GetOutput(0), 0xFF);   // bus floats while nothing is strobed in
    pio.SetInput(0, 0x34);
    pio.SetInputBit(2, 4, false);
    pio.SetInputBit(2, 4, true);
    EXPECT_EQ(pio.GetOutput(0), 0x34);
    EXPECT_EQ(pio.Read(0), 0x34);
    EXPECT_EQ(pio.Read(2) & 0x20, 0x00);
}

TEST(Pio8255, SaveStateRecordsBothForms)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x80);
    pio.Write(0, 0x11);
    pio.Write(1, 0x22);
    pio.Write(2, 0x33);
    uint8_t rec[10] = {};
    EXPECT_EQ(pio.SaveState(nullptr, true), 0);
    EXPECT_EQ(pio.SaveState(rec, false), 5);
    EXPECT_EQ(pio.SaveState(rec, true), 10);
    const uint8_t want[10] = {0x80, 0x33, 0x22, 0x11, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 10), std::vector<uint8_t>(want, want + 10));
}

TEST(Pio8255, LoadStateReplaysMode0WritesToTheDevice)
{
    ChipPIO8255 saved;
    saved.Write(3, 0x80);
    saved.Write(0, 0x11);
    saved.Write(1, 0x22);
    saved.Write(2, 0x33);
    uint8_t rec[5];
    saved.SaveState(rec, false);

    ChipPIO8255 pio;
    Probe probe(pio);
    probe.WireAll();
    pio.LoadState(rec);
    EXPECT_EQ(pio.GetOutput(0), 0x11);
    EXPECT_EQ(pio.GetOutput(1), 0x22);
    EXPECT_EQ(pio.GetOutput(2), 0x33);
    EXPECT_NE(std::find(probe.log.begin(), probe.log.end(), "wA=17"), probe.log.end());
    EXPECT_NE(std::find(probe.log.begin(), probe.log.end(), "wB=34"), probe.log.end());
    EXPECT_EQ(probe.modes.back(), 0x80);
}

TEST(Pio8255, LoadStateKeepsMode1OutputHandshake)
{
    // A printer port whose byte the device already took: buffer free, INTE set, INTR raised.
    ChipPIO8255 saved;
    saved.Write(3, 0xA0);
    saved.SetInput(2, 0xFF);
    saved.Write(3, 0x0D);
    saved.Write(0, 0x41);
    saved.SetInputBit(2, 6, false);
    saved.SetInputBit(2, 6, true);
    uint8_t rec[5];
    saved.SaveState(rec, false);
    ASSERT_EQ(rec[1] & 0x88, 0x88);

    ChipPIO8255 pio;
    Probe probe(pio);
    probe.WireAll();
    pio.LoadState(rec);
    uint8_t again[5];
    pio.SaveState(again, false);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 5), std::vector<uint8_t>(rec, rec + 5));
    EXPECT_EQ(pio.GetOutput(0), 0x41);
    // No write strobe reached the device, yet it heard of the mode and of port C.
    for (const auto& entry : probe.log)
        EXPECT_NE(entry.rfind("wA", 0), 0u) << entry;
    EXPECT_EQ(probe.modes.back(), 0xA0);
    EXPECT_FALSE(probe.log.empty());
}

TEST(Pio8255, LoadStateOfAbsentBoardLeavesChipAlone)
{
    ChipPIO8255 pio;
    pio.Write(3, 0x80);
    pio.Write(0, 0x5A);
    const uint8_t rec[5] = {0, 0x12, 0x34, 0x56, 0};
    pio.LoadState(rec);
    pio.LoadState(nullptr);
    EXPECT_EQ(pio.Read(3), 0x80);
    EXPECT_EQ(pio.GetOutput(0), 0x5A);
}

}  // namespace
