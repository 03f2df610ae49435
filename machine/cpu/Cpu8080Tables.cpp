// Fixed tables of the 8080, written as the Intel documents give them.
#include "Cpu8080Tables.h"

// States per opcode; a conditional return counts 5 and a conditional call 11, as when not taken.
// HLT counts 5. The undocumented opcodes count as the instruction they alias.
const int CycleTable[256] = {
//  x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
     4, 10,  7,  5,  5,  5,  7,  4,  4, 10,  7,  5,  5,  5,  7,  4,  // 0x
     4, 10,  7,  5,  5,  5,  7,  4,  4, 10,  7,  5,  5,  5,  7,  4,  // 1x
     4, 10, 16,  5,  5,  5,  7,  4,  4, 10, 16,  5,  5,  5,  7,  4,  // 2x
     4, 10, 13,  5, 10, 10, 10,  4,  4, 10, 13,  5,  5,  5,  7,  4,  // 3x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 4x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 5x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 6x
     7,  7,  7,  7,  7,  7,  5,  7,  5,  5,  5,  5,  5,  5,  7,  5,  // 7x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Ax
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Bx
     5, 10, 10, 10, 11, 11,  7, 11,  5, 10, 10, 10, 11, 17,  7, 11,  // Cx
     5, 10, 10, 10, 11, 11,  7, 11,  5, 10, 10, 10, 11, 17,  7, 11,  // Dx
     5, 10, 10, 18, 11, 11,  7, 11,  5,  5, 10,  4, 11, 17,  7, 11,  // Ex
     5, 10, 10,  4, 11, 11,  7, 11,  5,  5, 10,  4, 11, 17,  7, 11,  // Fx
};

// The PMD 85 stretches bus cycles: these are the counts before the odd-clock penalty.
const int PmdCycleTable[256] = {
//  x0  x1  x2  x3  x4  x5  x6  x7  x8  x9  xA  xB  xC  xD  xE  xF
     4, 11,  8,  5,  5,  5,  7,  4,  4, 10,  7,  5,  5,  5,  7,  4,  // 0x
     4, 11,  8,  5,  5,  5,  7,  4,  4, 10,  7,  5,  5,  5,  7,  4,  // 1x
     4, 11, 18,  5,  5,  5,  7,  4,  4, 10, 19,  5,  5,  5,  7,  4,  // 2x
     4, 11, 14,  5, 10, 10, 10,  4,  4, 10, 15,  5,  5,  5,  7,  4,  // 3x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 4x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 5x
     5,  5,  5,  5,  5,  5,  7,  5,  5,  5,  5,  5,  5,  5,  7,  5,  // 6x
     8,  8,  8,  8,  8,  8,  5,  8,  5,  5,  5,  5,  5,  5,  7,  5,  // 7x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9x
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Ax
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // Bx
     5, 11, 11, 11, 13, 12,  7, 12,  5, 11, 11, 11, 13, 20,  7, 12,  // Cx
     5, 11, 11, 10, 13, 12,  7, 12,  5, 11, 11, 11, 13, 20,  7, 12,  // Dx
     5, 11, 11, 20, 13, 12,  7, 12,  5,  5, 11,  4, 13, 20,  7, 12,  // Ex
     5, 11, 11,  4, 13, 12,  7, 12,  5,  5, 11,  4, 13, 20,  7, 12,  // Fx
};

const int InstructionLengths[256] = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
     1, 3, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,  // 0x
     1, 3, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,  // 1x
     1, 3, 3, 1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 2, 1,  // 2x
     1, 3, 3, 1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 2, 1,  // 3x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 4x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 5x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 6x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 7x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 8x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 9x
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Ax
     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Bx
     1, 1, 3, 3, 3, 1, 2, 1, 1, 1, 3, 3, 3, 3, 2, 1,  // Cx
     1, 1, 3, 2, 3, 1, 2, 1, 1, 1, 3, 2, 3, 3, 2, 1,  // Dx
     1, 1, 3, 1, 3, 1, 2, 1, 1, 1, 3, 1, 3, 3, 2, 1,  // Ex
     1, 1, 3, 1, 3, 1, 2, 1, 1, 1, 3, 1, 3, 3, 2, 1,  // Fx
};

// Templates for the debugger and the disassembler: a space, or "!" for an undocumented alias;
// the mnemonic padded to four characters, a space and the operands. Placeholders: "%" the byte
// operand, "&" a data word or data address, "*" a jump or call target, "@" the restart address.
const char* const IntelMnemonics[256] = {
    " nop", " lxi  b,&", " stax b", " inx  b", " inr  b", " dcr  b", " mvi  b,%", " rlc",
    "!nop", " dad  b", " ldax b", " dcx  b", " inr  c", " dcr  c", " mvi  c,%", " rrc",
    "!nop", " lxi  d,&", " stax d", " inx  d", " inr  d", " dcr  d", " mvi  d,%", " ral",
    "!nop", " dad  d", " ldax d", " dcx  d", " inr  e", " dcr  e", " mvi  e,%", " rar",
    "!nop", " lxi  h,&", " shld &", " inx  h", " inr  h", " dcr  h", " mvi  h,%", " daa",
    "!nop", " dad  h", " lhld &", " dcx  h", " inr  L", " dcr  L", " mvi  l,%", " cma",
    "!nop", " lxi  sp,&", " sta  &", " inx  sp", " inr  m", " dcr  m", " mvi  m,%", " stc",
    "!nop", " dad  sp", " lda  &", " dcx  sp", " inr  a", " dcr  a", " mvi  a,%", " cmc",
    " mov  b,b", " mov  b,c", " mov  b,d", " mov  b,e", " mov  b,h", " mov  b,l", " mov  b,m", " mov  b,a",
    " mov  c,b", " mov  c,c", " mov  c,d", " mov  c,e", " mov  c,h", " mov  c,l", " mov  c,m", " mov  c,a",
    " mov  d,b", " mov  d,c", " mov  d,d", " mov  d,e", " mov  d,h", " mov  d,l", " mov  d,m", " mov  d,a",
    " mov  e,b", " mov  e,c", " mov  e,d", " mov  e,e", " mov  e,h", " mov  e,l", " mov  e,m", " mov  e,a",
    " mov  h,b", " mov  h,c", " mov  h,d", " mov  h,e", " mov  h,h", " mov  h,l", " mov  h,m", " mov  h,a",
    " mov  l,b", " mov  l,c", " mov  l,d", " mov  l,e", " mov  l,h", " mov  l,l", " mov  l,m", " mov  l,a",
    " mov  m,b", " mov  m,c", " mov  m,d", " mov  m,e", " mov  m,h", " mov  m,l", " hlt", " mov  m,a",
    " mov  a,b", " mov  a,c", " mov  a,d", " mov  a,e", " mov  a,h", " mov  a,l", " mov  a,m", " mov  a,a",
    " add  b", " add  c", " add  d", " add  e", " add  h", " add  L", " add  m", " add  a",
    " adc  b", " adc  c", " adc  d", " adc  e", " adc  h", " adc  L", " adc  m", " adc  a",
    " sub  b", " sub  c", " sub  d", " sub  e", " sub  h", " sub  L", " sub  m", " sub  a",
    " sbb  b", " sbb  c", " sbb  d", " sbb  e", " sbb  h", " sbb  L", " sbb  m", " sbb  a",
    " ana  b", " ana  c", " ana  d", " ana  e", " ana  h", " ana  L", " ana  m", " ana  a",
    " xra  b", " xra  c", " xra  d", " xra  e", " xra  h", " xra  L", " xra  m", " xra  a",
    " ora  b", " ora  c", " ora  d", " ora  e", " ora  h", " ora  L", " ora  m", " ora  a",
    " cmp  b", " cmp  c", " cmp  d", " cmp  e", " cmp  h", " cmp  L", " cmp  m", " cmp  a",
    " rnz", " pop  b", " jnz  *", " jmp  *", " cnz  *", " push b", " adi  %", " rst  0",
    " rz", " ret", " jz   *", "!jmp  *", " cz   *", " call *", " aci  %", " rst  1",
    " rnc", " pop  d", " jnc  *", " out  %", " cnc  *", " push d", " sui  %", " rst  2",
    " rc", "!ret", " jc   *", " in   %", " cc   *", "!call *", " sbi  %", " rst  3",
    " rpo", " pop  h", " jpo  *", " xthl", " cpo  *", " push h", " ani  %", " rst  4",
    " rpe", " pchl", " jpe  *", " xchg", " cpe  *", "!call *", " xri  %", " rst  5",
    " rp", " pop  psw", " jp   *", " di", " cp   *", " push psw", " ori  %", " rst  6",
    " rm", " sphl", " jm   *", " ei", " cm   *", "!call *", " cpi  %", " rst  7",
};

const char* const ZilogMnemonics[256] = {
    " nop", " ld   bc,&", " ld   (bc),a", " inc  bc", " inc  b", " dec  b", " ld   b,%", " rlca",
    "!nop", " add  hl,bc", " ld   a,(bc)", " dec  bc", " inc  c", " dec  c", " ld   c,%", " rrca",
    "!nop", " ld   de,&", " ld   (de),a", " inc  de", " inc  d", " dec  d", " ld   d,%", " rla",
    "!nop", " add  hl,de", " ld   a,(de)", " dec  de", " inc  e", " dec  e", " ld   e,%", " rra",
    "!nop", " ld   hl,&", " ld   (&),hl", " inc  hl", " inc  h", " dec  h", " ld   h,%", " daa",
    "!nop", " add  hl,hl", " ld   hl,(&)", " dec  hl", " inc  l", " dec  l", " ld   l,%", " cpl",
    "!nop", " ld   sp,&", " ld   (&),a", " inc  sp", " inc  (hl)", " dec  (hl)", " ld   (hl),%", " scf",
    "!nop", " add  hl,sp", " ld   a,(&)", " dec  sp", " inc  a", " dec  a", " ld   a,%", " ccf",
    " ld   b,b", " ld   b,c", " ld   b,d", " ld   b,e", " ld   b,h", " ld   b,l", " ld   b,(hl)", " ld   b,a",
    " ld   c,b", " ld   c,c", " ld   c,d", " ld   c,e", " ld   c,h", " ld   c,l", " ld   c,(hl)", " ld   c,a",
    " ld   d,b", " ld   d,c", " ld   d,d", " ld   d,e", " ld   d,h", " ld   d,l", " ld   d,(hl)", " ld   d,a",
    " ld   e,b", " ld   e,c", " ld   e,d", " ld   e,e", " ld   e,h", " ld   e,l", " ld   e,(hl)", " ld   e,a",
    " ld   h,b", " ld   h,c", " ld   h,d", " ld   h,e", " ld   h,h", " ld   h,l", " ld   h,(hl)", " ld   h,a",
    " ld   l,b", " ld   l,c", " ld   l,d", " ld   l,e", " ld   l,h", " ld   l,l", " ld   l,(hl)", " ld   l,a",
    " ld   (hl),b", " ld   (hl),c", " ld   (hl),d", " ld   (hl),e", " ld   (hl),h", " ld   (hl),l", " halt", " ld   (hl),a",
    " ld   a,b", " ld   a,c", " ld   a,d", " ld   a,e", " ld   a,h", " ld   a,l", " ld   a,(hl)", " ld   a,a",
    " add  a,b", " add  a,c", " add  a,d", " add  a,e", " add  a,h", " add  a,l", " add  a,(hl)", " add  a,a",
    " adc  a,b", " adc  a,c", " adc  a,d", " adc  a,e", " adc  a,h", " adc  a,l", " adc  a,(hl)", " adc  a,a",
    " sub  b", " sub  c", " sub  d", " sub  e", " sub  h", " sub  l", " sub  (hl)", " sub  a",
    " sbc  a,b", " sbc  a,c", " sbc  a,d", " sbc  a,e", " sbc  a,h", " sbc  a,l", " sbc  a,(hl)", " sbc  a,a",
    " and  b", " and  c", " and  d", " and  e", " and  h", " and  l", " and  (hl)", " and  a",
    " xor  b", " xor  c", " xor  d", " xor  e", " xor  h", " xor  l", " xor  (hl)", " xor  a",
    " or   b", " or   c", " or   d", " or   e", " or   h", " or   l", " or   (hl)", " or   a",
    " cp   b", " cp   c", " cp   d", " cp   e", " cp   h", " cp   l", " cp   (hl)", " cp   a",
    " ret  nz", " pop  bc", " jp   nz,*", " jp   *", " call nz,*", " push bc", " add  a,%", " rst  @",
    " ret  z", " ret", " jp   z,*", "!jp   *", " call z,*", " call *", " adc  a,%", " rst  @",
    " ret  nc", " pop  de", " jp   nc,*", " out  (%),a", " call nc,*", " push de", " sub  %", " rst  @",
    " ret  c", "!ret", " jp   c,*", " in   a,(%)", " call c,*", "!call *", " sbc  a,%", " rst  @",
    " ret  po", " pop  hl", " jp   po,*", " ex   (sp),hl", " call po,*", " push hl", " and  %", " rst  @",
    " ret  pe", " jp   (hl)", " jp   pe,*", " ex   de,hl", " call pe,*", "!call *", " xor  %", " rst  @",
    " ret  p", " pop  af", " jp   p,*", " di", " call p,*", " push af", " or   %", " rst  @",
    " ret  m", " ld   sp,hl", " jp   m,*", " ei", " call m,*", "!call *", " cp   %", " rst  @",
};
