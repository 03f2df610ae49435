/*
 * Assembles one typed line into one 8080 instruction, written with Intel or Zilog mnemonics.
 * ReadLine splits the text into the mnemonic, the operand word up to its first comma and the rest,
 * keeping the column where each starts. AssembleIntel and AssembleZilog look the mnemonic up in
 * their table, and the entry's form decides how operands become the opcode, mostly a register or
 * pair index times 1, 8 or 16 added to a base. Finish turns the Result into the public return: -1,
 * -2 or -3 is minus the instruction's length with opcode and operand stored; a value of 0 or more
 * is the column refused, and the outputs are left untouched.
 */
#include "assembler.h"

#include <array>
#include <cctype>
#include <string>

namespace {

// ---- The typed line ----

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The mnemonic, the operand word split at its first comma, and where each part starts.
struct Line {
    // word2 is the first operand, and word3 what follows the comma or commas.
    std::string word1, word2, word3;   // lower case
    // Between those, 2 means an operand without a comma.
    int count = 0;                     // words read: 0 nothing, 1 mnemonic only, 3 with a comma
    // Columns in the typed text: start2 where the operand word begins, comma where its first comma
    // stands, and start3 after the run of commas. Refusals point at these.
    int start2 = 0, start3 = 0, comma = 0;
    // The text's full length is the column refused when an expected part is missing.
    int length = 0;
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // Each char is cast to unsigned char before tolower, since passing a negative char to it is
    // undefined.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Only two blank-separated words are read; anything after the second is ignored, and a blank after
// the comma ends the operand word. Example "mov a,b": word1 "mov", start2 4, comma 5, start3 6,
// word3 "b", count 3. For "mov a, b", word3 is empty and later refused at start3.
Line ReadLine(std::string_view text)
{
    Line line;
    line.length = int(text.size());
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
    };
    auto readWord = [&] {
        const size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        return text.substr(start, at - start);
    };
    skipBlanks();
    line.word1 = Lower(readWord());
    // An empty or all-blank line gives count 0, which both public functions refuse at column 0.
    if (line.word1.empty())
        return line;
    line.count = 1;
    skipBlanks();
    // When no operand follows, start2 is the end of the text.
    line.start2 = int(at);
    const std::string_view word2 = readWord();
    if (word2.empty())
        return line;
    line.count = 2;
    const size_t comma = word2.find(',');
    if (comma == std::string_view::npos) {
        line.word2 = Lower(word2);
        return line;
    }
    line.count = 3;
    line.comma = line.start2 + int(comma);
    size_t after = comma;
    // A run of commas is skipped as one: "mov a,,b" gives start3 7 and word3 "b".
    while (after < word2.size() && word2[after] == ',')
        ++after;
    line.start3 = line.start2 + int(after);
    line.word2 = Lower(word2.substr(0, comma));
    // Further commas stay inside word3, as in "b,c" from "a,b,c", which then matches no operand.
    line.word3 = Lower(word2.substr(after));
    return line;
}

// Decimal digits, or "#" and hexadecimal digits; -1 for anything else or beyond max.
int Number(const std::string& word, int max)
{
    // The words arrive lowered, so only lower-case hex letters need matching.
    const bool hex = !word.empty() && word[0] == '#';
    const size_t first = hex ? 1 : 0;
    if (word.size() <= first)
        return -1;
    long value = 0;
    for (size_t i = first; i < word.size(); ++i) {
        const char c = word[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return -1;
        value = value * (hex ? 16 : 10) + digit;
        // The value is checked after every digit, so it cannot grow past max. "#1D" gives 29,
        // while "256" with max 255 fails at its last digit; "#", an empty word and any sign give
        // -1.
        if (value > max)
            return -1;
    }
    return int(value);
}

// "(x)": the word starts with "(" and its first ")" is its last character; the inside, or
// nothing.
bool Parenthesised(const std::string& word, std::string& inside)
{
    // "(hl)" gives "hl". "(1)2)" is refused because its first ")" is not last; "()" passes with an
    // empty inside, which Number then refuses.
    if (word.size() < 2 || word.front() != '(' || word.find(')') != word.size() - 1)
        return false;
    inside = word.substr(1, word.size() - 2);
    return true;
}

// The table's entry for the mnemonic, or none.
template <typename Entry, size_t N>
const Entry* Lookup(const Entry (&table)[N], const std::string& mnemonic)
{
    // Linear search over the table; the first entry whose word matches wins.
    for (const Entry& entry : table)
        if (mnemonic == entry.word)
            return &entry;
    return nullptr;
}

// The position found is the operand's code: a register's 3-bit index or a pair's 2-bit index. A
// missing word gives -1.
template <size_t N>
int IndexOf(const std::array<const char*, N>& words, const std::string& word)
{
    for (size_t i = 0; i < N; ++i)
        if (word == words[i])
            return int(i);
    return -1;
}

// The result of a form: the opcode and its operand, or the position refused.
struct Result {
    // -1, -2 and -3 are minus the byte count of the instruction; 0 or more is the column refused.
    int value;   // -1, -2, -3 or a position
    uint8_t opcode = 0;
    uint16_t operand = 0;
};

Result Bytes1(int opcode) { return {-1, uint8_t(opcode), 0}; }
Result Bytes2(int opcode, int operand) { return {-2, uint8_t(opcode), uint16_t(operand)}; }
Result Bytes3(int opcode, int operand) { return {-3, uint8_t(opcode), uint16_t(operand)}; }
// A refusal leaves opcode and operand at 0; Finish does not copy them out.
Result Refused(int position) { return {position}; }

// The outputs are written only for an assembled instruction; the value is returned either way.
int Finish(const Result& result, uint8_t& opcode, uint16_t& operand)
{
    if (result.value < 0) {
        opcode = result.opcode;
        operand = result.operand;
    }
    return result.value;
}

// ---- Intel 8080 ----

const std::array<const char*, 8> kIntelRegisters = {"b", "c", "d", "e", "h", "l", "m", "a"};
// Pairs are taken in the order b, d, h, sp, and the index times 16 is added: "lxi h" is 0x01 + 32
// = 0x21.
const std::array<const char*, 4> kIntelPairsSp = {"b", "d", "h", "sp"};
// For push and pop, psw takes sp's place: "push psw" is 0xC5 + 48 = 0xF5.
const std::array<const char*, 4> kIntelPairsPsw = {"b", "d", "h", "psw"};
// stax and ldax accept only b and d: "ldax d" is 0x0A + 16 = 0x1A.
const std::array<const char*, 2> kIntelIndirect = {"b", "d"};

// Each form names how the operands turn into the opcode and which operand bytes follow.
enum class IntelForm { None, Mov, RegShifted, RegAdded, Lxi, Mvi, Indirect, PairSp, PairPsw, Word, Byte, Rst };

struct IntelEntry {
    const char* word;
    IntelForm form;
    uint8_t code;
};

// The base opcode of each mnemonic, to which the register, pair or rst number is added by its
// form.
const IntelEntry kIntel[] = {
    {"nop", IntelForm::None, 0x00},  {"hlt", IntelForm::None, 0x76},  {"di", IntelForm::None, 0xF3},
    {"ei", IntelForm::None, 0xFB},   {"xchg", IntelForm::None, 0xEB}, {"xthl", IntelForm::None, 0xE3},
    {"sphl", IntelForm::None, 0xF9}, {"pchl", IntelForm::None, 0xE9}, {"rlc", IntelForm::None, 0x07},
    {"rrc", IntelForm::None, 0x0F},  {"ral", IntelForm::None, 0x17},  {"rar", IntelForm::None, 0x1F},
    {"daa", IntelForm::None, 0x27},  {"cma", IntelForm::None, 0x2F},  {"stc", IntelForm::None, 0x37},
    {"cmc", IntelForm::None, 0x3F},  {"ret", IntelForm::None, 0xC9},  {"rnz", IntelForm::None, 0xC0},
    {"rz", IntelForm::None, 0xC8},   {"rnc", IntelForm::None, 0xD0},  {"rc", IntelForm::None, 0xD8},
    {"rpo", IntelForm::None, 0xE0},  {"rpe", IntelForm::None, 0xE8},  {"rp", IntelForm::None, 0xF0},
    {"rm", IntelForm::None, 0xF8},

    {"mov", IntelForm::Mov, 0x40},
    {"inr", IntelForm::RegShifted, 0x04}, {"dcr", IntelForm::RegShifted, 0x05},
    {"add", IntelForm::RegAdded, 0x80},   {"adc", IntelForm::RegAdded, 0x88}, {"sub", IntelForm::RegAdded, 0x90},
    {"sbb", IntelForm::RegAdded, 0x98},   {"ana", IntelForm::RegAdded, 0xA0}, {"xra", IntelForm::RegAdded, 0xA8},
    {"ora", IntelForm::RegAdded, 0xB0},   {"cmp", IntelForm::RegAdded, 0xB8},
    {"lxi", IntelForm::Lxi, 0x01},        {"mvi", IntelForm::Mvi, 0x06},
    {"stax", IntelForm::Indirect, 0x02},  {"ldax", IntelForm::Indirect, 0x0A},
    {"inx", IntelForm::PairSp, 0x03},     {"dcx", IntelForm::PairSp, 0x0B},   {"dad", IntelForm::PairSp, 0x09},
    {"pop", IntelForm::PairPsw, 0xC1},    {"push", IntelForm::PairPsw, 0xC5},

    {"shld", IntelForm::Word, 0x22}, {"lhld", IntelForm::Word, 0x2A}, {"sta", IntelForm::Word, 0x32},
    {"lda", IntelForm::Word, 0x3A},  {"jmp", IntelForm::Word, 0xC3},  {"jnz", IntelForm::Word, 0xC2},
    {"jz", IntelForm::Word, 0xCA},   {"jnc", IntelForm::Word, 0xD2},  {"jc", IntelForm::Word, 0xDA},
    {"jpo", IntelForm::Word, 0xE2},  {"jpe", IntelForm::Word, 0xEA},  {"jp", IntelForm::Word, 0xF2},
    {"jm", IntelForm::Word, 0xFA},   {"call", IntelForm::Word, 0xCD}, {"cnz", IntelForm::Word, 0xC4},
    {"cz", IntelForm::Word, 0xCC},   {"cnc", IntelForm::Word, 0xD4},  {"cc", IntelForm::Word, 0xDC},
    {"cpo", IntelForm::Word, 0xE4},  {"cpe", IntelForm::Word, 0xEC},  {"cp", IntelForm::Word, 0xF4},
    {"cm", IntelForm::Word, 0xFC},

    {"out", IntelForm::Byte, 0xD3}, {"in", IntelForm::Byte, 0xDB},  {"adi", IntelForm::Byte, 0xC6},
    {"aci", IntelForm::Byte, 0xCE}, {"sui", IntelForm::Byte, 0xD6}, {"sbi", IntelForm::Byte, 0xDE},
    {"ani", IntelForm::Byte, 0xE6}, {"xri", IntelForm::Byte, 0xEE}, {"ori", IntelForm::Byte, 0xF6},
    {"cpi", IntelForm::Byte, 0xFE},
    {"rst", IntelForm::Rst, 0xC7},
};

Result AssembleIntel(const Line& line)
{
    const IntelEntry* entry = Lookup(kIntel, line.word1);
    // An unknown mnemonic is refused at column 0, even after leading blanks.
    if (!entry)
        return Refused(0);
    const int code = entry->code;
    if (entry->form == IntelForm::None)
        return line.count == 1 ? Bytes1(code) : Refused(line.start2);
    if (line.count < 2)
        return Refused(line.length);

    const bool twoOperands =
        entry->form == IntelForm::Mov || entry->form == IntelForm::Lxi || entry->form == IntelForm::Mvi;
    if (twoOperands) {
        // lxi's first operand is a pair and mov's and mvi's a register.
        const int first = entry->form == IntelForm::Lxi ? IndexOf(kIntelPairsSp, line.word2)
                                                        : IndexOf(kIntelRegisters, line.word2);
        if (first < 0)
            return Refused(line.start2);
        if (line.count < 3)
            return Refused(line.length);
        int second;
        switch (entry->form) {
        case IntelForm::Mov:
            second = IndexOf(kIntelRegisters, line.word3);
            // "mov a,m": 0x40 + 8*7 + 6 = 0x7E.
            return second < 0 ? Refused(line.start3) : Bytes1(code + 8 * first + second);
        case IntelForm::Lxi:
            second = Number(line.word3, 0xFFFF);
            return second < 0 ? Refused(line.start3) : Bytes3(code + 16 * first, second);
        default:
            second = Number(line.word3, 0xFF);
            // mvi: "mvi a,#FF" gives 0x06 + 56 = 0x3E with operand FF.
            return second < 0 ? Refused(line.start3) : Bytes2(code + 8 * first, second);
        }
    }

    Result result{};
    int value;
    switch (entry->form) {
    case IntelForm::RegShifted:
        value = IndexOf(kIntelRegisters, line.word2);
        // inr and dcr put the register in bits 3 to 5: "inr a" is 0x04 + 56 = 0x3C.
        result = Bytes1(code + 8 * value);
        break;
    case IntelForm::RegAdded:
        value = IndexOf(kIntelRegisters, line.word2);
        // The arithmetic group adds the register itself: "cmp m" is 0xB8 + 6 = 0xBE.
        result = Bytes1(code + value);
        break;
    case IntelForm::Indirect:
        value = IndexOf(kIntelIndirect, line.word2);
        // When a lookup gives -1 the opcode is still summed here, but the check below refuses
        // before it is used.
        result = Bytes1(code + 16 * value);
        break;
    case IntelForm::PairSp:
        value = IndexOf(kIntelPairsSp, line.word2);
        result = Bytes1(code + 16 * value);
        break;
    case IntelForm::PairPsw:
        value = IndexOf(kIntelPairsPsw, line.word2);
        result = Bytes1(code + 16 * value);
        break;
    case IntelForm::Word:
        value = Number(line.word2, 0xFFFF);
        result = Bytes3(code, value);
        break;
    case IntelForm::Byte:
        value = Number(line.word2, 0xFF);
        result = Bytes2(code, value);
        break;
    default:   // rst
        // rst takes 0 to 7 and shifts it into bits 3 to 5: "rst 7" is 0xC7 + 56 = 0xFF.
        value = Number(line.word2, 7);
        result = Bytes1(code + 8 * value);
        break;
    }
    // A failed lookup or number is refused at the operand.
    if (value < 0)
        return Refused(line.start2);
    // A comma after a single operand is refused at the comma.
    return line.count == 3 ? Refused(line.comma) : result;
}

// ---- Zilog Z80 ----

const std::array<const char*, 8> kZilogConditions = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
// The same 3-bit order as Intel's, with "(hl)" in slot 6 where Intel writes m.
const std::array<const char*, 8> kZilogRegisters = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
const std::array<const char*, 4> kZilogPairs = {"bc", "de", "hl", "sp"};
// af takes sp's place for push and pop.
const std::array<const char*, 4> kZilogPairsAf = {"bc", "de", "hl", "af"};
// Indices into the tables above: 7 is "a", 2 is "hl" and 3 is "sp".
constexpr int kA = 7, kHL = 2, kSP = 3;

// Each form picks the branch of AssembleZilog or ZilogLd that reads its operands.
enum class ZilogForm { None, Ld, Ex, IncDec, PushPop, Arith, Single, Jp, Call, Ret, Rst, Out, In };

// code: the register form's base (or the opcode of a form without operands); code2: the
// immediate form (or the pair form's base of inc and dec); code3: add hl,rr's base.
struct ZilogEntry {
    const char* word;
    ZilogForm form;
    // A zero code3 means the mnemonic has no "hl,rr" form; adc and sbc leave it zero.
    uint8_t code = 0, code2 = 0, code3 = 0;
};

// ld, ex, jp, call, ret, rst, out and in carry no codes; their opcodes are written in the code
// that reads them.
const ZilogEntry kZilog[] = {
    {"nop", ZilogForm::None, 0x00},  {"halt", ZilogForm::None, 0x76}, {"di", ZilogForm::None, 0xF3},
    {"ei", ZilogForm::None, 0xFB},   {"rlca", ZilogForm::None, 0x07}, {"rrca", ZilogForm::None, 0x0F},
    {"rla", ZilogForm::None, 0x17},  {"rra", ZilogForm::None, 0x1F},  {"daa", ZilogForm::None, 0x27},
    {"cpl", ZilogForm::None, 0x2F},  {"scf", ZilogForm::None, 0x37},  {"ccf", ZilogForm::None, 0x3F},
    {"ld", ZilogForm::Ld},           {"ex", ZilogForm::Ex},
    {"inc", ZilogForm::IncDec, 0x04, 0x03}, {"dec", ZilogForm::IncDec, 0x05, 0x0B},
    {"pop", ZilogForm::PushPop, 0xC1},      {"push", ZilogForm::PushPop, 0xC5},
    {"add", ZilogForm::Arith, 0x80, 0xC6, 0x09}, {"adc", ZilogForm::Arith, 0x88, 0xCE},
    {"sbc", ZilogForm::Arith, 0x98, 0xDE},
    {"sub", ZilogForm::Single, 0x90, 0xD6}, {"and", ZilogForm::Single, 0xA0, 0xE6},
    {"xor", ZilogForm::Single, 0xA8, 0xEE}, {"or", ZilogForm::Single, 0xB0, 0xF6},
    {"cp", ZilogForm::Single, 0xB8, 0xFE},
    {"jp", ZilogForm::Jp},   {"call", ZilogForm::Call}, {"ret", ZilogForm::Ret},
    {"rst", ZilogForm::Rst}, {"out", ZilogForm::Out},   {"in", ZilogForm::In},
};

// The inside of "(x)" as a number up to max, or -1.
int ParenthesisedNumber(const std::string& word, int max)
{
    // "(#FE)" with max 0xFF gives 254.
    std::string inside;
    return Parenthesised(word, inside) ? Number(inside, max) : -1;
}

// The destination is an 8-bit register (with "(hl)"), a pair, "(bc)" or "(de)", or "(nn)". "hl"
// matches the pair at index 2 and "(hl)" the register at index 6.
Result ZilogLd(const Line& line)
{
    const int dst = IndexOf(kZilogRegisters, line.word2);
    const int pair = IndexOf(kZilogPairs, line.word2);
    const bool indirect = line.word2 == "(bc)" || line.word2 == "(de)";
    // af is refused as a destination.
    if (line.word2 == "af")
        return Refused(line.start2);
    int address = -1;
    if (dst < 0 && pair < 0 && !indirect) {
        // Anything else must be a parenthesised address, which is kept for the stores at the end.
        address = ParenthesisedNumber(line.word2, 0xFFFF);
        if (address < 0)
            return Refused(line.start2);
    }
    if (line.count < 3)
        return Refused(line.length);
    const std::string& src = line.word3;

    if (dst >= 0) {
        std::string inside;
        // "ld a,(x)" other than (hl) is a load: (nn) gives 3A, (bc) 0A and (de) 1A. Anything else
        // is refused at the character after "(".
        if (dst == kA && Parenthesised(src, inside) && src != "(hl)") {
            const int value = Number(inside, 0xFFFF);
            if (value >= 0)
                return Bytes3(0x3A, value);
            if (src == "(bc)")
                return Bytes1(0x0A);
            if (src == "(de)")
                return Bytes1(0x1A);
            return Refused(line.start3 + 1);
        }
        const int reg = IndexOf(kZilogRegisters, src);
        // "ld r,r'" is 0x40 + 8*dst + src: "ld a,b" gives 0x78.
        if (reg >= 0)
            return Bytes1(0x40 + 8 * dst + reg);
        const int value = Number(src, 0xFF);
        // "ld r,n" is 0x06 + 8*dst: "ld b,5" gives 06 with 5.
        return value < 0 ? Refused(line.start3) : Bytes2(0x06 + 8 * dst, value);
    }
    if (pair >= 0) {
        // "ld sp,hl" is F9; "ld hl,(nn)" is 2A.
        if (pair == kSP && src == "hl")
            return Bytes1(0xF9);
        std::string inside;
        if (pair == kHL && Parenthesised(src, inside)) {
            const int value = Number(inside, 0xFFFF);
            return value < 0 ? Refused(line.start3 + 1) : Bytes3(0x2A, value);
        }
        const int value = Number(src, 0xFFFF);
        // "ld rr,nn" is 0x01 + 16*pair: "ld de,..." gives 0x11.
        return value < 0 ? Refused(line.start3) : Bytes3(0x01 + 16 * pair, value);
    }
    if (indirect)
        return src == "a" ? Bytes1(line.word2 == "(bc)" ? 0x02 : 0x12) : Refused(line.start3);
    // Stores to (nn): "ld (nn),a" is 32 and "ld (nn),hl" is 22.
    if (src == "a")
        return Bytes3(0x32, address);
    if (src == "hl")
        return Bytes3(0x22, address);
    return Refused(line.start3);
}

Result AssembleZilog(const Line& line)
{
    const ZilogEntry* entry = Lookup(kZilog, line.word1);
    if (!entry)
        return Refused(0);
    if (entry->form == ZilogForm::None)
        return line.count == 1 ? Bytes1(entry->code) : Refused(line.start2);
    // A bare ret is C9, decided before any operand is required.
    if (entry->form == ZilogForm::Ret && line.count == 1)
        return Bytes1(0xC9);
    if (line.count < 2)
        return Refused(line.length);

    // Forms with one operand: the word, then no comma.
    auto single = [&line](Result result) {
        // A refusal passes through unchanged; a success with a comma after the operand is refused
        // at the comma.
        if (result.value >= 0)
            return result;
        return line.count == 3 ? Refused(line.comma) : result;
    };
    // Forms with two operands: word2 checked by the caller, then word3 must be there.
    const bool hasWord3 = line.count == 3;
    // Looked up once for the cases below; each is -1 when word2 is not such a register or
    // condition.
    const int reg = IndexOf(kZilogRegisters, line.word2);
    const int cond = IndexOf(kZilogConditions, line.word2);

    switch (entry->form) {
    case ZilogForm::Ld:
        return ZilogLd(line);
    case ZilogForm::Ex:
        if (line.word2 != "(sp)" && line.word2 != "de")
            return Refused(line.start2);
        if (!hasWord3)
            return Refused(line.length);
        if (line.word3 != "hl")
            return Refused(line.start3);
        // "ex de,hl" is EB and "ex (sp),hl" is E3.
        return Bytes1(line.word2 == "de" ? 0xEB : 0xE3);
    case ZilogForm::IncDec: {
        const int pair = IndexOf(kZilogPairs, line.word2);
        // A register is shifted by 8: "inc a" is 0x04 + 56 = 0x3C. A pair is shifted by 16 onto
        // code2: "inc hl" is 0x03 + 32 = 0x23.
        if (reg >= 0)
            return single(Bytes1(entry->code + 8 * reg));
        return single(pair >= 0 ? Bytes1(entry->code2 + 16 * pair) : Refused(line.start2));
    }
    case ZilogForm::PushPop: {
        const int pair = IndexOf(kZilogPairsAf, line.word2);
        return single(pair >= 0 ? Bytes1(entry->code + 16 * pair) : Refused(line.start2));
    }
    case ZilogForm::Arith:
        // "add a,b" is 0x80 + 0, and "add a,n" uses the immediate opcode C6.
        if (line.word2 == "a") {
            if (!hasWord3)
                return Refused(line.length);
            const int src = IndexOf(kZilogRegisters, line.word3);
            if (src >= 0)
                return Bytes1(entry->code + src);
            const int value = Number(line.word3, 0xFF);
            return value < 0 ? Refused(line.start3) : Bytes2(entry->code2, value);
        }
        // Only add has code3: "add hl,sp" is 0x09 + 48 = 0x39; adc and sbc with hl fall through
        // and are refused.
        if (line.word2 == "hl" && entry->code3) {
            if (!hasWord3)
                return Refused(line.length);
            const int pair = IndexOf(kZilogPairs, line.word3);
            return pair < 0 ? Refused(line.start3) : Bytes1(entry->code3 + 16 * pair);
        }
        return Refused(line.start2);
    case ZilogForm::Single: {
        // The single-operand forms take a register or a byte: "sub b" is 0x90 and "cp #10" is FE
        // 10.
        if (reg >= 0)
            return single(Bytes1(entry->code + reg));
        const int value = Number(line.word2, 0xFF);
        return single(value < 0 ? Refused(line.start2) : Bytes2(entry->code2, value));
    }
    case ZilogForm::Jp:
    case ZilogForm::Call: {
        const bool jp = entry->form == ZilogForm::Jp;
        // A number first makes the jump unconditional. "c" is not a decimal number, so "jp
        // c,#1234" goes on as condition 3 and gives 0xC2 + 24 = 0xDA.
        const int address = Number(line.word2, 0xFFFF);
        if (address >= 0)
            return single(Bytes3(jp ? 0xC3 : 0xCD, address));
        if (cond >= 0) {
            if (!hasWord3)
                return Refused(line.length);
            const int target = Number(line.word3, 0xFFFF);
            return target < 0 ? Refused(line.start3) : Bytes3((jp ? 0xC2 : 0xC4) + 8 * cond, target);
        }
        // Only jp takes "(hl)", giving E9.
        if (jp && line.word2 == "(hl)")
            return single(Bytes1(0xE9));
        return Refused(line.start2);
    }
    case ZilogForm::Ret:
        if (Number(line.word2, 0xFFFF) >= 0 || cond < 0)
            return Refused(line.start2);
        // "ret z" is 0xC0 + 8 = 0xC8.
        return single(Bytes1(0xC0 + 8 * cond));
    case ZilogForm::Rst: {
        const int n = Number(line.word2, 0xFF);
        // (n & 0xC7) == 0 allows only multiples of 8 up to #38: "rst #38" is 0xC7 + 0x38 = 0xFF
        // and "rst 8" is 0xCF.
        return single(n >= 0 && (n & 0xC7) == 0 ? Bytes1(0xC7 + n) : Refused(line.start2));
    }
    case ZilogForm::Out: {
        // "out (n),a" is D3 n; in reads the other way round, "in a,(n)" giving DB n.
        const int port = ParenthesisedNumber(line.word2, 0xFF);
        if (port < 0)
            return Refused(line.start2);
        if (!hasWord3)
            return Refused(line.length);
        return line.word3 == "a" ? Bytes2(0xD3, port) : Refused(line.start3);
    }
    default: {   // in
        if (line.word2 != "a")
            return Refused(line.start2);
        if (!hasWord3)
            return Refused(line.length);
        const int port = ParenthesisedNumber(line.word3, 0xFF);
        return port < 0 ? Refused(line.start3) : Bytes2(0xDB, port);
    }
    }
}

}  // namespace

int AssembleI8080(std::string_view text, uint8_t& opcode, uint16_t& operand)
{
    // An empty or all-blank line is refused at column 0, and opcode and operand are written only
    // when an instruction is assembled.
    const Line line = ReadLine(text);
    return Finish(line.count == 0 ? Refused(0) : AssembleIntel(line), opcode, operand);
}

int AssembleZ80(std::string_view text, uint8_t& opcode, uint16_t& operand)
{
    const Line line = ReadLine(text);
    return Finish(line.count == 0 ? Refused(0) : AssembleZilog(line), opcode, operand);
}
