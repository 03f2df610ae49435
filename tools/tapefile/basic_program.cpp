/*
 * Converts BASIC text into the tokenised line records of a program and back, and wraps a program
 * in a ROM module image. ImportBasic reads the text line by line: BasicChars maps each line to
 * 8-bit characters, TokenizeBasicLine finds keywords through findKeyword over keywordTable, and
 * AppendBasicLine writes each record before EndBasicProgram closes the program. The address passed
 * through AppendBasicLine is the running memory position from 2401h, so each record's link is the
 * address where the next record begins. DetokenizeBasic walks the records by position and spells
 * the tokens out again. BasicRomImage puts one of four fixed loaders in front of a program and
 * writes the program's length into it.
 */
#include "basic_program.h"

#include <algorithm>
#include <climits>

#include "common/text_encoding.h"
#include "common/text_stream.h"

// The 6 rows of 16 plus the 15 entries of the E0h row make the 111 entries, and token 80h + i
// stands for entry i. Because findKeyword stops at the first match, a keyword must come before any
// shorter keyword that begins it.
const std::array<std::string_view, kKeywordCount> keywordTable = {
    // 80h
    "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ", "LET",
    "GOTO", "RUN", "IF", "RESTORE", "GOSUB", "RETURN", "REM", "STOP",
    // 90h
    "BIT", "ON", "NULL", "WAIT", "DEF", "POKE", "PRINT", "ERR",
    "LIST", "CLEAR", "LLIST", "RAD", "NEW", "TAB(", "TO", "FNC",
    // A0h
    "SPC(", "THEN", "NOT", "STEP", "+", "-", "*", "/",
    "^", "AND", "OR", ">", "=", "<", "SGN", "INT",
    // B0h
    "ABS", "USR", "FRE", "INP", "POS", "SQR", "RND", "LOG",
    "EXP", "COS", "SIN", "TAN", "ATN", "PEEK", "LEN", "STR$",
    // C0h
    "VAL", "ASC", "CHR$", "LEFT$", "RIGHT$", "MID$", "SCALE", "PLOT",
    "MOVE", "BEEP", "AXES", "GCLEAR", "PAUSE", "DISP", "?", "BMOVE",
    // D0h
    "BPLOT", "LOAD", "SAVE", "DLOAD", "DSAVE", "LABEL", "FILL", "AUTO",
    "OUTPUT", "STATUS", "ENTER", "CONTROL", "CHECK", "CONT", "OUT", "INKEY",
    // E0h
    "CODE", "ROM", "APOKE", "PEN", "INK(", "APEEK", "ADR", "AT",
    "HEX$", "DEG", "", "", "", "WINDOW", "REN",
};

namespace {

constexpr uint8_t kQuote = 0x22;
constexpr size_t kRecordOverhead = 5;    // link, number, closing 00h
// Reserved in the size check of each line, so the closing zero link still fits after the last
// record.
constexpr size_t kEndLinkSize = 2;

// The quote, REM and DATA state along one line. The import and the listing move it on by
// slightly different rules: the listing takes a REM token inside quotes as text, the import
// sets after-REM on any 8Eh byte.
struct LineFlags {
    bool inString = false;
    bool afterRem = false;
    bool inData = false;
    bool Any() const { return inString || afterRem || inData; }
};

// Writes the low 16 bits, low byte first.
void PutWord(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The caller keeps at + 1 inside data.
unsigned Word(std::span<const uint8_t> data, size_t at) { return data[at] | (data[at + 1] << 8); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Scans all 111 entries in order. Skipping the empty entries matters: every string starts with an
// empty view, so they would otherwise match at any position and yield their token without moving
// pos.
uint8_t findKeyword(std::string_view line, size_t& pos)
{
    if (pos >= line.size())
        return 0;
    const std::string_view rest = line.substr(pos);
    for (int i = 0; i < kKeywordCount; ++i) {
        const std::string_view keyword = keywordTable[static_cast<size_t>(i)];
        if (!keyword.empty() && rest.starts_with(keyword)) {
            pos += keyword.size();
            return static_cast<uint8_t>(kFirstToken + i);
        }
    }
    return 0;
}

BasicLine TokenizeBasicLine(std::string_view chars, int previousNumber)
{
    BasicLine line;
    size_t pos = 0;
    // The number saturates at INT_MAX instead of overflowing. A value over 65535 is later cut to
    // 16 bits by PutWord, so 70000 is stored as 4464.
    while (pos < chars.size() && chars[pos] >= '0' && chars[pos] <= '9') {
        const int digit = chars[pos] - '0';
        line.number = line.number > (INT_MAX - digit) / 10 ? INT_MAX : line.number * 10 + digit;
        ++pos;
    }
    while (pos < chars.size() && IsBlank(chars[pos]))
        ++pos;

    // Counts the whole line, including the number and its blanks.
    if (chars.size() > static_cast<size_t>(kBasicLongestLine))
        line.problems |= kBasicLineTooLong;
    if (previousNumber > line.number)
        line.problems |= kBasicLineWrongOrder;
    // pos can be at most the line's size here, so this never underflows. For "10 PR" two
    // characters remain, and the line is noted as short.
    if (chars.size() - pos <= 2)
        line.problems |= kBasicLineShort;

    LineFlags flags;
    while (pos < chars.size()) {
        // While the line is inside quotes, after REM or inside DATA, each character is copied
        // unchanged.
        uint8_t byte = flags.Any() ? 0 : findKeyword(chars, pos);
        if (byte == 0)
            byte = static_cast<uint8_t>(chars[pos++]);
        line.bytes.push_back(byte);
        if (byte == kQuote)
            flags.inString = !flags.inString;
        else if (byte == kTokenRem)
            flags.afterRem = true;
        else if (byte == kTokenData)
            flags.inData = true;
        else if (byte == ':' && flags.inData && !flags.inString)
            flags.inData = false;
    }
    return line;
}

std::string BasicChars(std::string_view text)
{
    std::string chars;
    chars.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        chars += static_cast<char>(NextCodePoint(text, pos) & 0xFF);
    return chars;
}

void AppendBasicLine(std::vector<uint8_t>& program, uint16_t& address, const BasicLine& line)
{
    // The address moves on before it is written, so the link names the next record. A 3-byte
    // statement at 2401h gets the link 2401h + 3 + 5 = 2409h. The sum wraps at 16 bits.
    address = static_cast<uint16_t>(address + line.bytes.size() + kRecordOverhead);
    PutWord(program, address);
    PutWord(program, static_cast<unsigned>(line.number));
    program.insert(program.end(), line.bytes.begin(), line.bytes.end());
    program.push_back(0);
}

void EndBasicProgram(std::vector<uint8_t>& program)
{
    PutWord(program, 0);
}

BasicImport ImportBasic(ByteStream& stream)
{
    BasicImport import;
    // Clears the import, so a stopped import carries no program and no log, only the reason and
    // the line.
    auto stopped = [&import](BasicImportStop stop, int line) {
        import = {};
        import.stop = stop;
        import.line = line;
        return import;
    };
    BoundedStream text(stream, kBasicMostText);
    if (text.BeyondLimit())
        return stopped(BasicImportStop::kTextTooLarge, 0);
    auto note = [&import](const char* key, int number, int previous) {
        if (import.log.size() < kBasicMostNotes)
            import.log.push_back({key, number, previous});
        else
            ++import.notesLeftOut;
    };
    uint16_t address = kBasicProgramStart;
    int previous = 0;
    int lineInText = 1;
    std::string line;
    // lineInText is passed along so that blank lines skipped here still count toward the line
    // reported on a stop.
    while (!StreamSkipBlanks(text, true, true, &lineInText)) {
        const TextEnd end = text.ReadLine(line);
        if (end == TextEnd::kZeroByte)
            return stopped(BasicImportStop::kZeroByte, lineInText);
        if (end == TextEnd::kLimit)   // the file grew since it was measured
            return stopped(BasicImportStop::kTextTooLarge, 0);
        const BasicLine tokens = TokenizeBasicLine(BasicChars(line), previous);
        // Counts this record and the final zero link. A program of 65530 bytes with an empty
        // statement gives 65530 + 0 + 5 + 2 = 65537, which stops the import.
        if (import.program.size() + tokens.bytes.size() + kRecordOverhead + kEndLinkSize > kBasicMostProgram)
            return stopped(BasicImportStop::kProgramTooLarge, lineInText);
        if (tokens.problems & kBasicLineTooLong)
            note("err.ImportBasic.TooLongLine", tokens.number, 0);
        if (tokens.problems & kBasicLineWrongOrder)
            note("err.ImportBasic.WrongLineOrder", tokens.number, previous);
        if (tokens.problems & kBasicLineShort)
            note("err.ImportBasic.ShortLine", tokens.number, 0);
        // Lines with problems are still appended; their problems only go to the log.
        AppendBasicLine(import.program, address, tokens);
        // Set even when the order is wrong, so each line is compared only with the one directly
        // before it.
        previous = tokens.number;
        ++lineInText;
    }
    // The loop can also end at a zero byte or at the limit; both discard what was built.
    switch (text.End()) {
    case TextEnd::kZeroByte:
        return stopped(BasicImportStop::kZeroByte, lineInText);
    case TextEnd::kLimit:
        return stopped(BasicImportStop::kTextTooLarge, 0);
    default:
        break;
    }
    EndBasicProgram(import.program);
    return import;
}

std::vector<std::string> DetokenizeBasic(std::span<const uint8_t> data)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // Records are taken in sequence; the link is only tested for zero, and its value is never
    // followed. Four bytes are needed for the link and the number.
    while (pos + 4 <= data.size() && Word(data, pos) != 0) {
        std::string text = std::to_string(Word(data, pos + 2)) + " ";
        pos += 4;
        LineFlags flags;
        while (pos < data.size()) {
            const uint8_t byte = data[pos++];
            if (byte == 0 || byte == '\r')
                break;
            // For bytes below 80h the subtraction wraps, but the first test excludes them. Tokens
            // EAh-ECh list as nothing, because their entries are empty.
            const size_t keyword = static_cast<size_t>(byte) - kFirstToken;
            if (byte >= kFirstToken && !flags.Any() && keyword < keywordTable.size())
                text += keywordTable[keyword];
            else
                AppendUtf8(text, byte);
            if (byte == kQuote)
                flags.inString = !flags.inString;
            else if (byte == kTokenRem && !flags.inString)
                flags.afterRem = true;
            else if (byte == kTokenData && !flags.Any())
                flags.inData = true;
            else if (byte == ':' && flags.inData && !flags.inString)
                flags.inData = false;
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

namespace {

// A loader placed at the start of the image, with two bytes at lengthAt that take the program's
// length.
struct RomLoaderStub {
    std::vector<uint8_t> bytes;
    size_t lengthAt;         // where the program's length goes, little-endian
    unsigned lengthAdded;    // added to the header's length value
};

// The loaders as BASIC of each version expects them in the module's first bytes.
const RomLoaderStub& LoaderStub(BasicRomLoader loader)
{
    static const RomLoaderStub v1{{0xE5, 0x3A, 0x33, 0x23, 0x32, 0x0B, 0x70, 0xCD, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x00,
                                   0x00, 0x24, 0xC3, 0x04, 0x1E, 0x00},
                                  12, 0x101};
    static const RomLoaderStub v2{{0xE5, 0x3A, 0x33, 0x23, 0x32, 0x0B, 0x70, 0xCD, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x00,
                                   0x00, 0x24, 0xC3, 0x96, 0x22, 0x00},
                                  12, 0};
    static const RomLoaderStub v3{{0xE5, 0x3A, 0x33, 0x23, 0x32, 0x0B, 0xB0, 0xCD, 0x00, 0xEC, 0x13, 0x00, 0x00, 0x00,
                                   0x00, 0x24, 0xC3, 0x96, 0x22, 0x00},
                                  12, 0};
    static const RomLoaderStub v2v3{{0xE5, 0x3A, 0x3B, 0x23, 0x67, 0x2E, 0x13, 0x3A, 0x31, 0x23, 0x77, 0x2E, 0x15, 0x3A,
                                     0x33, 0x23, 0x77, 0xCD, 0x00, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x24, 0xC3, 0x96,
                                     0x22, 0x00},
                                    22, 0};
    // Any value other than kV1, kV2 or kV3 selects the v2v3 loader. BasicRomImage only passes 1 to
    // 4.
    switch (loader) {
    case BasicRomLoader::kV1:
        return v1;
    case BasicRomLoader::kV2:
        return v2;
    case BasicRomLoader::kV3:
        return v3;
    default:
        return v2v3;
    }
}

constexpr size_t kRomKilobyte = 1024;

}  // namespace

std::vector<uint8_t> BasicRomImage(int loader, std::span<const uint8_t> program)
{
    // The loader must be 1 to 4, and the program must be 1 to 65536 bytes.
    if (loader < static_cast<int>(BasicRomLoader::kV1) || loader > static_cast<int>(BasicRomLoader::kV2V3) ||
        program.empty() || program.size() > 0x10000)
        return {};
    const RomLoaderStub& stub = LoaderStub(static_cast<BasicRomLoader>(loader));
    const size_t used = stub.bytes.size() + program.size();
    // Rounds up to whole kilobytes, filled with FFh. A 20-byte loader with a 1000-byte program
    // uses 1020 bytes, giving 1024. With a 1010-byte program it uses 1030 bytes, giving 2048.
    std::vector<uint8_t> image((used + kRomKilobyte - 1) / kRomKilobyte * kRomKilobyte, 0xFF);
    std::copy(stub.bytes.begin(), stub.bytes.end(), image.begin());
    // The header's length value: the program's bytes minus one.
    const unsigned length = static_cast<unsigned>(program.size() - 1) + stub.lengthAdded;
    image[stub.lengthAt] = static_cast<uint8_t>(length & 0xFF);
    image[stub.lengthAt + 1] = static_cast<uint8_t>((length >> 8) & 0xFF);
    std::copy(program.begin(), program.end(), image.begin() + static_cast<std::ptrdiff_t>(stub.bytes.size()));
    return image;
}
