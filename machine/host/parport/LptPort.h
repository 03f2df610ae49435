#pragma once
// The real parallel port behind the BT-100 pass-through, claimed through Linux ppdev.
// One port for the whole program. The configured LPT number n is the device /dev/parport(n-1)
// (LPT1 is /dev/parport0); the base address is kept only to be shown, ppdev needs none.
// The register values are those of a PC port: data, status (base + 1) and control (base + 2).
//
// Threads: the emulation thread writes and reads the registers, the GUI thread opens and closes
// the port (settings page test); a lock inside keeps the two apart.

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

constexpr int kLptDefaultNumber = 1;
constexpr int kLptDefaultBase = 0x378;

// Reads "lpt-port" of the settings element "Printer" ("<number>,<hex base>", LPT1 at 378h when
// it does not give both). Nothing is opened. There is no library to load, so this never fails.
bool LptInit();
bool LptInitFrom(pugi::xml_node printer);
void LptDone();   // closes the port

// "%d,%X": true when both numbers were read.
bool ParseLptPort(std::string_view text, int& number, int& base);
std::string LptDevicePath(int number);

bool LptOpen(int number, int base);   // closes any open port first; true when claimed
bool LptOpenConfigured();
void LptClose();
int LptGetBase();
int LptGetNumber();
bool LptIsReady();   // the port is open and claimed

// Do nothing while the port is not open; the status then reads 0.
void LptWriteData(uint8_t value);
void LptWriteControl(uint8_t value);
uint8_t LptReadStatus();
