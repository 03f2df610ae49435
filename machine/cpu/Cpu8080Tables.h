#pragma once
// Constant tables of the 8080, one per program, read directly by the debugger and the disassembler.

extern const int CycleTable[256];
extern const int PmdCycleTable[256];
extern const int InstructionLengths[256];
extern const char* const IntelMnemonics[256];
extern const char* const ZilogMnemonics[256];
