#include <cstring>

#include "unpack_routines.h"

// The Z80 templates. They use relative jumps only, so they need no relocation. The routine is
// entered as the 8080 one is (HL = last packed byte, DE = last byte of the area, BC = packed
// length; modes 3 and 4 the first ones) and works the same way with the block instructions:
// a run copies its byte with LDI (LDD) and repeats it with an overlapping LDIR (LDDR) from the
// byte just written; B is zero whenever the next item is read. RLD fetches the high nibble of
// a phrase's first byte (it rewrites that consumed stream byte, which does no harm).
// Decoding: SUB 0C0h leaves no borrow only for a short run; ADD A,40h then carries for
// 80h..BFh (with zero for the long run's 80h) and not for a phrase.

namespace zv::tapetools {

namespace {

constexpr int kDestinationWord = 4;
constexpr int kRoutineLength[4] = {79, 81, 79, 81};
constexpr int kExit[4] = {76, 78, 76, 78};

const uint8_t kMover12[22] = {
    0x21, 0x00, 0x00,       //   0           LD HL,0
    0x11, 0x00, 0x00,       //   3           LD DE,0
    0x01, 0x00, 0x00,       //   6           LD BC,0
    0xD5,                   //   9           PUSH DE
    0xED, 0xB0,             //  10           LDIR
    0x21, 0x00, 0x00,       //  12           LD HL,0
    0x11, 0x00, 0x00,       //  15           LD DE,0
    0x01, 0x00, 0x00,       //  18           LD BC,0
    0xC9,                   //  21           RET
};
const uint8_t kMover34[19] = {
    0x21, 0x00, 0x00,       //   0           LD HL,0
    0x11, 0x00, 0x00,       //   3           LD DE,0
    0x01, 0x00, 0x00,       //   6           LD BC,0
    0xD5,                   //   9           PUSH DE
    0xED, 0xB0,             //  10           LDIR
    0x11, 0x00, 0x00,       //  12           LD DE,0
    0x01, 0x00, 0x00,       //  15           LD BC,0
    0xC9,                   //  18           RET
};
constexpr int kMoverRoutineLengthWord = 7;

const uint8_t kUnpack13[2][79] = {
    {   // mode 1: stream read forwards, phrase length in bits 6..4
        0xED, 0xB8,             //   0  start:   LDDR
        0xEB,                   //   2           EX DE,HL
        0x11, 0x00, 0x00,       //   3           LD DE,0
        0x23,                   //   6           INC HL
        0x7E,                   //   7  next:    LD A,(HL)
        0x23,                   //   8           INC HL
        0xD6, 0xC0,             //   9           SUB 0C0H
        0x30, 0x23,             //  11           JR NC,short
        0xC6, 0x40,             //  13           ADD A,40H
        0x30, 0x08,             //  15           JR NC,phrase
        0x28, 0x22,             //  17           JR Z,long
        0x4F,                   //  19  literal: LD C,A
        0xED, 0xB0,             //  20           LDIR
        0x18, 0xEF,             //  22           JR next
        0x00,                   //  24           DB 0
        0xE6, 0x0F,             //  25  phrase:  AND 0FH
        0x47,                   //  27           LD B,A
        0xAF,                   //  28           XOR A
        0x2B,                   //  29           DEC HL
        0xED, 0x6F,             //  30           RLD
        0x23,                   //  32           INC HL
        0xC6, 0x03,             //  33           ADD A,3
        0x4F,                   //  35           LD C,A
        0x7B,                   //  36           LD A,E
        0x96,                   //  37           SUB (HL)
        0x23,                   //  38           INC HL
        0xE5,                   //  39           PUSH HL
        0x6F,                   //  40           LD L,A
        0x7A,                   //  41           LD A,D
        0x98,                   //  42           SBC A,B
        0x67,                   //  43           LD H,A
        0x06, 0x00,             //  44           LD B,0
        0x18, 0x13,             //  46           JR copy
        0xC6, 0x03,             //  48  short:   ADD A,3
        0x4F,                   //  50           LD C,A
        0x18, 0x08,             //  51           JR run
        0x7E,                   //  53  long:    LD A,(HL)
        0x23,                   //  54           INC HL
        0xC6, 0x43,             //  55           ADD A,67
        0x4F,                   //  57           LD C,A
        0x30, 0x01,             //  58           JR NC,run
        0x04,                   //  60           INC B
        0xED, 0xA0,             //  61  run:     LDI
        0xE5,                   //  63           PUSH HL
        0x62,                   //  64           LD H,D
        0x6B,                   //  65           LD L,E
        0x2B,                   //  66           DEC HL
        0xED, 0xB0,             //  67  copy:    LDIR
        0xE1,                   //  69           POP HL
        0xB7,                   //  70  test:    OR A
        0xED, 0x52,             //  71           SBC HL,DE
        0x19,                   //  73           ADD HL,DE
        0x20, 0xBB,             //  74           JR NZ,next
        0xC9,                   //  76  exit:    RET
        0x00,                   //  77           NOP
        0x00,                   //  78           NOP
    },
    {   // mode 3: stream read backwards, phrase length in bits 6..4
        0xED, 0xB0,             //   0  start:   LDIR
        0xEB,                   //   2           EX DE,HL
        0x11, 0x00, 0x00,       //   3           LD DE,0
        0x2B,                   //   6           DEC HL
        0x7E,                   //   7  next:    LD A,(HL)
        0x2B,                   //   8           DEC HL
        0xD6, 0xC0,             //   9           SUB 0C0H
        0x30, 0x23,             //  11           JR NC,short
        0xC6, 0x40,             //  13           ADD A,40H
        0x30, 0x08,             //  15           JR NC,phrase
        0x28, 0x22,             //  17           JR Z,long
        0x4F,                   //  19  literal: LD C,A
        0xED, 0xB8,             //  20           LDDR
        0x18, 0xEF,             //  22           JR next
        0x00,                   //  24           DB 0
        0xE6, 0x0F,             //  25  phrase:  AND 0FH
        0x47,                   //  27           LD B,A
        0xAF,                   //  28           XOR A
        0x23,                   //  29           INC HL
        0xED, 0x6F,             //  30           RLD
        0x2B,                   //  32           DEC HL
        0xC6, 0x03,             //  33           ADD A,3
        0x4F,                   //  35           LD C,A
        0x7B,                   //  36           LD A,E
        0x86,                   //  37           ADD A,(HL)
        0x2B,                   //  38           DEC HL
        0xE5,                   //  39           PUSH HL
        0x6F,                   //  40           LD L,A
        0x7A,                   //  41           LD A,D
        0x88,                   //  42           ADC A,B
        0x67,                   //  43           LD H,A
        0x06, 0x00,             //  44           LD B,0
        0x18, 0x13,             //  46           JR copy
        0xC6, 0x03,             //  48  short:   ADD A,3
        0x4F,                   //  50           LD C,A
        0x18, 0x08,             //  51           JR run
        0x7E,                   //  53  long:    LD A,(HL)
        0x2B,                   //  54           DEC HL
        0xC6, 0x43,             //  55           ADD A,67
        0x4F,                   //  57           LD C,A
        0x30, 0x01,             //  58           JR NC,run
        0x04,                   //  60           INC B
        0xED, 0xA8,             //  61  run:     LDD
        0xE5,                   //  63           PUSH HL
        0x62,                   //  64           LD H,D
        0x6B,                   //  65           LD L,E
        0x23,                   //  66           INC HL
        0xED, 0xB8,             //  67  copy:    LDDR
        0xE1,                   //  69           POP HL
        0xB7,                   //  70  test:    OR A
        0xED, 0x52,             //  71           SBC HL,DE
        0x19,                   //  73           ADD HL,DE
        0x20, 0xBB,             //  74           JR NZ,next
        0xC9,                   //  76  exit:    RET
        0x00,                   //  77           NOP
        0x00,                   //  78           NOP
    },
};
const uint8_t kUnpack24[2][81] = {
    {   // mode 2: stream read forwards, phrase length in bits 3..0
        0xED, 0xB8,             //   0  start:   LDDR
        0xEB,                   //   2           EX DE,HL
        0x11, 0x00, 0x00,       //   3           LD DE,0
        0x23,                   //   6           INC HL
        0x7E,                   //   7  next:    LD A,(HL)
        0x23,                   //   8           INC HL
        0xD6, 0xC0,             //   9           SUB 0C0H
        0x30, 0x25,             //  11           JR NC,short
        0xC6, 0x40,             //  13           ADD A,40H
        0x30, 0x08,             //  15           JR NC,phrase
        0x28, 0x24,             //  17           JR Z,long
        0x4F,                   //  19  literal: LD C,A
        0xED, 0xB0,             //  20           LDIR
        0x18, 0xEF,             //  22           JR next
        0x00,                   //  24           DB 0
        0xE6, 0x0F,             //  25  phrase:  AND 0FH
        0xC6, 0x03,             //  27           ADD A,3
        0x4F,                   //  29           LD C,A
        0xAF,                   //  30           XOR A
        0x2B,                   //  31           DEC HL
        0xED, 0x6F,             //  32           RLD
        0x23,                   //  34           INC HL
        0xE6, 0x07,             //  35           AND 07H
        0x47,                   //  37           LD B,A
        0x7B,                   //  38           LD A,E
        0x96,                   //  39           SUB (HL)
        0x23,                   //  40           INC HL
        0xE5,                   //  41           PUSH HL
        0x6F,                   //  42           LD L,A
        0x7A,                   //  43           LD A,D
        0x98,                   //  44           SBC A,B
        0x67,                   //  45           LD H,A
        0x06, 0x00,             //  46           LD B,0
        0x18, 0x13,             //  48           JR copy
        0xC6, 0x03,             //  50  short:   ADD A,3
        0x4F,                   //  52           LD C,A
        0x18, 0x08,             //  53           JR run
        0x7E,                   //  55  long:    LD A,(HL)
        0x23,                   //  56           INC HL
        0xC6, 0x43,             //  57           ADD A,67
        0x4F,                   //  59           LD C,A
        0x30, 0x01,             //  60           JR NC,run
        0x04,                   //  62           INC B
        0xED, 0xA0,             //  63  run:     LDI
        0xE5,                   //  65           PUSH HL
        0x62,                   //  66           LD H,D
        0x6B,                   //  67           LD L,E
        0x2B,                   //  68           DEC HL
        0xED, 0xB0,             //  69  copy:    LDIR
        0xE1,                   //  71           POP HL
        0xB7,                   //  72  test:    OR A
        0xED, 0x52,             //  73           SBC HL,DE
        0x19,                   //  75           ADD HL,DE
        0x20, 0xB9,             //  76           JR NZ,next
        0xC9,                   //  78  exit:    RET
        0x00,                   //  79           NOP
        0x00,                   //  80           NOP
    },
    {   // mode 4: stream read backwards, phrase length in bits 3..0
        0xED, 0xB0,             //   0  start:   LDIR
        0xEB,                   //   2           EX DE,HL
        0x11, 0x00, 0x00,       //   3           LD DE,0
        0x2B,                   //   6           DEC HL
        0x7E,                   //   7  next:    LD A,(HL)
        0x2B,                   //   8           DEC HL
        0xD6, 0xC0,             //   9           SUB 0C0H
        0x30, 0x25,             //  11           JR NC,short
        0xC6, 0x40,             //  13           ADD A,40H
        0x30, 0x08,             //  15           JR NC,phrase
        0x28, 0x24,             //  17           JR Z,long
        0x4F,                   //  19  literal: LD C,A
        0xED, 0xB8,             //  20           LDDR
        0x18, 0xEF,             //  22           JR next
        0x00,                   //  24           DB 0
        0xE6, 0x0F,             //  25  phrase:  AND 0FH
        0xC6, 0x03,             //  27           ADD A,3
        0x4F,                   //  29           LD C,A
        0xAF,                   //  30           XOR A
        0x23,                   //  31           INC HL
        0xED, 0x6F,             //  32           RLD
        0x2B,                   //  34           DEC HL
        0xE6, 0x07,             //  35           AND 07H
        0x47,                   //  37           LD B,A
        0x7B,                   //  38           LD A,E
        0x86,                   //  39           ADD A,(HL)
        0x2B,                   //  40           DEC HL
        0xE5,                   //  41           PUSH HL
        0x6F,                   //  42           LD L,A
        0x7A,                   //  43           LD A,D
        0x88,                   //  44           ADC A,B
        0x67,                   //  45           LD H,A
        0x06, 0x00,             //  46           LD B,0
        0x18, 0x13,             //  48           JR copy
        0xC6, 0x03,             //  50  short:   ADD A,3
        0x4F,                   //  52           LD C,A
        0x18, 0x08,             //  53           JR run
        0x7E,                   //  55  long:    LD A,(HL)
        0x2B,                   //  56           DEC HL
        0xC6, 0x43,             //  57           ADD A,67
        0x4F,                   //  59           LD C,A
        0x30, 0x01,             //  60           JR NC,run
        0x04,                   //  62           INC B
        0xED, 0xA8,             //  63  run:     LDD
        0xE5,                   //  65           PUSH HL
        0x62,                   //  66           LD H,D
        0x6B,                   //  67           LD L,E
        0x23,                   //  68           INC HL
        0xED, 0xB8,             //  69  copy:    LDDR
        0xE1,                   //  71           POP HL
        0xB7,                   //  72  test:    OR A
        0xED, 0x52,             //  73           SBC HL,DE
        0x19,                   //  75           ADD HL,DE
        0x20, 0xB9,             //  76           JR NZ,next
        0xC9,                   //  78  exit:    RET
        0x00,                   //  79           NOP
        0x00,                   //  80           NOP
    },
};

void putWord(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

RoutineLengths getZ80RoutinesLength() {
    return RoutineLengths{{22, 22, 19, 19}, {79, 81, 79, 81}};
}

int prepareZ80Routine(const RoutineSetup& s, uint8_t* buffer) {
    const int m = s.mode - 1;
    const bool forward = s.mode <= 2;
    const int moverLength = forward ? static_cast<int>(sizeof kMover12) : static_cast<int>(sizeof kMover34);
    const int routineLength = kRoutineLength[m];
    const unsigned t = s.start;
    const unsigned routineAt = t + moverLength;

    std::memcpy(buffer, forward ? kMover12 : kMover34, static_cast<size_t>(moverLength));
    putWord(buffer + 1, routineAt);
    putWord(buffer + 4, s.runAddress);
    putWord(buffer + kMoverRoutineLengthWord, static_cast<unsigned>(routineLength));
    if (forward) {
        putWord(buffer + 13, routineAt + routineLength + s.packedLength - 1);
        putWord(buffer + 16, t + s.sourceLength - 1);
        putWord(buffer + 19, static_cast<unsigned>(s.packedLength));
    } else {
        putWord(buffer + 13, t);
        putWord(buffer + 16, static_cast<unsigned>(s.packedLength));
    }

    uint8_t* rt = buffer + moverLength;
    std::memcpy(rt, (s.mode % 2 == 1) ? kUnpack13[m / 2] : kUnpack24[m / 2], static_cast<size_t>(routineLength));
    putWord(rt + kDestinationWord, forward ? t : t + s.sourceLength - 1);
    uint8_t* exit = rt + kExit[m];
    if (s.jumpAddress < 0) {
        exit[0] = 0xC9;  // RET
        exit[1] = exit[2] = 0;
    } else {
        exit[0] = 0xC3;  // JP
        putWord(exit + 1, static_cast<unsigned>(s.jumpAddress));
    }
    return moverLength + routineLength;
}

}  // namespace zv::tapetools
