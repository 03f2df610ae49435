#pragma once
// The 8080 and Z80 unpack routines that Brusk puts in front of a packed stream. The binary
// [AllRAM Prolog][mover][unpack routine][packed stream] is loaded at its start address and
// started there: the mover copies the routine to its run address, moves the stream to the end
// (modes 1 and 2) or the start (modes 3 and 4) of the area the data will occupy and enters
// the routine, which unpacks over the loaded binary.
#include <cstdint>

namespace zv::tapetools {

struct RoutineSetup {
    int mode = 1;                     // 1..4
    bool vram = false;                // 8080: routine in the hidden bytes of video RAM
    bool prolog = false;              // 8080: AllRAM Prolog first
    uint16_t stackAddress = 0xC000;   // SP set by the prolog
    uint16_t start = 0;               // load and start address of the binary
    uint16_t runAddress = 0;          // where the mover puts the routine
    int jumpAddress = -1;             // where the routine goes when done; -1: it returns
    int packedLength = 0;
    int sourceLength = 0;             // length of the unpacked area
};

struct RoutineLengths {
    int mover[4];     // with the prolog when there is one
    int routine[4];
};

constexpr int kAllRamPrologLength = 8;
constexpr int kVramPieceLength = 16;
constexpr int kVramLineLength = 64;
// Longest prolog + mover + routine, the room prepareRoutine needs.
constexpr int kRoutineBlockMax = 8 + 38 + 139;

RoutineLengths getRoutinesLength(bool vram, bool prolog);
RoutineLengths getZ80RoutinesLength();

// Pieces of the video-RAM routine, each in the hidden last 16 bytes of a video line.
int vramPieceCount(int routineLength);

// The video-RAM routine's pieces must all fall into hidden line ends: C030h..FDF0h, and the
// address must sit at byte 48 of a 64-byte line.
bool isVramRoutineAddress(unsigned address);

// Writes prolog, mover and routine for the setup, patched and relocated; returns their length.
int prepareRoutine(const RoutineSetup& setup, uint8_t* buffer);
int prepareZ80Routine(const RoutineSetup& setup, uint8_t* buffer);

}  // namespace zv::tapetools
