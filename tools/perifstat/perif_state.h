#pragma once
// The peripheral-state window's views without a window: the long state records of the timer
// board's 8253, the tape interface's 8251 and the GPIO board's 8255 decoded into the texts and
// visibilities the window shows. The records are the chips' own (SaveState, long form); only
// they are read, so the views never change a chip.

#include <array>
#include <cstdint>
#include <string>

// ---- 8253: one row per counter ----
struct PitCounterView {
    std::string mode;     // "3 / BIN / BOTH": mode (6 and 7 as 2 and 3), BIN or BCD, access
    std::string count;    // "#FFFF", or "1234" in BCD
    std::string preset;
    std::string levels;   // gate / clock / output: "1 / 0 / 1"
};
using PitView = std::array<PitCounterView, 3>;
PitView DecodePit(const uint8_t (&record)[18]);

// ---- 8251 ----
struct UsartView {
    bool synchronous = false;   // the sync rows shown, else the factor row
    std::string mode;           // "Synchronous" / "Asynchronous"
    std::string format;         // "8N1", "7E1.5", "8N"
    std::string factor;         // "1", "16", "64"
    std::string sync;           // "External" / "Internal"
    std::string syncChars;      // "#16 #17" or "#16"
    bool receiverOn = false, transmitterOn = false;   // their detail rows shown
    std::string receiver, transmitter;                // "Enabled" / "Disabled"
    std::string rtsCts, dtrDsr, rxErrors, rxReady, txReady;
    std::string txChar, txShift, rxChar, rxShift;     // "#41", "#41/3" ("/-" while idle)
    std::string synBrk;                               // "SYN=1" or "BRK=0"
};
UsartView DecodeUsart(const uint8_t (&record)[12]);

// ---- 8255 ----
struct PioView {
    std::string portAMode, portAValue, portAStb, portAAck, portAInteIn, portAInteOut;
    bool portAStbShown = false;   // with the input INTE line
    bool portAAckShown = false;   // with the output INTE line
    std::string portBMode, portBValue, portBStb, portBAck, portBInte;
    bool portBStbShown = false, portBAckShown = false, portBInteShown = false;
    std::string portCMode;        // "OUT | OUT", "HS/OUT76 | OUT"
    std::string portCValue;       // "#F | #0": port C as the processor would read it
};
PioView DecodePio(const uint8_t (&record)[10]);
