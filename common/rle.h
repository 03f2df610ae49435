#pragma once
// Run-length packing of memory pages, as snapshots store them. A stored page of n bytes
// has one of three forms, told apart by its stored length L: L = 1 is n copies of that
// byte, L = n the page unchanged, and 1 < L < n a packed stream of blocks:
//   control 80h-FFh: (control - 80h) + 1 literal bytes follow (1 to 128)
//   control 00h-7Fh: one byte follows, repeated control + 3 times (3 to 130)

#include <cstdint>

// Packs n source bytes (n >= 1) into dest, which has room for n bytes, and returns the
// stored length L. Never writes more than n bytes; returns 0 for bad arguments.
int PackRle(uint8_t* dest, const uint8_t* src, int n);

// Unpacks a stored page into dest. Returns the number of bytes produced, -1 for bad
// arguments, or -2 when packed data is left over once dest is full or the packed data
// ends inside a block (a damaged page). Never writes past destSize or reads past srcLen.
int UnpackRle(uint8_t* dest, int destSize, const uint8_t* src, int srcLen);
