#pragma once
// The debugger's one-line assemblers: one instruction typed in Intel 8080 or Zilog Z80
// notation becomes the 1 to 3 bytes of 8080 code.
//
// The text holds the mnemonic and at most one blank-separated operand word, its operands
// separated by a comma with no blank beside it ("mov a,b", "ld (hl),#10"). Letter case does not
// matter. A number is decimal digits, or "#" and hexadecimal digits, whatever the window's
// radix. The result is -1, -2 or -3 for an instruction of 1, 2 or 3 bytes (opcode and operand
// set), or the position in the text at which it was refused:
//   0                    an unknown mnemonic, or nothing typed
//   the text's length    a required operand is missing
//   the operand word     wrong, or given to an instruction that takes none
//   after the comma      the second operand is wrong (inside its parenthesis for ld hl,(x)
//                        and ld a,(x))
//   the comma            a second operand where only one is allowed
// A number out of range is refused like a wrong operand.

#include <cstdint>
#include <string_view>

int AssembleI8080(std::string_view text, uint8_t& opcode, uint16_t& operand);
int AssembleZ80(std::string_view text, uint8_t& opcode, uint16_t& operand);
