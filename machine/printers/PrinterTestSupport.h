/*
 * Empties a device's queue and returns its dot events as (x, y) pairs in queue order, skipping
 * line events.
 */
#pragma once
// Helpers the printer tests share.

#include <utility>
#include <vector>

#include "PrinterDevice.h"

using Dot = std::pair<int, int>;

inline std::vector<Dot> DrainDots(PrinterDevice& device)
{
    std::vector<Dot> dots;
    PrinterEvent e;
    while (device.GetQueue()->Pop(e))
        if (e.kind == PrinterEvent::kDot)
            dots.emplace_back(e.x1, e.y1);
    return dots;
}
