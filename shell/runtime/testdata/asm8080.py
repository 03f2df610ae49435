#!/usr/bin/env python3
"""A small two-pass Intel 8080 assembler for the runtime's test ROM.

    asm8080.py source.asm output.bin listing.lst [NAME=value ...]

Labels end with ':'; NAME EQU expr; ORG expr (a gap inside the image is filled with 00h, so
code may run through it); DB and DW take expressions and DB also 'text'; DS n reserves n zero
bytes; IF expr ... ENDIF assembles the lines between only when expr is not 0. Expressions: decimal, 0x.., ..h, $ (the current address), labels, + - * / & | ^ << >>,
parentheses, LOW(x) and HIGH(x). ';' starts a comment. The image starts at the first ORG.
"""

import re
import sys

REG = {'B': 0, 'C': 1, 'D': 2, 'E': 3, 'H': 4, 'L': 5, 'M': 6, 'A': 7}
PAIR = {'B': 0, 'D': 1, 'H': 2, 'SP': 3}
PAIR_PSW = {'B': 0, 'D': 1, 'H': 2, 'PSW': 3}
COND = {'NZ': 0, 'Z': 1, 'NC': 2, 'C': 3, 'PO': 4, 'PE': 5, 'P': 6, 'M': 7}

IMPLIED = {
    'NOP': 0x00, 'RLC': 0x07, 'RRC': 0x0F, 'RAL': 0x17, 'RAR': 0x1F, 'DAA': 0x27, 'CMA': 0x2F,
    'STC': 0x37, 'CMC': 0x3F, 'HLT': 0x76, 'RET': 0xC9, 'XCHG': 0xEB, 'XTHL': 0xE3,
    'SPHL': 0xF9, 'PCHL': 0xE9, 'DI': 0xF3, 'EI': 0xFB,
}
ALU_REG = {'ADD': 0x80, 'ADC': 0x88, 'SUB': 0x90, 'SBB': 0x98, 'ANA': 0xA0, 'XRA': 0xA8,
           'ORA': 0xB0, 'CMP': 0xB8}
ALU_IMM = {'ADI': 0xC6, 'ACI': 0xCE, 'SUI': 0xD6, 'SBI': 0xDE, 'ANI': 0xE6, 'XRI': 0xEE,
           'ORI': 0xF6, 'CPI': 0xFE}
ADDR16 = {'JMP': 0xC3, 'CALL': 0xCD, 'LDA': 0x3A, 'STA': 0x32, 'LHLD': 0x2A, 'SHLD': 0x22}


class AsmError(Exception):
    pass


def split_operands(text):
    parts, depth, quote, cur = [], 0, False, ''
    for ch in text:
        if ch == "'":
            quote = not quote
        if not quote and ch == '(':
            depth += 1
        if not quote and ch == ')':
            depth -= 1
        if ch == ',' and depth == 0 and not quote:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def strip_comment(line):
    quote = False
    for i, ch in enumerate(line):
        if ch == "'":
            quote = not quote
        elif ch == ';' and not quote:
            return line[:i]
    return line


class Assembler:
    def __init__(self, defines):
        self.symbols = dict(defines)

    def value(self, expr, pc, final):
        text = expr.strip()
        text = re.sub(r'\bLOW\s*\(', '_low(', text, flags=re.I)
        text = re.sub(r'\bHIGH\s*\(', '_high(', text, flags=re.I)
        text = re.sub(r'\b([0-9][0-9A-Fa-f]*)[hH]\b', lambda m: str(int(m.group(1), 16)), text)
        text = re.sub(r"'(.)'", lambda m: str(ord(m.group(1))), text)
        text = text.replace('$', '_pc')

        def name(m):
            word = m.group(0)
            if word in ('_low', '_high', '_pc') or re.match(r'^0x', word, re.I):
                return word
            key = word.upper()
            if key in self.symbols:
                return str(self.symbols[key])
            if final:
                raise AsmError('unknown symbol ' + word)
            return '0'
        text = re.sub(r'\b[A-Za-z_][A-Za-z0-9_]*\b', name, text)
        text = text.replace('/', '//')
        try:
            return int(eval(text, {'__builtins__': {}},
                            {'_low': lambda v: v & 0xFF, '_high': lambda v: (v >> 8) & 0xFF, '_pc': pc}))
        except Exception as exc:
            raise AsmError('bad expression ' + expr + ': ' + str(exc))

    def encode(self, op, args, pc, final):
        v = lambda i: self.value(args[i], pc, final)
        w = lambda x: [x & 0xFF, (x >> 8) & 0xFF]

        def reg(i):
            r = args[i].upper()
            if r not in REG:
                raise AsmError('bad register ' + args[i])
            return REG[r]
        if op in IMPLIED:
            return [IMPLIED[op]]
        if op == 'MOV':
            return [0x40 | reg(0) << 3 | reg(1)]
        if op == 'MVI':
            return [0x06 | reg(0) << 3, v(1) & 0xFF]
        if op in ('INR', 'DCR'):
            return [(0x04 if op == 'INR' else 0x05) | reg(0) << 3]
        if op in ALU_REG:
            return [ALU_REG[op] | reg(0)]
        if op in ALU_IMM:
            return [ALU_IMM[op], v(0) & 0xFF]
        if op == 'LXI':
            return [0x01 | PAIR[args[0].upper()] << 4] + w(v(1))
        if op in ('INX', 'DCX', 'DAD'):
            base = {'INX': 0x03, 'DCX': 0x0B, 'DAD': 0x09}[op]
            return [base | PAIR[args[0].upper()] << 4]
        if op in ('PUSH', 'POP'):
            return [(0xC5 if op == 'PUSH' else 0xC1) | PAIR_PSW[args[0].upper()] << 4]
        if op in ('LDAX', 'STAX'):
            return [(0x0A if op == 'LDAX' else 0x02) | PAIR[args[0].upper()] << 4]
        if op in ADDR16:
            return [ADDR16[op]] + w(v(0))
        if op in ('IN', 'OUT'):
            return [0xDB if op == 'IN' else 0xD3, v(0) & 0xFF]
        if op == 'RST':
            return [0xC7 | (v(0) & 7) << 3]
        if len(op) >= 2 and op[0] in 'JCR' and op[1:] in COND:
            cc = COND[op[1:]] << 3
            if op[0] == 'R':
                return [0xC0 | cc]
            return [(0xC2 if op[0] == 'J' else 0xC4) | cc] + w(v(0))
        raise AsmError('unknown instruction ' + op)

    def run(self, lines, final):
        pc, start, image, listing = None, None, {}, []
        conditions = []
        for number, raw in enumerate(lines, 1):
            line = strip_comment(raw.rstrip('\n'))
            words = line.split(None, 1)
            keyword = words[0].upper() if words else ''
            if keyword == 'IF':
                conditions.append(self.value(words[1], pc or 0, True) != 0)
                listing.append((None, [], raw))
                continue
            if keyword == 'ENDIF':
                if not conditions:
                    raise AsmError('line %d: ENDIF without IF' % number)
                conditions.pop()
                listing.append((None, [], raw))
                continue
            if not all(conditions):
                listing.append((None, [], raw))
                continue
            label = None
            m = re.match(r'^\s*([A-Za-z_][A-Za-z0-9_]*):(.*)$', line)
            if m:
                label, line = m.group(1).upper(), m.group(2)
            fields = line.strip().split(None, 1)
            op = fields[0].upper() if fields else ''
            rest = fields[1] if len(fields) > 1 else ''
            m = re.match(r'^([A-Za-z_][A-Za-z0-9_]*)\s+EQU\s+(.*)$', line.strip(), re.I)
            if m:
                self.symbols[m.group(1).upper()] = self.value(m.group(2), pc or 0, final)
                listing.append((None, [], raw))
                continue
            try:
                if label is not None:
                    if pc is None:
                        raise AsmError('label before ORG')
                    if not final:
                        if label in self.symbols and self.symbols[label] != pc and label in self.defined:
                            raise AsmError('label defined twice ' + label)
                        self.defined.add(label)
                    self.symbols[label] = pc
                bytes_ = []
                if op == 'ORG':
                    pc = self.value(rest, pc or 0, final)
                    if start is None:
                        start = pc
                elif op == 'DB':
                    for arg in split_operands(rest):
                        if len(arg) > 3 and arg[0] == "'" and arg[-1] == "'":
                            bytes_ += [ord(c) for c in arg[1:-1]]
                        else:
                            bytes_.append(self.value(arg, pc, final) & 0xFF)
                elif op == 'DW':
                    for arg in split_operands(rest):
                        x = self.value(arg, pc, final)
                        bytes_ += [x & 0xFF, (x >> 8) & 0xFF]
                elif op == 'DS':
                    bytes_ = [0] * self.value(rest, pc, final)
                elif op:
                    bytes_ = self.encode(op, split_operands(rest), pc, final)
                if bytes_ and pc is None:
                    raise AsmError('code before ORG')
                at = pc
                for b in bytes_:
                    image[pc] = b
                    pc += 1
                listing.append((at if (bytes_ or label) else None, bytes_, raw))
            except AsmError as exc:
                raise AsmError('line %d: %s' % (number, exc))
        return start, image, listing

    def assemble(self, lines):
        self.defined = set()
        self.run(lines, False)
        return self.run(lines, True)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    source, binary, listing_path = sys.argv[1:4]
    defines = {}
    for item in sys.argv[4:]:
        key, val = item.split('=', 1)
        defines[key.upper()] = int(val, 0)
    with open(source) as f:
        lines = f.readlines()
    asm = Assembler(defines)
    start, image, listing = asm.assemble(lines)
    end = max(image) + 1
    data = bytes(image.get(a, 0) for a in range(start, end))
    with open(binary, 'wb') as f:
        f.write(data)
    with open(listing_path, 'w') as f:
        f.write('; ' + ' '.join(['asm8080.py', source.split('/')[-1]] + sys.argv[4:]) + '\n')
        for at, bytes_, raw in listing:
            text = raw.rstrip('\n')
            if at is None:
                f.write('%-22s%s\n' % ('', text))
                continue
            chunks = [bytes_[i:i + 4] for i in range(0, len(bytes_), 4)] or [[]]
            for i, chunk in enumerate(chunks):
                hexes = ' '.join('%02X' % b for b in chunk)
                f.write('%04X  %-16s%s\n' % (at + 4 * i, hexes, text if i == 0 else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
