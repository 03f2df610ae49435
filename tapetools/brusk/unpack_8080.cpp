#include "unpack_routines.h"

#include <cstring>
#include <iterator>

#include "relocation.h"

// The 8080 templates. Words that hold absolute addresses are template-relative and listed in
// the relocation tables; patch points hold zeros until prepareRoutine fills them in.
//
// The unpack routine is entered (through the RET of the mover) with HL = the last packed byte
// (modes 3 and 4: the first one), DE = the last byte of the area (modes 3 and 4: its first
// byte) and BC = the packed length. It first moves the stream to the end (start) of the area
// with its copy subroutine, then turns that subroutine round by storing two instructions into
// it, and unpacks item by item (the sign tells a phrase; SUI 0C0h leaves no borrow for a short
// run; ADI 40h then gives zero for a long run and the count of a literal run otherwise). B is zero whenever the next item is read, since every copy
// ends with BC = 0. After a run or a phrase the stream position is compared with the output
// position: the packer never ends the stream (in reading order) with a literal run, and the two
// meet exactly when the last item has been unpacked over the last byte of the stream.

namespace zv::tapetools {

namespace {

constexpr int kPlainRoutineLength = 116;
constexpr int kVramRoutineLength = 139;
constexpr int kDestinationWord = 11;
constexpr int kPlainExit = 102;
constexpr int kVramExit = 122;

const uint8_t kAllRamProlog[kAllRamPrologLength] = {
    // Interrupts off, a stack of its own, and control word 82h to port F7h, which switches
    // the machine to its all-RAM memory map.
    0xF3,                   //   0           DI
    0x31, 0x00, 0x00,       //   1           LXI SP,0
    0x3E, 0x82,             //   4           MVI A,82H
    0xD3, 0xF7,             //   6           OUT 0F7H
};
constexpr int kPrologStackWord = 2;

const uint8_t kMover12[27] = {
    0x21, 0x00, 0x00,       //   0           LXI H,0
    0x11, 0x00, 0x00,       //   3           LXI D,0
    0x06, 0x74,             //   6           MVI B,116
    0xD5,                   //   8           PUSH D
    0x7E,                   //   9  loop:    MOV A,M
    0x12,                   //  10           STAX D
    0x23,                   //  11           INX H
    0x13,                   //  12           INX D
    0x05,                   //  13           DCR B
    0xC2, 0x09, 0x00,       //  14           JNZ loop
    0x21, 0x00, 0x00,       //  17           LXI H,0
    0x11, 0x00, 0x00,       //  20           LXI D,0
    0x01, 0x00, 0x00,       //  23           LXI B,0
    0xC9,                   //  26           RET
};
const uint8_t kMover34[24] = {
    0x21, 0x00, 0x00,       //   0           LXI H,0
    0x11, 0x00, 0x00,       //   3           LXI D,0
    0x06, 0x74,             //   6           MVI B,116
    0xD5,                   //   8           PUSH D
    0x7E,                   //   9  loop:    MOV A,M
    0x12,                   //  10           STAX D
    0x23,                   //  11           INX H
    0x13,                   //  12           INX D
    0x05,                   //  13           DCR B
    0xC2, 0x09, 0x00,       //  14           JNZ loop
    0x11, 0x00, 0x00,       //  17           LXI D,0
    0x01, 0x00, 0x00,       //  20           LXI B,0
    0xC9,                   //  23           RET
};
const uint16_t kMoverReloc[] = {15};

// Copies nine pieces of 16 bytes to the run address and the eight addresses 64 bytes apart
// after it; the tail of the last piece takes 5 packed bytes, which does no harm.
const uint8_t kVramMover[38] = {
    0x11, 0x00, 0x00,       //   0           LXI D,0
    0x21, 0x00, 0x00,       //   3           LXI H,0
    0xE5,                   //   6           PUSH H
    0x0E, 0x09,             //   7           MVI C,9
    0x06, 0x10,             //   9  piece:   MVI B,16
    0x1A,                   //  11  byte:    LDAX D
    0x77,                   //  12           MOV M,A
    0x13,                   //  13           INX D
    0x23,                   //  14           INX H
    0x05,                   //  15           DCR B
    0xC2, 0x0B, 0x00,       //  16           JNZ byte
    0x79,                   //  19           MOV A,C
    0x0E, 0x30,             //  20           MVI C,30H
    0x09,                   //  22           DAD B
    0x4F,                   //  23           MOV C,A
    0x0D,                   //  24           DCR C
    0xC2, 0x09, 0x00,       //  25           JNZ piece
    0x21, 0x00, 0x00,       //  28           LXI H,0
    0x11, 0x00, 0x00,       //  31           LXI D,0
    0x01, 0x00, 0x00,       //  34           LXI B,0
    0xC9,                   //  37           RET
};
const uint16_t kVramMoverReloc[] = {17, 26};

// Offsets of the words the mover gets: routine load address, run address, then the registers
// the routine is entered with.
struct MoverPatch { int hl, de, bc; };
constexpr MoverPatch kMover12Patch = {18, 21, 24};
constexpr MoverPatch kMover34Patch = {-1, 18, 21};
constexpr MoverPatch kVramMoverPatch = {29, 32, 35};

const uint8_t kUnpack[4][kPlainRoutineLength] = {
    {   // mode 1: stream read forwards, phrase length in bits 6..4
        0xCD, 0x69, 0x00,       //   0  start:   CALL copy
        0x21, 0x23, 0x13,       //   3           LXI H,1323H
        0x22, 0x6B, 0x00,       //   6           SHLD copy+2
        0xEB,                   //   9           XCHG
        0x11, 0x00, 0x00,       //  10           LXI D,0
        0x23,                   //  13           INX H
        0x7E,                   //  14  next:    MOV A,M
        0x23,                   //  15           INX H
        0xB7,                   //  16           ORA A
        0xF2, 0x25, 0x00,       //  17           JP phrase
        0xD6, 0xC0,             //  20           SUI 0C0H
        0xD2, 0x40, 0x00,       //  22           JNC short
        0xC6, 0x40,             //  25           ADI 40H
        0xCA, 0x45, 0x00,       //  27           JZ long
        0x4F,                   //  30  literal: MOV C,A
        0xCD, 0x69, 0x00,       //  31           CALL copy
        0xC3, 0x0E, 0x00,       //  34           JMP next
        0x4F,                   //  37  phrase:  MOV C,A
        0xE6, 0x0F,             //  38           ANI 0FH
        0x47,                   //  40           MOV B,A
        0x79,                   //  41           MOV A,C
        0x0F,                   //  42           RRC
        0x0F,                   //  43           RRC
        0x0F,                   //  44           RRC
        0x0F,                   //  45           RRC
        0xE6, 0x07,             //  46           ANI 07H
        0xC6, 0x03,             //  48           ADI 3
        0x4F,                   //  50           MOV C,A
        0x7B,                   //  51           MOV A,E
        0x96,                   //  52           SUB M
        0x23,                   //  53           INX H
        0xE5,                   //  54           PUSH H
        0x6F,                   //  55           MOV L,A
        0x7A,                   //  56           MOV A,D
        0x98,                   //  57           SBB B
        0x67,                   //  58           MOV H,A
        0x06, 0x00,             //  59           MVI B,0
        0xC3, 0x55, 0x00,       //  61           JMP tail
        0xC6, 0x02,             //  64  short:   ADI 2
        0xC3, 0x4D, 0x00,       //  66           JMP setc
        0x7E,                   //  69  long:    MOV A,M
        0x23,                   //  70           INX H
        0xC6, 0x42,             //  71           ADI 66
        0xD2, 0x4D, 0x00,       //  73           JNC setc
        0x04,                   //  76           INR B
        0x4F,                   //  77  setc:    MOV C,A
        0x7E,                   //  78  run:     MOV A,M
        0x23,                   //  79           INX H
        0x12,                   //  80           STAX D
        0xE5,                   //  81           PUSH H
        0x62,                   //  82           MOV H,D
        0x6B,                   //  83           MOV L,E
        0x13,                   //  84           INX D
        0xCD, 0x69, 0x00,       //  85  tail:    CALL copy
        0xE1,                   //  88           POP H
        0x7D,                   //  89  test:    MOV A,L
        0xBB,                   //  90           CMP E
        0xC2, 0x0E, 0x00,       //  91           JNZ next
        0x7C,                   //  94           MOV A,H
        0xBA,                   //  95           CMP D
        0xC2, 0x0E, 0x00,       //  96           JNZ next
        0x00,                   //  99           NOP
        0x00,                   // 100           NOP
        0x00,                   // 101           NOP
        0xC9,                   // 102  exit:    RET
        0x00,                   // 103           NOP
        0x00,                   // 104           NOP
        0x7E,                   // 105  copy:    MOV A,M
        0x12,                   // 106           STAX D
        0x2B,                   // 107           DCX H
        0x1B,                   // 108           DCX D
        0x0B,                   // 109           DCX B
        0x78,                   // 110           MOV A,B
        0xB1,                   // 111           ORA C
        0xC2, 0x69, 0x00,       // 112           JNZ copy
        0xC9,                   // 115           RET
    },
    {   // mode 2: stream read forwards, phrase length in bits 3..0
        0xCD, 0x69, 0x00,       //   0  start:   CALL copy
        0x21, 0x23, 0x13,       //   3           LXI H,1323H
        0x22, 0x6B, 0x00,       //   6           SHLD copy+2
        0xEB,                   //   9           XCHG
        0x11, 0x00, 0x00,       //  10           LXI D,0
        0x23,                   //  13           INX H
        0x7E,                   //  14  next:    MOV A,M
        0x23,                   //  15           INX H
        0xB7,                   //  16           ORA A
        0xF2, 0x25, 0x00,       //  17           JP phrase
        0xD6, 0xC0,             //  20           SUI 0C0H
        0xD2, 0x40, 0x00,       //  22           JNC short
        0xC6, 0x40,             //  25           ADI 40H
        0xCA, 0x45, 0x00,       //  27           JZ long
        0x4F,                   //  30  literal: MOV C,A
        0xCD, 0x69, 0x00,       //  31           CALL copy
        0xC3, 0x0E, 0x00,       //  34           JMP next
        0x47,                   //  37  phrase:  MOV B,A
        0xE6, 0x0F,             //  38           ANI 0FH
        0xC6, 0x03,             //  40           ADI 3
        0x4F,                   //  42           MOV C,A
        0x78,                   //  43           MOV A,B
        0x0F,                   //  44           RRC
        0x0F,                   //  45           RRC
        0x0F,                   //  46           RRC
        0x0F,                   //  47           RRC
        0xE6, 0x07,             //  48           ANI 07H
        0x47,                   //  50           MOV B,A
        0x7B,                   //  51           MOV A,E
        0x96,                   //  52           SUB M
        0x23,                   //  53           INX H
        0xE5,                   //  54           PUSH H
        0x6F,                   //  55           MOV L,A
        0x7A,                   //  56           MOV A,D
        0x98,                   //  57           SBB B
        0x67,                   //  58           MOV H,A
        0x06, 0x00,             //  59           MVI B,0
        0xC3, 0x55, 0x00,       //  61           JMP tail
        0xC6, 0x02,             //  64  short:   ADI 2
        0xC3, 0x4D, 0x00,       //  66           JMP setc
        0x7E,                   //  69  long:    MOV A,M
        0x23,                   //  70           INX H
        0xC6, 0x42,             //  71           ADI 66
        0xD2, 0x4D, 0x00,       //  73           JNC setc
        0x04,                   //  76           INR B
        0x4F,                   //  77  setc:    MOV C,A
        0x7E,                   //  78  run:     MOV A,M
        0x23,                   //  79           INX H
        0x12,                   //  80           STAX D
        0xE5,                   //  81           PUSH H
        0x62,                   //  82           MOV H,D
        0x6B,                   //  83           MOV L,E
        0x13,                   //  84           INX D
        0xCD, 0x69, 0x00,       //  85  tail:    CALL copy
        0xE1,                   //  88           POP H
        0x7D,                   //  89  test:    MOV A,L
        0xBB,                   //  90           CMP E
        0xC2, 0x0E, 0x00,       //  91           JNZ next
        0x7C,                   //  94           MOV A,H
        0xBA,                   //  95           CMP D
        0xC2, 0x0E, 0x00,       //  96           JNZ next
        0x00,                   //  99           NOP
        0x00,                   // 100           NOP
        0x00,                   // 101           NOP
        0xC9,                   // 102  exit:    RET
        0x00,                   // 103           NOP
        0x00,                   // 104           NOP
        0x7E,                   // 105  copy:    MOV A,M
        0x12,                   // 106           STAX D
        0x2B,                   // 107           DCX H
        0x1B,                   // 108           DCX D
        0x0B,                   // 109           DCX B
        0x78,                   // 110           MOV A,B
        0xB1,                   // 111           ORA C
        0xC2, 0x69, 0x00,       // 112           JNZ copy
        0xC9,                   // 115           RET
    },
    {   // mode 3: stream read backwards, phrase length in bits 6..4
        0xCD, 0x69, 0x00,       //   0  start:   CALL copy
        0x21, 0x2B, 0x1B,       //   3           LXI H,1B2BH
        0x22, 0x6B, 0x00,       //   6           SHLD copy+2
        0xEB,                   //   9           XCHG
        0x11, 0x00, 0x00,       //  10           LXI D,0
        0x2B,                   //  13           DCX H
        0x7E,                   //  14  next:    MOV A,M
        0x2B,                   //  15           DCX H
        0xB7,                   //  16           ORA A
        0xF2, 0x25, 0x00,       //  17           JP phrase
        0xD6, 0xC0,             //  20           SUI 0C0H
        0xD2, 0x40, 0x00,       //  22           JNC short
        0xC6, 0x40,             //  25           ADI 40H
        0xCA, 0x45, 0x00,       //  27           JZ long
        0x4F,                   //  30  literal: MOV C,A
        0xCD, 0x69, 0x00,       //  31           CALL copy
        0xC3, 0x0E, 0x00,       //  34           JMP next
        0x4F,                   //  37  phrase:  MOV C,A
        0xE6, 0x0F,             //  38           ANI 0FH
        0x47,                   //  40           MOV B,A
        0x79,                   //  41           MOV A,C
        0x0F,                   //  42           RRC
        0x0F,                   //  43           RRC
        0x0F,                   //  44           RRC
        0x0F,                   //  45           RRC
        0xE6, 0x07,             //  46           ANI 07H
        0xC6, 0x03,             //  48           ADI 3
        0x4F,                   //  50           MOV C,A
        0x7B,                   //  51           MOV A,E
        0x86,                   //  52           ADD M
        0x2B,                   //  53           DCX H
        0xE5,                   //  54           PUSH H
        0x6F,                   //  55           MOV L,A
        0x7A,                   //  56           MOV A,D
        0x88,                   //  57           ADC B
        0x67,                   //  58           MOV H,A
        0x06, 0x00,             //  59           MVI B,0
        0xC3, 0x55, 0x00,       //  61           JMP tail
        0xC6, 0x02,             //  64  short:   ADI 2
        0xC3, 0x4D, 0x00,       //  66           JMP setc
        0x7E,                   //  69  long:    MOV A,M
        0x2B,                   //  70           DCX H
        0xC6, 0x42,             //  71           ADI 66
        0xD2, 0x4D, 0x00,       //  73           JNC setc
        0x04,                   //  76           INR B
        0x4F,                   //  77  setc:    MOV C,A
        0x7E,                   //  78  run:     MOV A,M
        0x2B,                   //  79           DCX H
        0x12,                   //  80           STAX D
        0xE5,                   //  81           PUSH H
        0x62,                   //  82           MOV H,D
        0x6B,                   //  83           MOV L,E
        0x1B,                   //  84           DCX D
        0xCD, 0x69, 0x00,       //  85  tail:    CALL copy
        0xE1,                   //  88           POP H
        0x7D,                   //  89  test:    MOV A,L
        0xBB,                   //  90           CMP E
        0xC2, 0x0E, 0x00,       //  91           JNZ next
        0x7C,                   //  94           MOV A,H
        0xBA,                   //  95           CMP D
        0xC2, 0x0E, 0x00,       //  96           JNZ next
        0x00,                   //  99           NOP
        0x00,                   // 100           NOP
        0x00,                   // 101           NOP
        0xC9,                   // 102  exit:    RET
        0x00,                   // 103           NOP
        0x00,                   // 104           NOP
        0x7E,                   // 105  copy:    MOV A,M
        0x12,                   // 106           STAX D
        0x23,                   // 107           INX H
        0x13,                   // 108           INX D
        0x0B,                   // 109           DCX B
        0x78,                   // 110           MOV A,B
        0xB1,                   // 111           ORA C
        0xC2, 0x69, 0x00,       // 112           JNZ copy
        0xC9,                   // 115           RET
    },
    {   // mode 4: stream read backwards, phrase length in bits 3..0
        0xCD, 0x69, 0x00,       //   0  start:   CALL copy
        0x21, 0x2B, 0x1B,       //   3           LXI H,1B2BH
        0x22, 0x6B, 0x00,       //   6           SHLD copy+2
        0xEB,                   //   9           XCHG
        0x11, 0x00, 0x00,       //  10           LXI D,0
        0x2B,                   //  13           DCX H
        0x7E,                   //  14  next:    MOV A,M
        0x2B,                   //  15           DCX H
        0xB7,                   //  16           ORA A
        0xF2, 0x25, 0x00,       //  17           JP phrase
        0xD6, 0xC0,             //  20           SUI 0C0H
        0xD2, 0x40, 0x00,       //  22           JNC short
        0xC6, 0x40,             //  25           ADI 40H
        0xCA, 0x45, 0x00,       //  27           JZ long
        0x4F,                   //  30  literal: MOV C,A
        0xCD, 0x69, 0x00,       //  31           CALL copy
        0xC3, 0x0E, 0x00,       //  34           JMP next
        0x47,                   //  37  phrase:  MOV B,A
        0xE6, 0x0F,             //  38           ANI 0FH
        0xC6, 0x03,             //  40           ADI 3
        0x4F,                   //  42           MOV C,A
        0x78,                   //  43           MOV A,B
        0x0F,                   //  44           RRC
        0x0F,                   //  45           RRC
        0x0F,                   //  46           RRC
        0x0F,                   //  47           RRC
        0xE6, 0x07,             //  48           ANI 07H
        0x47,                   //  50           MOV B,A
        0x7B,                   //  51           MOV A,E
        0x86,                   //  52           ADD M
        0x2B,                   //  53           DCX H
        0xE5,                   //  54           PUSH H
        0x6F,                   //  55           MOV L,A
        0x7A,                   //  56           MOV A,D
        0x88,                   //  57           ADC B
        0x67,                   //  58           MOV H,A
        0x06, 0x00,             //  59           MVI B,0
        0xC3, 0x55, 0x00,       //  61           JMP tail
        0xC6, 0x02,             //  64  short:   ADI 2
        0xC3, 0x4D, 0x00,       //  66           JMP setc
        0x7E,                   //  69  long:    MOV A,M
        0x2B,                   //  70           DCX H
        0xC6, 0x42,             //  71           ADI 66
        0xD2, 0x4D, 0x00,       //  73           JNC setc
        0x04,                   //  76           INR B
        0x4F,                   //  77  setc:    MOV C,A
        0x7E,                   //  78  run:     MOV A,M
        0x2B,                   //  79           DCX H
        0x12,                   //  80           STAX D
        0xE5,                   //  81           PUSH H
        0x62,                   //  82           MOV H,D
        0x6B,                   //  83           MOV L,E
        0x1B,                   //  84           DCX D
        0xCD, 0x69, 0x00,       //  85  tail:    CALL copy
        0xE1,                   //  88           POP H
        0x7D,                   //  89  test:    MOV A,L
        0xBB,                   //  90           CMP E
        0xC2, 0x0E, 0x00,       //  91           JNZ next
        0x7C,                   //  94           MOV A,H
        0xBA,                   //  95           CMP D
        0xC2, 0x0E, 0x00,       //  96           JNZ next
        0x00,                   //  99           NOP
        0x00,                   // 100           NOP
        0x00,                   // 101           NOP
        0xC9,                   // 102  exit:    RET
        0x00,                   // 103           NOP
        0x00,                   // 104           NOP
        0x7E,                   // 105  copy:    MOV A,M
        0x12,                   // 106           STAX D
        0x23,                   // 107           INX H
        0x13,                   // 108           INX D
        0x0B,                   // 109           DCX B
        0x78,                   // 110           MOV A,B
        0xB1,                   // 111           ORA C
        0xC2, 0x69, 0x00,       // 112           JNZ copy
        0xC9,                   // 115           RET
    },
};
const uint16_t kUnpackReloc[] = {1, 7, 18, 23, 28, 32, 35, 62, 67, 74, 86, 92, 97, 113};

// The same logic cut into nine pieces of at most 16 bytes. The second column is where each
// byte lands relative to the run address (piece n at n * 64), and all jumps, calls and the
// stored patch address use those placed addresses.
const uint8_t kVramUnpack[4][kVramRoutineLength] = {
    {   // mode 1: stream read forwards, phrase length in bits 6..4
        0xCD, 0x00, 0x02,       //   0 000h  start:   CALL copy
        0x21, 0x23, 0x13,       //   3 003h           LXI H,1323H
        0x22, 0x02, 0x02,       //   6 006h           SHLD copy+2
        0xEB,                   //   9 009h           XCHG
        0x11, 0x00, 0x00,       //  10 00Ah           LXI D,0
        0xC3, 0x40, 0x00,       //  13 00Dh           JMP piece1
        0x23,                   //  16 040h  piece1:  INX H
        0x7E,                   //  17 041h  next:    MOV A,M
        0x23,                   //  18 042h           INX H
        0xB7,                   //  19 043h           ORA A
        0xF2, 0x40, 0x01,       //  20 044h           JP phrase
        0xD6, 0xC0,             //  23 047h           SUI 0C0H
        0xD2, 0xC0, 0x00,       //  25 049h           JNC short
        0xC3, 0x80, 0x00,       //  28 04Ch           JMP piece2
        0x00,                   //  31 04Fh  (unused)
        0xC6, 0x40,             //  32 080h  piece2:  ADI 40H
        0xCA, 0xC5, 0x00,       //  34 082h           JZ long
        0x4F,                   //  37 085h  literal: MOV C,A
        0xCD, 0x00, 0x02,       //  38 086h           CALL copy
        0xC3, 0x41, 0x00,       //  41 089h           JMP next
        0x00, 0x00, 0x00, 0x00, //  44 08Ch  (unused)
        0xC6, 0x02,             //  48 0C0h  short:   ADI 2
        0xC3, 0x00, 0x01,       //  50 0C2h           JMP setc
        0x7E,                   //  53 0C5h  long:    MOV A,M
        0x23,                   //  54 0C6h           INX H
        0xC6, 0x42,             //  55 0C7h           ADI 66
        0xD2, 0x00, 0x01,       //  57 0C9h           JNC setc
        0x04,                   //  60 0CCh           INR B
        0xC3, 0x00, 0x01,       //  61 0CDh           JMP setc
        0x4F,                   //  64 100h  setc:    MOV C,A
        0x7E,                   //  65 101h  run:     MOV A,M
        0x23,                   //  66 102h           INX H
        0x12,                   //  67 103h           STAX D
        0xE5,                   //  68 104h           PUSH H
        0x62,                   //  69 105h           MOV H,D
        0x6B,                   //  70 106h           MOV L,E
        0x13,                   //  71 107h           INX D
        0xCD, 0x00, 0x02,       //  72 108h  tail:    CALL copy
        0xE1,                   //  75 10Bh           POP H
        0xC3, 0xC0, 0x01,       //  76 10Ch           JMP test
        0x00,                   //  79 10Fh  (unused)
        0x4F,                   //  80 140h  phrase:  MOV C,A
        0xE6, 0x0F,             //  81 141h           ANI 0FH
        0x47,                   //  83 143h           MOV B,A
        0x79,                   //  84 144h           MOV A,C
        0x0F,                   //  85 145h           RRC
        0x0F,                   //  86 146h           RRC
        0x0F,                   //  87 147h           RRC
        0x0F,                   //  88 148h           RRC
        0xE6, 0x07,             //  89 149h           ANI 07H
        0xC6, 0x03,             //  91 14Bh           ADI 3
        0xC3, 0x80, 0x01,       //  93 14Dh           JMP piece6
        0x4F,                   //  96 180h  piece6:  MOV C,A
        0x7B,                   //  97 181h           MOV A,E
        0x96,                   //  98 182h           SUB M
        0x23,                   //  99 183h           INX H
        0xE5,                   // 100 184h           PUSH H
        0x6F,                   // 101 185h           MOV L,A
        0x7A,                   // 102 186h           MOV A,D
        0x98,                   // 103 187h           SBB B
        0x67,                   // 104 188h           MOV H,A
        0x06, 0x00,             // 105 189h           MVI B,0
        0xC3, 0x08, 0x01,       // 107 18Bh           JMP tail
        0x00, 0x00,             // 110 18Eh  (unused)
        0x7D,                   // 112 1C0h  test:    MOV A,L
        0xBB,                   // 113 1C1h           CMP E
        0xC2, 0x41, 0x00,       // 114 1C2h           JNZ next
        0x7C,                   // 117 1C5h           MOV A,H
        0xBA,                   // 118 1C6h           CMP D
        0xC2, 0x41, 0x00,       // 119 1C7h           JNZ next
        0xC9,                   // 122 1CAh  exit:    RET
        0x00,                   // 123 1CBh           NOP
        0x00,                   // 124 1CCh           NOP
        0x00, 0x00, 0x00,       // 125 1CDh  (unused)
        0x7E,                   // 128 200h  copy:    MOV A,M
        0x12,                   // 129 201h           STAX D
        0x2B,                   // 130 202h           DCX H
        0x1B,                   // 131 203h           DCX D
        0x0B,                   // 132 204h           DCX B
        0x78,                   // 133 205h           MOV A,B
        0xB1,                   // 134 206h           ORA C
        0xC2, 0x00, 0x02,       // 135 207h           JNZ copy
        0xC9,                   // 138 20Ah           RET
    },
    {   // mode 2: stream read forwards, phrase length in bits 3..0
        0xCD, 0x00, 0x02,       //   0 000h  start:   CALL copy
        0x21, 0x23, 0x13,       //   3 003h           LXI H,1323H
        0x22, 0x02, 0x02,       //   6 006h           SHLD copy+2
        0xEB,                   //   9 009h           XCHG
        0x11, 0x00, 0x00,       //  10 00Ah           LXI D,0
        0xC3, 0x40, 0x00,       //  13 00Dh           JMP piece1
        0x23,                   //  16 040h  piece1:  INX H
        0x7E,                   //  17 041h  next:    MOV A,M
        0x23,                   //  18 042h           INX H
        0xB7,                   //  19 043h           ORA A
        0xF2, 0x40, 0x01,       //  20 044h           JP phrase
        0xD6, 0xC0,             //  23 047h           SUI 0C0H
        0xD2, 0xC0, 0x00,       //  25 049h           JNC short
        0xC3, 0x80, 0x00,       //  28 04Ch           JMP piece2
        0x00,                   //  31 04Fh  (unused)
        0xC6, 0x40,             //  32 080h  piece2:  ADI 40H
        0xCA, 0xC5, 0x00,       //  34 082h           JZ long
        0x4F,                   //  37 085h  literal: MOV C,A
        0xCD, 0x00, 0x02,       //  38 086h           CALL copy
        0xC3, 0x41, 0x00,       //  41 089h           JMP next
        0x00, 0x00, 0x00, 0x00, //  44 08Ch  (unused)
        0xC6, 0x02,             //  48 0C0h  short:   ADI 2
        0xC3, 0x00, 0x01,       //  50 0C2h           JMP setc
        0x7E,                   //  53 0C5h  long:    MOV A,M
        0x23,                   //  54 0C6h           INX H
        0xC6, 0x42,             //  55 0C7h           ADI 66
        0xD2, 0x00, 0x01,       //  57 0C9h           JNC setc
        0x04,                   //  60 0CCh           INR B
        0xC3, 0x00, 0x01,       //  61 0CDh           JMP setc
        0x4F,                   //  64 100h  setc:    MOV C,A
        0x7E,                   //  65 101h  run:     MOV A,M
        0x23,                   //  66 102h           INX H
        0x12,                   //  67 103h           STAX D
        0xE5,                   //  68 104h           PUSH H
        0x62,                   //  69 105h           MOV H,D
        0x6B,                   //  70 106h           MOV L,E
        0x13,                   //  71 107h           INX D
        0xCD, 0x00, 0x02,       //  72 108h  tail:    CALL copy
        0xE1,                   //  75 10Bh           POP H
        0xC3, 0xC0, 0x01,       //  76 10Ch           JMP test
        0x00,                   //  79 10Fh  (unused)
        0x47,                   //  80 140h  phrase:  MOV B,A
        0xE6, 0x0F,             //  81 141h           ANI 0FH
        0xC6, 0x03,             //  83 143h           ADI 3
        0x4F,                   //  85 145h           MOV C,A
        0x78,                   //  86 146h           MOV A,B
        0x0F,                   //  87 147h           RRC
        0x0F,                   //  88 148h           RRC
        0x0F,                   //  89 149h           RRC
        0x0F,                   //  90 14Ah           RRC
        0xE6, 0x07,             //  91 14Bh           ANI 07H
        0xC3, 0x80, 0x01,       //  93 14Dh           JMP piece6
        0x47,                   //  96 180h  piece6:  MOV B,A
        0x7B,                   //  97 181h           MOV A,E
        0x96,                   //  98 182h           SUB M
        0x23,                   //  99 183h           INX H
        0xE5,                   // 100 184h           PUSH H
        0x6F,                   // 101 185h           MOV L,A
        0x7A,                   // 102 186h           MOV A,D
        0x98,                   // 103 187h           SBB B
        0x67,                   // 104 188h           MOV H,A
        0x06, 0x00,             // 105 189h           MVI B,0
        0xC3, 0x08, 0x01,       // 107 18Bh           JMP tail
        0x00, 0x00,             // 110 18Eh  (unused)
        0x7D,                   // 112 1C0h  test:    MOV A,L
        0xBB,                   // 113 1C1h           CMP E
        0xC2, 0x41, 0x00,       // 114 1C2h           JNZ next
        0x7C,                   // 117 1C5h           MOV A,H
        0xBA,                   // 118 1C6h           CMP D
        0xC2, 0x41, 0x00,       // 119 1C7h           JNZ next
        0xC9,                   // 122 1CAh  exit:    RET
        0x00,                   // 123 1CBh           NOP
        0x00,                   // 124 1CCh           NOP
        0x00, 0x00, 0x00,       // 125 1CDh  (unused)
        0x7E,                   // 128 200h  copy:    MOV A,M
        0x12,                   // 129 201h           STAX D
        0x2B,                   // 130 202h           DCX H
        0x1B,                   // 131 203h           DCX D
        0x0B,                   // 132 204h           DCX B
        0x78,                   // 133 205h           MOV A,B
        0xB1,                   // 134 206h           ORA C
        0xC2, 0x00, 0x02,       // 135 207h           JNZ copy
        0xC9,                   // 138 20Ah           RET
    },
    {   // mode 3: stream read backwards, phrase length in bits 6..4
        0xCD, 0x00, 0x02,       //   0 000h  start:   CALL copy
        0x21, 0x2B, 0x1B,       //   3 003h           LXI H,1B2BH
        0x22, 0x02, 0x02,       //   6 006h           SHLD copy+2
        0xEB,                   //   9 009h           XCHG
        0x11, 0x00, 0x00,       //  10 00Ah           LXI D,0
        0xC3, 0x40, 0x00,       //  13 00Dh           JMP piece1
        0x2B,                   //  16 040h  piece1:  DCX H
        0x7E,                   //  17 041h  next:    MOV A,M
        0x2B,                   //  18 042h           DCX H
        0xB7,                   //  19 043h           ORA A
        0xF2, 0x40, 0x01,       //  20 044h           JP phrase
        0xD6, 0xC0,             //  23 047h           SUI 0C0H
        0xD2, 0xC0, 0x00,       //  25 049h           JNC short
        0xC3, 0x80, 0x00,       //  28 04Ch           JMP piece2
        0x00,                   //  31 04Fh  (unused)
        0xC6, 0x40,             //  32 080h  piece2:  ADI 40H
        0xCA, 0xC5, 0x00,       //  34 082h           JZ long
        0x4F,                   //  37 085h  literal: MOV C,A
        0xCD, 0x00, 0x02,       //  38 086h           CALL copy
        0xC3, 0x41, 0x00,       //  41 089h           JMP next
        0x00, 0x00, 0x00, 0x00, //  44 08Ch  (unused)
        0xC6, 0x02,             //  48 0C0h  short:   ADI 2
        0xC3, 0x00, 0x01,       //  50 0C2h           JMP setc
        0x7E,                   //  53 0C5h  long:    MOV A,M
        0x2B,                   //  54 0C6h           DCX H
        0xC6, 0x42,             //  55 0C7h           ADI 66
        0xD2, 0x00, 0x01,       //  57 0C9h           JNC setc
        0x04,                   //  60 0CCh           INR B
        0xC3, 0x00, 0x01,       //  61 0CDh           JMP setc
        0x4F,                   //  64 100h  setc:    MOV C,A
        0x7E,                   //  65 101h  run:     MOV A,M
        0x2B,                   //  66 102h           DCX H
        0x12,                   //  67 103h           STAX D
        0xE5,                   //  68 104h           PUSH H
        0x62,                   //  69 105h           MOV H,D
        0x6B,                   //  70 106h           MOV L,E
        0x1B,                   //  71 107h           DCX D
        0xCD, 0x00, 0x02,       //  72 108h  tail:    CALL copy
        0xE1,                   //  75 10Bh           POP H
        0xC3, 0xC0, 0x01,       //  76 10Ch           JMP test
        0x00,                   //  79 10Fh  (unused)
        0x4F,                   //  80 140h  phrase:  MOV C,A
        0xE6, 0x0F,             //  81 141h           ANI 0FH
        0x47,                   //  83 143h           MOV B,A
        0x79,                   //  84 144h           MOV A,C
        0x0F,                   //  85 145h           RRC
        0x0F,                   //  86 146h           RRC
        0x0F,                   //  87 147h           RRC
        0x0F,                   //  88 148h           RRC
        0xE6, 0x07,             //  89 149h           ANI 07H
        0xC6, 0x03,             //  91 14Bh           ADI 3
        0xC3, 0x80, 0x01,       //  93 14Dh           JMP piece6
        0x4F,                   //  96 180h  piece6:  MOV C,A
        0x7B,                   //  97 181h           MOV A,E
        0x86,                   //  98 182h           ADD M
        0x2B,                   //  99 183h           DCX H
        0xE5,                   // 100 184h           PUSH H
        0x6F,                   // 101 185h           MOV L,A
        0x7A,                   // 102 186h           MOV A,D
        0x88,                   // 103 187h           ADC B
        0x67,                   // 104 188h           MOV H,A
        0x06, 0x00,             // 105 189h           MVI B,0
        0xC3, 0x08, 0x01,       // 107 18Bh           JMP tail
        0x00, 0x00,             // 110 18Eh  (unused)
        0x7D,                   // 112 1C0h  test:    MOV A,L
        0xBB,                   // 113 1C1h           CMP E
        0xC2, 0x41, 0x00,       // 114 1C2h           JNZ next
        0x7C,                   // 117 1C5h           MOV A,H
        0xBA,                   // 118 1C6h           CMP D
        0xC2, 0x41, 0x00,       // 119 1C7h           JNZ next
        0xC9,                   // 122 1CAh  exit:    RET
        0x00,                   // 123 1CBh           NOP
        0x00,                   // 124 1CCh           NOP
        0x00, 0x00, 0x00,       // 125 1CDh  (unused)
        0x7E,                   // 128 200h  copy:    MOV A,M
        0x12,                   // 129 201h           STAX D
        0x23,                   // 130 202h           INX H
        0x13,                   // 131 203h           INX D
        0x0B,                   // 132 204h           DCX B
        0x78,                   // 133 205h           MOV A,B
        0xB1,                   // 134 206h           ORA C
        0xC2, 0x00, 0x02,       // 135 207h           JNZ copy
        0xC9,                   // 138 20Ah           RET
    },
    {   // mode 4: stream read backwards, phrase length in bits 3..0
        0xCD, 0x00, 0x02,       //   0 000h  start:   CALL copy
        0x21, 0x2B, 0x1B,       //   3 003h           LXI H,1B2BH
        0x22, 0x02, 0x02,       //   6 006h           SHLD copy+2
        0xEB,                   //   9 009h           XCHG
        0x11, 0x00, 0x00,       //  10 00Ah           LXI D,0
        0xC3, 0x40, 0x00,       //  13 00Dh           JMP piece1
        0x2B,                   //  16 040h  piece1:  DCX H
        0x7E,                   //  17 041h  next:    MOV A,M
        0x2B,                   //  18 042h           DCX H
        0xB7,                   //  19 043h           ORA A
        0xF2, 0x40, 0x01,       //  20 044h           JP phrase
        0xD6, 0xC0,             //  23 047h           SUI 0C0H
        0xD2, 0xC0, 0x00,       //  25 049h           JNC short
        0xC3, 0x80, 0x00,       //  28 04Ch           JMP piece2
        0x00,                   //  31 04Fh  (unused)
        0xC6, 0x40,             //  32 080h  piece2:  ADI 40H
        0xCA, 0xC5, 0x00,       //  34 082h           JZ long
        0x4F,                   //  37 085h  literal: MOV C,A
        0xCD, 0x00, 0x02,       //  38 086h           CALL copy
        0xC3, 0x41, 0x00,       //  41 089h           JMP next
        0x00, 0x00, 0x00, 0x00, //  44 08Ch  (unused)
        0xC6, 0x02,             //  48 0C0h  short:   ADI 2
        0xC3, 0x00, 0x01,       //  50 0C2h           JMP setc
        0x7E,                   //  53 0C5h  long:    MOV A,M
        0x2B,                   //  54 0C6h           DCX H
        0xC6, 0x42,             //  55 0C7h           ADI 66
        0xD2, 0x00, 0x01,       //  57 0C9h           JNC setc
        0x04,                   //  60 0CCh           INR B
        0xC3, 0x00, 0x01,       //  61 0CDh           JMP setc
        0x4F,                   //  64 100h  setc:    MOV C,A
        0x7E,                   //  65 101h  run:     MOV A,M
        0x2B,                   //  66 102h           DCX H
        0x12,                   //  67 103h           STAX D
        0xE5,                   //  68 104h           PUSH H
        0x62,                   //  69 105h           MOV H,D
        0x6B,                   //  70 106h           MOV L,E
        0x1B,                   //  71 107h           DCX D
        0xCD, 0x00, 0x02,       //  72 108h  tail:    CALL copy
        0xE1,                   //  75 10Bh           POP H
        0xC3, 0xC0, 0x01,       //  76 10Ch           JMP test
        0x00,                   //  79 10Fh  (unused)
        0x47,                   //  80 140h  phrase:  MOV B,A
        0xE6, 0x0F,             //  81 141h           ANI 0FH
        0xC6, 0x03,             //  83 143h           ADI 3
        0x4F,                   //  85 145h           MOV C,A
        0x78,                   //  86 146h           MOV A,B
        0x0F,                   //  87 147h           RRC
        0x0F,                   //  88 148h           RRC
        0x0F,                   //  89 149h           RRC
        0x0F,                   //  90 14Ah           RRC
        0xE6, 0x07,             //  91 14Bh           ANI 07H
        0xC3, 0x80, 0x01,       //  93 14Dh           JMP piece6
        0x47,                   //  96 180h  piece6:  MOV B,A
        0x7B,                   //  97 181h           MOV A,E
        0x86,                   //  98 182h           ADD M
        0x2B,                   //  99 183h           DCX H
        0xE5,                   // 100 184h           PUSH H
        0x6F,                   // 101 185h           MOV L,A
        0x7A,                   // 102 186h           MOV A,D
        0x88,                   // 103 187h           ADC B
        0x67,                   // 104 188h           MOV H,A
        0x06, 0x00,             // 105 189h           MVI B,0
        0xC3, 0x08, 0x01,       // 107 18Bh           JMP tail
        0x00, 0x00,             // 110 18Eh  (unused)
        0x7D,                   // 112 1C0h  test:    MOV A,L
        0xBB,                   // 113 1C1h           CMP E
        0xC2, 0x41, 0x00,       // 114 1C2h           JNZ next
        0x7C,                   // 117 1C5h           MOV A,H
        0xBA,                   // 118 1C6h           CMP D
        0xC2, 0x41, 0x00,       // 119 1C7h           JNZ next
        0xC9,                   // 122 1CAh  exit:    RET
        0x00,                   // 123 1CBh           NOP
        0x00,                   // 124 1CCh           NOP
        0x00, 0x00, 0x00,       // 125 1CDh  (unused)
        0x7E,                   // 128 200h  copy:    MOV A,M
        0x12,                   // 129 201h           STAX D
        0x23,                   // 130 202h           INX H
        0x13,                   // 131 203h           INX D
        0x0B,                   // 132 204h           DCX B
        0x78,                   // 133 205h           MOV A,B
        0xB1,                   // 134 206h           ORA C
        0xC2, 0x00, 0x02,       // 135 207h           JNZ copy
        0xC9,                   // 138 20Ah           RET
    },
};
const uint16_t kVramUnpackReloc[] = {1, 7, 14, 21, 26, 29, 35, 39, 42, 51, 58, 62, 73, 77, 94, 108, 115, 120, 136};

void putWord(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void putExit(uint8_t* p, int jumpAddress) {
    if (jumpAddress < 0) {
        p[0] = 0xC9;  // RET
        p[1] = p[2] = 0;
    } else {
        p[0] = 0xC3;  // JMP
        putWord(p + 1, static_cast<unsigned>(jumpAddress));
    }
}

}  // namespace

RoutineLengths getRoutinesLength(bool vram, bool prolog) {
    const int p = prolog ? kAllRamPrologLength : 0;
    RoutineLengths r{};
    for (int i = 0; i < 4; ++i) {
        r.mover[i] = p + (vram ? static_cast<int>(sizeof kVramMover)
                               : (i < 2 ? static_cast<int>(sizeof kMover12) : static_cast<int>(sizeof kMover34)));
        r.routine[i] = vram ? kVramRoutineLength : kPlainRoutineLength;
    }
    return r;
}

int vramPieceCount(int routineLength) { return (routineLength + kVramPieceLength - 1) / kVramPieceLength; }

bool isVramRoutineAddress(unsigned address) {
    return address >= 0xC030 && address <= 0xFDF0 && (address & 0xC03F) == 0xC030;
}

int prepareRoutine(const RoutineSetup& s, uint8_t* buffer) {
    const bool forward = s.mode <= 2;
    const int m = s.mode - 1;
    const uint8_t* mover = s.vram ? kVramMover : (forward ? kMover12 : kMover34);
    const int moverLength = s.vram ? static_cast<int>(sizeof kVramMover)
                                   : (forward ? static_cast<int>(sizeof kMover12) : static_cast<int>(sizeof kMover34));
    const MoverPatch& patch = s.vram ? kVramMoverPatch : (forward ? kMover12Patch : kMover34Patch);
    const uint8_t* routine = s.vram ? kVramUnpack[m] : kUnpack[m];
    const int routineLength = s.vram ? kVramRoutineLength : kPlainRoutineLength;

    const int p = s.prolog ? kAllRamPrologLength : 0;
    const unsigned t = s.start;
    const unsigned moverEnd = t + p + moverLength;   // where the routine stands in the binary
    const unsigned streamStart = moverEnd + routineLength;

    if (s.prolog) {
        std::memcpy(buffer, kAllRamProlog, kAllRamPrologLength);
        putWord(buffer + kPrologStackWord, s.stackAddress);
    }
    uint8_t* mv = buffer + p;
    std::memcpy(mv, mover, static_cast<size_t>(moverLength));
    putWord(mv + 1, moverEnd);
    putWord(mv + 4, s.runAddress);
    if (forward) {
        putWord(mv + patch.hl, streamStart + s.packedLength - 1);
        putWord(mv + patch.de, t + s.sourceLength - 1);
    } else {
        if (patch.hl >= 0) putWord(mv + patch.hl, streamStart);
        putWord(mv + patch.de, t);
    }
    putWord(mv + patch.bc, static_cast<unsigned>(s.packedLength));
    if (s.vram)
        relocateRoutine(mv, kVramMoverReloc, 2, static_cast<uint16_t>(t + p));
    else
        relocateRoutine(mv, kMoverReloc, 1, static_cast<uint16_t>(t + p));

    uint8_t* rt = mv + moverLength;
    std::memcpy(rt, routine, static_cast<size_t>(routineLength));
    putWord(rt + kDestinationWord, forward ? t : t + s.sourceLength - 1);
    putExit(rt + (s.vram ? kVramExit : kPlainExit), s.jumpAddress);
    if (s.vram)
        relocateRoutine(rt, kVramUnpackReloc, static_cast<int>(std::size(kVramUnpackReloc)), s.runAddress);
    else
        relocateRoutine(rt, kUnpackReloc, static_cast<int>(std::size(kUnpackReloc)), s.runAddress);
    return p + moverLength + routineLength;
}

}  // namespace zv::tapetools
