/*
 * Reads the dump and pattern fields into up to eight integer groups, and copies or fills bytes
 * through ChipMemory's ReadByte and WriteByte. ScanByteGroups stops at the first group it cannot
 * read and leaves count as the number of groups read. It checks no range, so FirstTooLarge has to
 * find any group above 255. CopyRange and FillRange wrap each address with & 0xFFFF before it
 * reaches the memory.
 */
#include "memory_tools.h"

#include <cctype>

#include "ChipMemory.h"

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int DigitValue(char c, bool decimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (!decimal && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (!decimal && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

int ByteGroups::FirstTooLarge() const
{
    for (int i = 0; i < count; ++i)
        if (values[i] > 255)
            return i;
    return -1;
}

ByteGroups ScanByteGroups(std::string_view text, bool decimal)
{
    ByteGroups groups;
    size_t at = 0;
    const int width = decimal ? 3 : 2;
    // Hexadecimal groups need a leading "#", and a group with no digits ends the scan, so "#3E #FF
    // 00 #01" reads only two groups.
    for (int g = 0; g < 8; ++g) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        if (!decimal) {
            if (at >= text.size() || text[at] != '#')
                break;
            ++at;
            while (at < text.size() && IsBlank(text[at]))
                ++at;
        }
        int value = 0, digits = 0;
        for (; digits < width && at < text.size(); ++digits, ++at) {
            const int digit = DigitValue(text[at], decimal);
            if (digit < 0)
                break;
            value = value * (decimal ? 10 : 16) + digit;
        }
        if (digits == 0)
            break;
        groups.values[g] = value;
        groups.count = g + 1;
    }
    return groups;
}

void CopyRange(ChipMemory& memory, int from, int end, int to)
{
    const int count = end - from + 1;
    if (count <= 0)
        return;
    // Example: copying FFF0h..1000Fh to 0008h gives count 32 and distance (0008h - FFF0h) & FFFFh
    // = 0018h, which is below 32. The copy therefore runs backwards from the last byte. Copying
    // 1000h.. down to 0FFFh gives distance FFFFh and runs forwards.
    const int distance = (to - from) & 0xFFFF;
    if (distance > 0 && distance < count) {
        for (int i = count - 1; i >= 0; --i)
            memory.WriteByte((to + i) & 0xFFFF, memory.ReadByte((from + i) & 0xFFFF));
    } else {
        for (int i = 0; i < count; ++i)
            memory.WriteByte((to + i) & 0xFFFF, memory.ReadByte((from + i) & 0xFFFF));
    }
}

void FillRange(ChipMemory& memory, int from, int end, uint8_t value)
{
    // When end is below from, the loop writes nothing.
    for (int address = from; address <= end; ++address)
        memory.WriteByte(address & 0xFFFF, value);
}
