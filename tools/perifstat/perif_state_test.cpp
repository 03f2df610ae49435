// The peripheral-state views over state records: the counters' modes, counts and lines, the
// serial chip's format and rows, the parallel chip's modes, handshake lines and port C.

#include <gtest/gtest.h>

#include <cstring>

#include "ChipPIT8253.h"
#include "perif_state.h"

namespace {

// ---- 8253 ----

struct PitCase {
    // Names the case in failure messages.
    const char* what;
    // Control byte placed at the counter's own slot in the record.
    uint8_t control;
    // Written low byte first at the counter's preset and count offsets.
    uint16_t preset, count;
    // Gate, clock and output are bits 5, 4 and 7 of this byte.
    uint8_t lines;
    // Expected texts for the view's mode, count, preset and levels.
    const char* mode;
    const char* countText;
    const char* presetText;
    const char* levels;
};

// Inside this namespace the fixture name hides the global PitView alias, so the test reaches the
// views only through DecodePit's result.
class PitView : public ::testing::TestWithParam<PitCase> {};

TEST_P(PitView, DecodesEachCounter)
{
    const PitCase& c = GetParam();
    // Each case runs once per counter in an otherwise zeroed record, so a wrong offset for any of
    // the three counters fails with that counter's number.
    for (int counter = 0; counter < 3; ++counter) {
        uint8_t record[18] = {};
        record[3 * counter] = c.control;
        record[3 * counter + 1] = uint8_t(c.preset);
        record[3 * counter + 2] = uint8_t(c.preset >> 8);
        record[9 + 2 * counter] = uint8_t(c.count);
        record[10 + 2 * counter] = uint8_t(c.count >> 8);
        record[15 + counter] = c.lines;
        const PitCounterView view = DecodePit(record)[counter];
        EXPECT_EQ(view.mode, c.mode) << c.what << " counter " << counter;
        EXPECT_EQ(view.count, c.countText) << c.what;
        EXPECT_EQ(view.preset, c.presetText) << c.what;
        EXPECT_EQ(view.levels, c.levels) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PitView, ::testing::Values(
    PitCase{"mode 3 binary", 0x36, 0x0400, 0x01FF, 0xA0, "3 / BIN / BOTH", "#01FF", "#0400", "1 / 0 / 1"},
    PitCase{"BCD count without #", 0x37, 0x9999, 0x1234, 0x10, "3 / BCD / BOTH", "1234", "9999", "0 / 1 / 0"},
    PitCase{"mode field 7 shows 3", 0x3E, 0, 0, 0, "3 / BIN / BOTH", "#0000", "#0000", "0 / 0 / 0"},
    PitCase{"mode field 6 shows 2", 0x3C, 0, 0, 0xB0, "2 / BIN / BOTH", "#0000", "#0000", "1 / 1 / 1"},
    PitCase{"low byte only", 0x16, 0x00AB, 0x0012, 0, "3 / BIN / LSB", "#0012", "#00AB", "0 / 0 / 0"},
    PitCase{"high byte only", 0x20, 0xAB00, 0, 0, "0 / BIN / MSB", "#0000", "#AB00", "0 / 0 / 0"},
    PitCase{"latch access", 0x0A, 0, 0, 0, "5 / BIN / CAP", "#0000", "#0000", "0 / 0 / 0"}));

// A default-constructed chip saved in extended form must give a record whose three counters read
// mode 1, both bytes and FFFF.
TEST(PitView, ACounterNeverProgrammedReadsMode1BothBytesFFFF)
{
    ChipPIT8253 pit;
    uint8_t record[18];
    // SaveState returns the bytes written, and anything other than 18 stops the test before
    // decoding.
    ASSERT_EQ(pit.SaveState(record, ChipPIT8253::kExtendedStateSize), 18);
    for (const PitCounterView& view : DecodePit(record)) {
        EXPECT_EQ(view.mode, "1 / BIN / BOTH");
        EXPECT_EQ(view.count, "#FFFF");
        EXPECT_EQ(view.preset, "#FFFF");
    }
}

// ---- 8251 ----

struct UsartCase {
    // Names the case in failure messages.
    const char* what;
    // The 12-byte record handed to DecodeUsart unchanged.
    uint8_t record[12];
    bool synchronous;
    const char* mode;
    const char* format;
    const char* factor;      // asynchronous
    const char* sync;        // synchronous
    const char* syncChars;   // synchronous
    // Expected flags; the Enabled/Disabled texts are checked as derived from them.
    bool receiverOn, transmitterOn;
    const char* lines;       // rtsCts | dtrDsr
    const char* shifts;      // txChar txShift rxChar rxShift
    const char* flags;       // rxErrors | rxReady | txReady | synBrk
};

// The fixture name hides the global UsartView, hence ::UsartView below.
class UsartView : public ::testing::TestWithParam<UsartCase> {};

TEST_P(UsartView, DecodesTheModeAndBothSides)
{
    const UsartCase& c = GetParam();
    const ::UsartView v = DecodeUsart(c.record);
    EXPECT_EQ(v.synchronous, c.synchronous) << c.what;
    EXPECT_EQ(v.mode, c.mode) << c.what;
    EXPECT_EQ(v.format, c.format) << c.what;
    // Only the rows shown for the case's mode are compared, so the nullptr expectations are never
    // reached.
    if (c.synchronous) {
        EXPECT_EQ(v.sync, c.sync) << c.what;
        EXPECT_EQ(v.syncChars, c.syncChars) << c.what;
    } else {
        EXPECT_EQ(v.factor, c.factor) << c.what;
    }
    EXPECT_EQ(v.receiverOn, c.receiverOn) << c.what;
    EXPECT_EQ(v.transmitterOn, c.transmitterOn) << c.what;
    EXPECT_EQ(v.receiver, c.receiverOn ? "Enabled" : "Disabled") << c.what;
    EXPECT_EQ(v.transmitter, c.transmitterOn ? "Enabled" : "Disabled") << c.what;
    EXPECT_EQ(v.rtsCts + " | " + v.dtrDsr, c.lines) << c.what;
    EXPECT_EQ(v.txChar + " " + v.txShift + " " + v.rxChar + " " + v.rxShift, c.shifts) << c.what;
    EXPECT_EQ(v.rxErrors + " | " + v.rxReady + " | " + v.txReady + " | " + v.synBrk, c.flags) << c.what;
}

// Case two: mode 0x0C has bits 0-1 clear (synchronous), (0x0C >> 2) & 3 = 3 data bits field (8),
// no parity and bit 7 clear (two sync characters). Status 0x7A sets PE, OE, FE, RxR and SYN, and
// receive bits left 2 gives 8 - 2 = 6. Case "5O?": 0x13 gives factor 64, 5 bits, odd parity and
// stop index 0.
INSTANTIATE_TEST_SUITE_P(Table, UsartView, ::testing::Values(
    UsartCase{"8N1 with factor 16, both sides on",
              {0x4E, 0, 0, 0x27, 0x85, 0x01, 0x41, 0x20, 3, 0x42, 0x84, 0}, false, "Asynchronous", "8N1", "16",
              nullptr, nullptr, true, true, "/RTS=0  /CTS=1 | /DTR=0  /DSR=0", "#41 #20/5 #42 #84/-",
              "PE=0   OE=0   FE=0 | RxR=0 | TxR=1   TxE=1 | BRK=0"},
    UsartCase{"8N with two sync characters",
              {0x0C, 0x16, 0x17, 0x04, 0x7A, 0, 0, 0, 0, 0x55, 0xAA, 2}, true, "Synchronous", "8N", nullptr,
              "Internal", "#16 #17", true, false, "/RTS=1  /CTS=0 | /DTR=1  /DSR=1", "#00 #00/- #55 #AA/6",
              "PE=1   OE=1   FE=1 | RxR=1 | TxR=0   TxE=0 | SYN=1"},
    UsartCase{"one sync character, external",
              {0xCC, 0x16, 0x17, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, true, "Synchronous", "8N", nullptr, "External",
              "#16", false, false, "/RTS=1  /CTS=0 | /DTR=1  /DSR=1", "#00 #00/- #00 #00/-",
              "PE=0   OE=0   FE=0 | RxR=0 | TxR=0   TxE=0 | SYN=0"},
    UsartCase{"7E1.5, factor 1, transmitter disabled",
              {0xB9, 0, 0, 0x04, 0x40, 0, 0, 0, 0, 0, 0, 0}, false, "Asynchronous", "7E1.5", "1", nullptr, nullptr,
              true, false, "/RTS=1  /CTS=0 | /DTR=1  /DSR=1", "#00 #00/- #00 #00/-",
              "PE=0   OE=0   FE=0 | RxR=0 | TxR=0   TxE=0 | BRK=1"},
    UsartCase{"5O?, factor 64",
              {0x13, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, false, "Asynchronous", "5O?", "64", nullptr, nullptr,
              false, true, "/RTS=1  /CTS=0 | /DTR=1  /DSR=1", "#00 #00/- #00 #00/-",
              "PE=0   OE=0   FE=0 | RxR=0 | TxR=0   TxE=0 | BRK=0"},
    UsartCase{"two stop bits",
              {0xCE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, "Asynchronous", "8N2", "16", nullptr, nullptr, false,
              false, "/RTS=1  /CTS=0 | /DTR=1  /DSR=1", "#00 #00/- #00 #00/-",
              "PE=0   OE=0   FE=0 | RxR=0 | TxR=0   TxE=0 | BRK=0"}));

// ---- 8255 ----

struct PioCase {
    // Names the case in failure messages.
    const char* what;
    uint8_t record[10];   // control, latch C, out B, out A, INTE, pins C, pins B, latch B, pins A, latch A
    const char* portA;    // mode | value
    const char* portB;
    const char* portC;
    // Expected visibility of port A's strobe and acknowledge rows and of port B's strobe,
    // acknowledge and INTE rows.
    bool aStb, aAck, bStb, bAck, bInte;
    const char* handshake;   // the lines shown, " ; " between
};

// The fixture name hides the global PioView, hence ::PioView below.
class PioView : public ::testing::TestWithParam<PioCase> {};

TEST_P(PioView, DecodesTheModesAndPortC)
{
    const PioCase& c = GetParam();
    const ::PioView v = DecodePio(c.record);
    EXPECT_EQ(v.portAMode + " | " + v.portAValue, c.portA) << c.what;
    EXPECT_EQ(v.portBMode + " | " + v.portBValue, c.portB) << c.what;
    EXPECT_EQ(v.portCMode + " = " + v.portCValue, c.portC) << c.what;
    EXPECT_EQ(v.portAStbShown, c.aStb) << c.what;
    EXPECT_EQ(v.portAAckShown, c.aAck) << c.what;
    EXPECT_EQ(v.portBStbShown, c.bStb) << c.what;
    EXPECT_EQ(v.portBAckShown, c.bAck) << c.what;
    EXPECT_EQ(v.portBInteShown, c.bInte) << c.what;
    // Collects the texts of the visible handshake rows in the window's order, joined by " ; ", so
    // an empty string means no row is shown.
    std::string shown;
    auto add = [&](bool on, const std::string& line) {
        if (on)
            shown += (shown.empty() ? "" : " ; ") + line;
    };
    add(v.portAStbShown, v.portAStb);
    // Each port A INTE line is shown with the handshake row it belongs to.
    add(v.portAStbShown, v.portAInteIn);
    add(v.portAAckShown, v.portAAck);
    add(v.portAAckShown, v.portAInteOut);
    add(v.portBStbShown, v.portBStb);
    add(v.portBAckShown, v.portBAck);
    add(v.portBInteShown, v.portBInte);
    EXPECT_EQ(shown, c.handshake) << c.what;
}

// Port B mode 1 output, 0x84: group A mode 0 output takes the upper nibble from latch 0x02, giving
// 0. Port B sets INTE-B 0 in bit 2 and latch bits 0-1, 2, so "#0 | #2". Field 3, 0xE0: the upper
// nibble stays 0 and the lower takes latch 0xFF, so "#0 | #F".
INSTANTIATE_TEST_SUITE_P(Table, PioView, ::testing::Values(
    PioCase{"all output, mode 0", {0x80, 0x5A, 0x12, 0x34, 0, 0xFF, 0xFF, 0, 0xFF, 0}, "0 - OUT | #34", "0 - OUT | #12",
            "OUT | OUT = #5 | #A", false, false, false, false, false, ""},
    PioCase{"all input, mode 0: the pins", {0x9B, 0x00, 0, 0, 0, 0x3C, 0x77, 0x11, 0x66, 0x22}, "0 - IN | #66",
            "0 - IN | #77", "IN | IN = #3 | #C", false, false, false, false, false, ""},
    PioCase{"group A mode 1 input, upper C output", {0xB0, 0xA9, 0, 0, 0x01, 0x55, 0, 0, 0x66, 0x22},
            "1 - IN | #22", "0 - OUT | #00", "HS/OUT76 | OUT = #B | #9", true, false, false, false, false,
            "/STB=1  IBF=1  INTR=1 ; INTE-AI=1"},
    PioCase{"group A mode 1 output, upper C input", {0xA8, 0x88, 0, 0x34, 0x02, 0x70, 0, 0, 0, 0},
            "1 - OUT | #34", "0 - OUT | #00", "HS/IN54 | OUT = #F | #8", false, true, false, false, false,
            "/ACK=1  /OBF=1  INTR=1 ; INTE-AO=1"},
    PioCase{"port B mode 1 input beside port A mode 0 output", {0x86, 0x03, 0, 0x34, 0x04, 0x04, 0x77, 0x11, 0, 0},
            "0 - OUT | #34", "1 - IN | #11", "OUT | HS = #0 | #7", false, false, true, false, true,
            "/STB=1  IBF=1  INTR=1 ; INTE-B=1"},
    PioCase{"port B mode 1 output", {0x84, 0x02, 0x12, 0, 0, 0x00, 0, 0, 0, 0}, "0 - OUT | #00", "1 - OUT | #12",
            "OUT | HS = #0 | #2", false, false, false, true, true, "/ACK=0  /OBF=1  INTR=0 ; INTE-B=0"},
    PioCase{"group A mode 2", {0xC0, 0xA8, 0, 0x34, 0x03, 0x50, 0, 0, 0, 0x56}, "2 - IN/OUT | #56 | #34",
            "0 - OUT | #00", "HS | OUT = #F | #8", true, true, false, false, false,
            "/STB=1  IBF=1  INTR=1 ; INTE-AI=1 ; /ACK=1  /OBF=1  INTR=1 ; INTE-AO=1"},
    PioCase{"mode field 3: mode 2 in the text, none elsewhere", {0xE0, 0xFF, 0, 0x34, 0x03, 0xFF, 0, 0, 0, 0x56},
            "2 - OUT | #34", "0 - OUT | #00", "HS | OUT = #0 | #F", false, false, false, false, false, ""}));

}  // namespace
