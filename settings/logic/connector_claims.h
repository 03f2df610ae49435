#pragma once
// Which connectors the devices of the Controls, Printers and storage pages take, and how a
// page claims them: one device per connector, the user asked before another device is
// switched off, nothing left claimed when the user keeps the other device.

#include <functional>
#include <vector>

#include "settings/logic/connectors.h"

// The printer list's items: none, BT100, GAMACENTRUM 01, XY 41xx, MINIGRAF 0507, Zeta,
// Centronics printer. An item's device code is its position.
constexpr int kPrinterItemCount = 7;
constexpr int kPrinterCentronics = 6;

// The connectors a printer list item takes, in the order they are asked for; the Centronics
// printer takes the one its own list names (0 K3, 1 K4, 2 K5).
std::vector<int> PrinterConnectors(int item, int centronicsConnector);

// Frees the connectors a printer holds.
void FreePrinterConnectors(ConnectorTable& table);

// The device code of a mouse list item (none, 602, Poly-08).
int MouseDeviceCode(int item);
bool IsMouseCode(int code);

// Asks ask(connector) for each connector in turn and stores code in it on yes. On a no the
// connectors claimed so far are freed again and the result is false.
bool ClaimConnectors(ConnectorTable& table, const std::vector<int>& connectors, int code,
                     const std::function<bool(int)>& ask);
