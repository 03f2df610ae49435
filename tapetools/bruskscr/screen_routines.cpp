#include "screen_routines.h"

#include <iterator>

#include "packer.h"
#include "relocation.h"

// The templates hold addresses relative to their own start, listed in the relocation tables;
// the word at offset 1 thus comes to point at the length field right behind the routine. The
// word at offset 4 receives the screen address.
//
// Each routine first stores where its reading ends (modes 1 and 2: the byte after the stream;
// modes 3 and 4: the length's high byte, just before the stream) into the LXI B at endop, then
// unpacks item by item with HL on the stream and DE on video RAM. ORA A tells a phrase by the
// clear sign; SUI 0C0H leaves no borrow for a run and the count minus 3 in A; after a borrow,
// ADI 40H gives a literal run's count. Items never cross a line and no count exceeds 48, so 8-bit
// counts do. After every item the output is moved past the hidden bytes when it has just left
// the shown part of a line, and only then is the stream position compared with the end, so the
// stream may end with any item. The spare bytes at the end are never executed.

namespace zv::tapetools {

namespace {

constexpr int kScreenWord = 4;

const uint8_t kR1[116] = {
    // mode 1: stream read upwards, phrase length in bits 6..4
    0x21, 0x74, 0x00,       //   0  start:   LXI H,116         the length field behind the routine
    0x11, 0x00, 0x00,       //   3           LXI D,0           first byte of the first line
    0x4E,                   //   6           MOV C,M
    0x23,                   //   7           INX H
    0x46,                   //   8           MOV B,M           BC = stream length
    0x23,                   //   9           INX H             HL = first stream byte
    0xE5,                   //  10           PUSH H
    0x09,                   //  11           DAD B             the byte after the stream
    0x22, 0x34, 0x00,       //  12           SHLD endop+1
    0xE1,                   //  15           POP H
    0x7E,                   //  16  next:    MOV A,M
    0x23,                   //  17           INX H
    0xB7,                   //  18           ORA A
    0xF2, 0x4F, 0x00,       //  19           JP phrase
    0xD6, 0xC0,             //  22           SUI 0C0H
    0xD2, 0x41, 0x00,       //  24           JNC run
    0xC6, 0x40,             //  27           ADI 40H           literal run: A = count
    0x4F,                   //  29           MOV C,A
    0x7E,                   //  30  lit:     MOV A,M
    0x12,                   //  31           STAX D
    0x23,                   //  32           INX H
    0x13,                   //  33           INX D
    0x0D,                   //  34           DCR C
    0xC2, 0x1E, 0x00,       //  35           JNZ lit
    0x7B,                   //  38  after:   MOV A,E
    0xE6, 0x3F,             //  39           ANI 3FH
    0xFE, 0x30,             //  41           CPI 30H           past the shown bytes?
    0xC2, 0x33, 0x00,       //  43           JNZ endop
    0x7B,                   //  46           MOV A,E
    0xF6, 0x3F,             //  47           ORI 3FH
    0x5F,                   //  49           MOV E,A
    0x13,                   //  50           INX D             next line
    0x01, 0x00, 0x00,       //  51  endop:   LXI B,0           the end, stored at the start
    0x7D,                   //  54           MOV A,L
    0xB9,                   //  55           CMP C
    0xC2, 0x10, 0x00,       //  56           JNZ next
    0x7C,                   //  59           MOV A,H
    0xB8,                   //  60           CMP B
    0xC2, 0x10, 0x00,       //  61           JNZ next
    0xC9,                   //  64           RET
    0xC6, 0x03,             //  65  run:     ADI 3             C = count
    0x4F,                   //  67           MOV C,A
    0x7E,                   //  68           MOV A,M
    0x23,                   //  69           INX H
    0x12,                   //  70  fill:    STAX D
    0x13,                   //  71           INX D
    0x0D,                   //  72           DCR C
    0xC2, 0x46, 0x00,       //  73           JNZ fill
    0xC3, 0x26, 0x00,       //  76           JMP after
    0x4F,                   //  79  phrase:  MOV C,A
    0xE6, 0x0F,             //  80           ANI 0FH
    0x47,                   //  82           MOV B,A           B = offset high bits
    0x79,                   //  83           MOV A,C
    0x0F,                   //  84           RRC
    0x0F,                   //  85           RRC
    0x0F,                   //  86           RRC
    0x0F,                   //  87           RRC
    0xE6, 0x07,             //  88           ANI 07H
    0xC6, 0x03,             //  90           ADI 3
    0x4F,                   //  92           MOV C,A           C = length
    0x7B,                   //  93           MOV A,E
    0x96,                   //  94           SUB M
    0x23,                   //  95           INX H
    0xE5,                   //  96           PUSH H
    0x6F,                   //  97           MOV L,A
    0x7A,                   //  98           MOV A,D
    0x98,                   //  99           SBB B
    0x67,                   // 100           MOV H,A           HL = DE - offset
    0x7E,                   // 101  copy:    MOV A,M
    0x12,                   // 102           STAX D
    0x23,                   // 103           INX H
    0x13,                   // 104           INX D
    0x0D,                   // 105           DCR C
    0xC2, 0x65, 0x00,       // 106           JNZ copy
    0xE1,                   // 109           POP H
    0xC3, 0x26, 0x00,       // 110           JMP after
    0x00, 0x00, 0x00,       // 113           (spare)
};
const uint8_t kR2[116] = {
    // mode 2: stream read upwards, phrase length in bits 3..0
    0x21, 0x74, 0x00,       //   0  start:   LXI H,116         the length field behind the routine
    0x11, 0x00, 0x00,       //   3           LXI D,0           first byte of the first line
    0x4E,                   //   6           MOV C,M
    0x23,                   //   7           INX H
    0x46,                   //   8           MOV B,M           BC = stream length
    0x23,                   //   9           INX H             HL = first stream byte
    0xE5,                   //  10           PUSH H
    0x09,                   //  11           DAD B             the byte after the stream
    0x22, 0x34, 0x00,       //  12           SHLD endop+1
    0xE1,                   //  15           POP H
    0x7E,                   //  16  next:    MOV A,M
    0x23,                   //  17           INX H
    0xB7,                   //  18           ORA A
    0xF2, 0x4F, 0x00,       //  19           JP phrase
    0xD6, 0xC0,             //  22           SUI 0C0H
    0xD2, 0x41, 0x00,       //  24           JNC run
    0xC6, 0x40,             //  27           ADI 40H           literal run: A = count
    0x4F,                   //  29           MOV C,A
    0x7E,                   //  30  lit:     MOV A,M
    0x12,                   //  31           STAX D
    0x23,                   //  32           INX H
    0x13,                   //  33           INX D
    0x0D,                   //  34           DCR C
    0xC2, 0x1E, 0x00,       //  35           JNZ lit
    0x7B,                   //  38  after:   MOV A,E
    0xE6, 0x3F,             //  39           ANI 3FH
    0xFE, 0x30,             //  41           CPI 30H           past the shown bytes?
    0xC2, 0x33, 0x00,       //  43           JNZ endop
    0x7B,                   //  46           MOV A,E
    0xF6, 0x3F,             //  47           ORI 3FH
    0x5F,                   //  49           MOV E,A
    0x13,                   //  50           INX D             next line
    0x01, 0x00, 0x00,       //  51  endop:   LXI B,0           the end, stored at the start
    0x7D,                   //  54           MOV A,L
    0xB9,                   //  55           CMP C
    0xC2, 0x10, 0x00,       //  56           JNZ next
    0x7C,                   //  59           MOV A,H
    0xB8,                   //  60           CMP B
    0xC2, 0x10, 0x00,       //  61           JNZ next
    0xC9,                   //  64           RET
    0xC6, 0x03,             //  65  run:     ADI 3             C = count
    0x4F,                   //  67           MOV C,A
    0x7E,                   //  68           MOV A,M
    0x23,                   //  69           INX H
    0x12,                   //  70  fill:    STAX D
    0x13,                   //  71           INX D
    0x0D,                   //  72           DCR C
    0xC2, 0x46, 0x00,       //  73           JNZ fill
    0xC3, 0x26, 0x00,       //  76           JMP after
    0x47,                   //  79  phrase:  MOV B,A
    0xE6, 0x0F,             //  80           ANI 0FH
    0xC6, 0x03,             //  82           ADI 3
    0x4F,                   //  84           MOV C,A           C = length
    0x78,                   //  85           MOV A,B
    0x0F,                   //  86           RRC
    0x0F,                   //  87           RRC
    0x0F,                   //  88           RRC
    0x0F,                   //  89           RRC
    0xE6, 0x07,             //  90           ANI 07H
    0x47,                   //  92           MOV B,A           B = offset high bits
    0x7B,                   //  93           MOV A,E
    0x96,                   //  94           SUB M
    0x23,                   //  95           INX H
    0xE5,                   //  96           PUSH H
    0x6F,                   //  97           MOV L,A
    0x7A,                   //  98           MOV A,D
    0x98,                   //  99           SBB B
    0x67,                   // 100           MOV H,A           HL = DE - offset
    0x7E,                   // 101  copy:    MOV A,M
    0x12,                   // 102           STAX D
    0x23,                   // 103           INX H
    0x13,                   // 104           INX D
    0x0D,                   // 105           DCR C
    0xC2, 0x65, 0x00,       // 106           JNZ copy
    0xE1,                   // 109           POP H
    0xC3, 0x26, 0x00,       // 110           JMP after
    0x00, 0x00, 0x00,       // 113           (spare)
};
const uint8_t kR3[110] = {
    // mode 3: stream read downwards, phrase length in bits 6..4
    0x21, 0x6E, 0x00,       //   0  start:   LXI H,110         the length field behind the routine
    0x11, 0x00, 0x00,       //   3           LXI D,0           last shown byte of the last line
    0x4E,                   //   6           MOV C,M
    0x23,                   //   7           INX H
    0x46,                   //   8           MOV B,M           BC = stream length
    0x22, 0x30, 0x00,       //   9           SHLD endop+1      the end: the byte before the stream
    0x09,                   //  12           DAD B             HL = last stream byte
    0x7E,                   //  13  next:    MOV A,M
    0x2B,                   //  14           DCX H
    0xB7,                   //  15           ORA A
    0xF2, 0x4B, 0x00,       //  16           JP phrase
    0xD6, 0xC0,             //  19           SUI 0C0H
    0xD2, 0x3D, 0x00,       //  21           JNC run
    0xC6, 0x40,             //  24           ADI 40H           literal run: A = count
    0x4F,                   //  26           MOV C,A
    0x7E,                   //  27  lit:     MOV A,M
    0x12,                   //  28           STAX D
    0x2B,                   //  29           DCX H
    0x1B,                   //  30           DCX D
    0x0D,                   //  31           DCR C
    0xC2, 0x1B, 0x00,       //  32           JNZ lit
    0x7B,                   //  35  after:   MOV A,E
    0xE6, 0x3F,             //  36           ANI 3FH
    0xFE, 0x3F,             //  38           CPI 3FH           below the line start?
    0xC2, 0x2F, 0x00,       //  40           JNZ endop
    0x7B,                   //  43           MOV A,E
    0xD6, 0x10,             //  44           SUI 10H
    0x5F,                   //  46           MOV E,A           last shown byte of the line above
    0x01, 0x00, 0x00,       //  47  endop:   LXI B,0           the end, stored at the start
    0x7D,                   //  50           MOV A,L
    0xB9,                   //  51           CMP C
    0xC2, 0x0D, 0x00,       //  52           JNZ next
    0x7C,                   //  55           MOV A,H
    0xB8,                   //  56           CMP B
    0xC2, 0x0D, 0x00,       //  57           JNZ next
    0xC9,                   //  60           RET
    0xC6, 0x03,             //  61  run:     ADI 3             C = count
    0x4F,                   //  63           MOV C,A
    0x7E,                   //  64           MOV A,M
    0x2B,                   //  65           DCX H
    0x12,                   //  66  fill:    STAX D
    0x1B,                   //  67           DCX D
    0x0D,                   //  68           DCR C
    0xC2, 0x42, 0x00,       //  69           JNZ fill
    0xC3, 0x23, 0x00,       //  72           JMP after
    0x4F,                   //  75  phrase:  MOV C,A
    0xE6, 0x0F,             //  76           ANI 0FH
    0x47,                   //  78           MOV B,A           B = offset high bits
    0x79,                   //  79           MOV A,C
    0x0F,                   //  80           RRC
    0x0F,                   //  81           RRC
    0x0F,                   //  82           RRC
    0x0F,                   //  83           RRC
    0xE6, 0x07,             //  84           ANI 07H
    0xC6, 0x03,             //  86           ADI 3
    0x4F,                   //  88           MOV C,A           C = length
    0x7B,                   //  89           MOV A,E
    0x86,                   //  90           ADD M
    0x2B,                   //  91           DCX H
    0xE5,                   //  92           PUSH H
    0x6F,                   //  93           MOV L,A
    0x7A,                   //  94           MOV A,D
    0x88,                   //  95           ADC B
    0x67,                   //  96           MOV H,A           HL = DE + offset
    0x7E,                   //  97  copy:    MOV A,M
    0x12,                   //  98           STAX D
    0x2B,                   //  99           DCX H
    0x1B,                   // 100           DCX D
    0x0D,                   // 101           DCR C
    0xC2, 0x61, 0x00,       // 102           JNZ copy
    0xE1,                   // 105           POP H
    0xC3, 0x23, 0x00,       // 106           JMP after
    0x00,                   // 109           (spare)
};
const uint8_t kR4[110] = {
    // mode 4: stream read downwards, phrase length in bits 3..0
    0x21, 0x6E, 0x00,       //   0  start:   LXI H,110         the length field behind the routine
    0x11, 0x00, 0x00,       //   3           LXI D,0           last shown byte of the last line
    0x4E,                   //   6           MOV C,M
    0x23,                   //   7           INX H
    0x46,                   //   8           MOV B,M           BC = stream length
    0x22, 0x30, 0x00,       //   9           SHLD endop+1      the end: the byte before the stream
    0x09,                   //  12           DAD B             HL = last stream byte
    0x7E,                   //  13  next:    MOV A,M
    0x2B,                   //  14           DCX H
    0xB7,                   //  15           ORA A
    0xF2, 0x4B, 0x00,       //  16           JP phrase
    0xD6, 0xC0,             //  19           SUI 0C0H
    0xD2, 0x3D, 0x00,       //  21           JNC run
    0xC6, 0x40,             //  24           ADI 40H           literal run: A = count
    0x4F,                   //  26           MOV C,A
    0x7E,                   //  27  lit:     MOV A,M
    0x12,                   //  28           STAX D
    0x2B,                   //  29           DCX H
    0x1B,                   //  30           DCX D
    0x0D,                   //  31           DCR C
    0xC2, 0x1B, 0x00,       //  32           JNZ lit
    0x7B,                   //  35  after:   MOV A,E
    0xE6, 0x3F,             //  36           ANI 3FH
    0xFE, 0x3F,             //  38           CPI 3FH           below the line start?
    0xC2, 0x2F, 0x00,       //  40           JNZ endop
    0x7B,                   //  43           MOV A,E
    0xD6, 0x10,             //  44           SUI 10H
    0x5F,                   //  46           MOV E,A           last shown byte of the line above
    0x01, 0x00, 0x00,       //  47  endop:   LXI B,0           the end, stored at the start
    0x7D,                   //  50           MOV A,L
    0xB9,                   //  51           CMP C
    0xC2, 0x0D, 0x00,       //  52           JNZ next
    0x7C,                   //  55           MOV A,H
    0xB8,                   //  56           CMP B
    0xC2, 0x0D, 0x00,       //  57           JNZ next
    0xC9,                   //  60           RET
    0xC6, 0x03,             //  61  run:     ADI 3             C = count
    0x4F,                   //  63           MOV C,A
    0x7E,                   //  64           MOV A,M
    0x2B,                   //  65           DCX H
    0x12,                   //  66  fill:    STAX D
    0x1B,                   //  67           DCX D
    0x0D,                   //  68           DCR C
    0xC2, 0x42, 0x00,       //  69           JNZ fill
    0xC3, 0x23, 0x00,       //  72           JMP after
    0x47,                   //  75  phrase:  MOV B,A
    0xE6, 0x0F,             //  76           ANI 0FH
    0xC6, 0x03,             //  78           ADI 3
    0x4F,                   //  80           MOV C,A           C = length
    0x78,                   //  81           MOV A,B
    0x0F,                   //  82           RRC
    0x0F,                   //  83           RRC
    0x0F,                   //  84           RRC
    0x0F,                   //  85           RRC
    0xE6, 0x07,             //  86           ANI 07H
    0x47,                   //  88           MOV B,A           B = offset high bits
    0x7B,                   //  89           MOV A,E
    0x86,                   //  90           ADD M
    0x2B,                   //  91           DCX H
    0xE5,                   //  92           PUSH H
    0x6F,                   //  93           MOV L,A
    0x7A,                   //  94           MOV A,D
    0x88,                   //  95           ADC B
    0x67,                   //  96           MOV H,A           HL = DE + offset
    0x7E,                   //  97  copy:    MOV A,M
    0x12,                   //  98           STAX D
    0x2B,                   //  99           DCX H
    0x1B,                   // 100           DCX D
    0x0D,                   // 101           DCR C
    0xC2, 0x61, 0x00,       // 102           JNZ copy
    0xE1,                   // 105           POP H
    0xC3, 0x23, 0x00,       // 106           JMP after
    0x00,                   // 109           (spare)
};
const uint16_t kReloc12[] = {1, 13, 20, 25, 36, 44, 57, 62, 74, 77, 107, 111};
const uint16_t kReloc34[] = {1, 10, 17, 22, 33, 41, 53, 58, 70, 73, 103, 107};
static_assert(std::size(kReloc12) == 12 && std::size(kReloc34) == 12);

}  // namespace

int screenRoutineLength(int modeBit) {
    switch (packModeNumber(modeBit)) {
        case 1:
        case 2: return static_cast<int>(sizeof kR1);
        case 3:
        case 4: return static_cast<int>(sizeof kR3);
        default: return 0;
    }
}

uint16_t screenAddress(int modeBit, int firstLine, int lastLine) {
    const int offset = packModeNumber(modeBit) <= 2 ? firstLine * kScreenLineBytes
                                                    : lastLine * kScreenLineBytes + kScreenShownBytes - 1;
    return static_cast<uint16_t>(0xC000 + offset);
}

void constructBin(std::vector<uint8_t>& out, const uint8_t* packed, size_t length, int modeBit,
                  uint16_t routineAddress, uint16_t screen) {
    const int mode = packModeNumber(modeBit);
    if (mode == 0) return;
    const uint8_t* const templates[4] = {kR1, kR2, kR3, kR4};
    const size_t at = out.size();
    out.insert(out.end(), templates[mode - 1], templates[mode - 1] + screenRoutineLength(modeBit));
    uint8_t* routine = out.data() + at;
    if (mode <= 2)
        relocateRoutine(routine, kReloc12, static_cast<int>(std::size(kReloc12)), routineAddress);
    else
        relocateRoutine(routine, kReloc34, static_cast<int>(std::size(kReloc34)), routineAddress);
    routine[kScreenWord] = static_cast<uint8_t>(screen & 0xFF);
    routine[kScreenWord + 1] = static_cast<uint8_t>(screen >> 8);
    out.insert(out.end(), packed, packed + length);
}

}  // namespace zv::tapetools
