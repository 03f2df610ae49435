/*
 * Decodes the saved state records of an 8253 timer, an 8251 USART and an 8255 parallel port into
 * the display strings and visibility flags held by the header's view structs. Each decoder reads
 * only its fixed-size record, picks bit fields out of it with Bit and shifts, and builds text with
 * Format. The views therefore depend on nothing but the record bytes. The field offsets used here
 * fix each record's layout, and the tests build their records from the same offsets.
 */
#include "perif_state.h"

#include <cstdio>

namespace {

// Formats into a 64-byte stack buffer, and snprintf cuts anything longer to 63 characters; the
// texts built here are far shorter.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Returns bit number bit of value as 0 or 1, e.g. Bit(0xA0, 5) = 1.
int Bit(int value, int bit) { return (value >> bit) & 1; }

const char* Direction(bool input) { return input ? "IN" : "OUT"; }

}  // namespace

// ---------------------------------------------------------------- 8253

PitView DecodePit(const uint8_t (&record)[18])
{
    // Indexed by control bits 4-5: 0 is the counter-latch command, then low byte only, high byte
    // only, both bytes.
    static const char* const kAccess[4] = {"CAP", "LSB", "MSB", "BOTH"};
    PitView view;
    // The 18-byte record holds three 3-byte groups (control, preset low, preset high) at 0-8,
    // three low-byte-first counts at 9-14 and three line bytes at 15-17.
    for (int i = 0; i < 3; ++i) {
        const uint8_t control = record[3 * i];
        // Bits 1-3 hold the mode, and fields 6 and 7 fold to 2 and 3; e.g. control 0x3C gives
        // (0x3C >> 1) & 7 = 6 and shows mode 2.
        int mode = (control >> 1) & 7;
        if (mode >= 6)
            mode -= 4;
        const bool bcd = control & 1;
        PitCounterView& c = view[i];
        // E.g. control 0x36: (0x36 >> 1) & 7 = 3, bit 0 clear gives BIN, and (0x36 >> 4) & 3 = 3
        // gives BOTH, so "3 / BIN / BOTH".
        c.mode = Format("%d / %s / %s", mode, bcd ? "BCD" : "BIN", kAccess[(control >> 4) & 3]);
        // A BCD count reads as its decimal digits.
        const char* number = bcd ? "%04X" : "#%04X";
        c.count = Format(number, record[9 + 2 * i] | record[10 + 2 * i] << 8);
        c.preset = Format(number, record[3 * i + 1] | record[3 * i + 2] << 8);
        const uint8_t lines = record[15 + i];
        // Gate, clock and output are bits 5, 4 and 7 of the counter's line byte, so 0xA0 reads "1
        // / 0 / 1".
        c.levels = Format("%d / %d / %d", Bit(lines, 5), Bit(lines, 4), Bit(lines, 7));
    }
    return view;
}

// ---------------------------------------------------------------- 8251

UsartView DecodeUsart(const uint8_t (&record)[12])
{
    // Indexed by mode bits 6-7 in asynchronous mode; index 0 names no stop-bit count and shows
    // "?".
    static const char* const kStopBits[4] = {"?", "1", "1.5", "2"};
    // Indexed by mode bits 0-1, where 0 means synchronous mode and no factor applies.
    static const char* const kFactors[4] = {"", "1", "16", "64"};
    // Record layout: mode, two sync characters, command, status, a byte whose bit 0 is /CTS, then
    // the transmit character, shift value and bits left, and the same three for receive.
    const uint8_t mode = record[0], command = record[3], status = record[4];
    // Bits 2-3 select 5 to 8 data bits; for 0x4E, (0x4E >> 2) & 3 = 3 gives 8.
    const int bits = ((mode >> 2) & 3) + 5;
    UsartView v;
    v.synchronous = (mode & 3) == 0;
    v.mode = v.synchronous ? "Synchronous" : "Asynchronous";
    // Bit 4 enables parity and bit 5 picks even over odd. 0x4E has bit 4 clear, giving N, and stop
    // index 0x4E >> 6 = 1, so the format is "8N1".
    const char parity = !(mode & 0x10) ? 'N' : (mode & 0x20) ? 'E' : 'O';
    v.format = Format("%d%c%s", bits, parity, v.synchronous ? "" : kStopBits[mode >> 6]);
    v.factor = kFactors[mode & 3];
    // In synchronous mode bits 6 and 7 take other meanings: bit 6 selects external sync, and a
    // clear bit 7 means two sync characters.
    v.sync = (mode & 0x40) ? "External" : "Internal";
    v.syncChars = Format("#%02X", record[1]);
    if (!(mode & 0x80))
        v.syncChars += Format(" #%02X", record[2]);

    v.receiverOn = command & 0x04;
    v.transmitterOn = command & 0x01;
    v.receiver = v.receiverOn ? "Enabled" : "Disabled";
    v.transmitter = v.transmitterOn ? "Enabled" : "Disabled";
    // RTS and DTR are shown as active-low pins, so a set command bit reads 0. /DSR is likewise the
    // inverse of status bit 7, while /CTS is taken as stored.
    v.rtsCts = Format("/RTS=%d  /CTS=%d", 1 - Bit(command, 5), Bit(record[5], 0));
    v.dtrDsr = Format("/DTR=%d  /DSR=%d", 1 - Bit(command, 1), 1 - Bit(status, 7));
    v.rxErrors = Format("PE=%d   OE=%d   FE=%d", Bit(status, 3), Bit(status, 4), Bit(status, 5));
    v.rxReady = Format("RxR=%d", Bit(status, 1));
    v.txReady = Format("TxR=%d   TxE=%d", Bit(status, 0), Bit(status, 2));
    // A shift register with the bits shifted so far, "-" while idle.
    auto shift = [bits](uint8_t value, uint8_t left) {
        return Format("#%02X/", value) + (left == 0 ? std::string("-") : std::to_string(bits - left));
    };
    v.txChar = Format("#%02X", record[6]);
    // Bits shifted is data bits minus bits left; 8 data bits with 3 left gives "#20/5".
    v.txShift = shift(record[7], record[8]);
    v.rxChar = Format("#%02X", record[9]);
    v.rxShift = shift(record[10], record[11]);
    // Status bit 6 is shown as the sync-detect flag in synchronous mode and as the break flag
    // otherwise.
    v.synBrk = Format("%s%d", v.synchronous ? "SYN=" : "BRK=", Bit(status, 6));
    return v;
}

// ---------------------------------------------------------------- 8255

PioView DecodePio(const uint8_t (&record)[10])
{
    // The record holds control, latch C, output B, output A, INTE bits, port C pins, port B pins,
    // latch B, port A pins and latch A, in that order.
    const uint8_t control = record[0], latchC = record[1], outB = record[2], outA = record[3], inte = record[4];
    const uint8_t pinsC = record[5], pinsB = record[6], latchB = record[7], pinsA = record[8], latchA = record[9];
    // Group A's mode field 3 reads as mode 2 in the port A text and "HS" in port C's, and as
    // none of the three modes everywhere else.
    const int modeField = (control >> 5) & 3;
    const bool aMode0 = modeField == 0, aMode1 = modeField == 1, aMode2 = modeField == 2;
    const bool aInput = control & 0x10, upperInput = control & 0x08;
    const bool bMode1 = control & 0x04, bInput = control & 0x02, lowerInput = control & 0x01;
    // INTE flags: bit 0 is port A's input handshake, bit 1 its output handshake, bit 2 port B's.
    const int inteAIn = Bit(inte, 0), inteAOut = Bit(inte, 1), inteB = Bit(inte, 2);

    PioView v;
    // Mode 2 is bidirectional, so its value shows latch A and then output A.
    v.portAMode = Format("%d - %s", modeField == 3 ? 2 : modeField, aMode2 ? "IN/OUT" : Direction(aInput));
    if (aMode2)
        v.portAValue = Format("#%02X | #%02X", latchA, outA);
    else
        v.portAValue = Format("#%02X", !aInput ? outA : aMode0 ? pinsA : latchA);
    // Port A's handshake uses C pins 4 and 6 and latch C bits 3, 5 and 7. Port B's strobe and
    // acknowledge texts both read pin C2 and latch C1 and C0.
    v.portAStb = Format("/STB=%d  IBF=%d  INTR=%d", Bit(pinsC, 4), Bit(latchC, 5), Bit(latchC, 3));
    v.portAAck = Format("/ACK=%d  /OBF=%d  INTR=%d", Bit(pinsC, 6), Bit(latchC, 7), Bit(latchC, 3));
    v.portAInteIn = Format("INTE-AI=%d", inteAIn);
    v.portAInteOut = Format("INTE-AO=%d", inteAOut);
    // Mode 2 shows both handshake rows, while field 3 shows neither.
    v.portAStbShown = (aMode1 && aInput) || aMode2;
    v.portAAckShown = (aMode1 && !aInput) || aMode2;

    v.portBMode = Format("%d - %s", bMode1 ? 1 : 0, Direction(bInput));
    v.portBValue = Format("#%02X", !bInput ? outB : !bMode1 ? pinsB : latchB);
    v.portBStb = Format("/STB=%d  IBF=%d  INTR=%d", Bit(pinsC, 2), Bit(latchC, 1), Bit(latchC, 0));
    v.portBAck = Format("/ACK=%d  /OBF=%d  INTR=%d", Bit(pinsC, 2), Bit(latchC, 1), Bit(latchC, 0));
    v.portBInte = Format("INTE-B=%d", inteB);
    v.portBStbShown = bMode1 && bInput;
    v.portBAckShown = bMode1 && !bInput;
    v.portBInteShown = bMode1;

    if (aMode0 && !bMode1) {
        v.portCMode = Format("%s | %s", Direction(upperInput), Direction(lowerInput));
    } else {
        v.portCMode = aMode0   ? Direction(upperInput)
                      : aMode1 ? Format("HS/%s%02d", Direction(upperInput), aInput ? 76 : 54)
                               : "HS";
        v.portCMode += " | ";
        v.portCMode += bMode1 ? "HS" : Direction(lowerInput);
    }

    // Port C as the processor would read it.
    int c = 0;
    // Each nibble comes from the pins when its half is input and from the latch when it is output;
    // port B mode 1 overwrites the low bits below.
    if (!bMode1)
        c = (lowerInput ? pinsC : latchC) & 0x0F;
    if (aMode0)
        c |= (upperInput ? pinsC : latchC) & 0xF0;
    const uint8_t upperPins = upperInput ? pinsC : latchC;
    if (aMode1) {
        // Mode 1 keeps bits 0-2 and takes INTR from latch bit 3. It also puts the INTE flag in the
        // strobe or acknowledge slot and keeps the two free bits. E.g. control 0xB0, latch C 0xA9,
        // INTE 1: 0x09 | 0x10 | 0x20 | 0x80 = 0xB9, shown as "#B | #9".
        c = (c & 0x07) | (latchC & 0x08);
        if (aInput)
            c |= inteAIn << 4 | (latchC & 0x20) | (upperPins & 0xC0);
        else
            c |= inteAOut << 6 | (latchC & 0x80) | (upperPins & 0x30);
    } else if (aMode2) {
        // Mode 2 fills the whole upper nibble from handshake state: INTR, INTE-AI, IBF, INTE-AO
        // and /OBF, with no free pins.
        c = (c & 0x07) | (latchC & 0x08) | inteAIn << 4 | (latchC & 0x20) | inteAOut << 6 | (latchC & 0x80);
    }
    // Port B mode 1 runs last, so INTE-B in bit 2 and latch bits 0-1 replace whatever the lower
    // bits held.
    if (bMode1)
        c = (c & 0xF8) | inteB << 2 | (latchC & 0x03);
    v.portCValue = Format("#%01X | #%01X", c >> 4, c & 0x0F);
    return v;
}
