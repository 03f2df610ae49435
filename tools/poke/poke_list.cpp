/*
 * Reads, edits, writes and applies a list of pokes and notes, each entry stored with its tick in
 * entries_. Load reads a poke file through a bounded stream line by line, parses each line with
 * ParsePokeLine and keeps each poke's display text in item.text in the radix asked for.
 * RefreshTexts rewrites those texts when the radix changes, while FileText always writes decimal.
 * Apply writes the ticked pokes into the emulated memory, switching the remap state per entry only
 * on the Consul 2717 model.
 */
#include "poke_list.h"

#include <algorithm>

#include "ChipMemory.h"
#include "common/number_text.h"
#include "common/text_stream.h"
#include "settings/logic/model_index.h"

namespace {

// The window an "X/" poke must fall in, both ends included; ParsePokeLine rejects remapped
// addresses outside it.
constexpr int kRemapFirst = 0xC000;
constexpr int kRemapLast = 0xCFFF;

// Spaces, control characters and DEL are trimmed; the unsigned cast keeps bytes of 0x80 and above,
// so non-ASCII note text is never cut.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal digits up to the largest value; -1 when there are none or the value is larger.
int ReadDecimal(std::string_view& text, int largest)
{
    int value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        if (value > largest)
            return -1;
        ++digits;
    }
    // The text is only advanced on success; the early return above leaves it as it was, and
    // because the check runs after each digit the value never grows past largest*10+9, e.g.
    // "65536" against 0xFFFF fails at its fifth digit.
    text.remove_prefix(digits);
    return digits ? value : -1;
}

}  // namespace

// Notes are shown as written. In hex the address gets four digits, so 1000,0 reads "#03E8,#00"; in
// decimal it reads "1000,0", and a remapped poke gets "X/" in front.
std::string PokeEntryText(const PokeItem& item, bool hex)
{
    if (item.IsNote())
        return item.text;
    const NumberStyle style = hex ? NumberStyle::Hex | NumberStyle::HashPrefix : NumberStyle::Byte;
    return std::string(item.remap ? "X/" : "") + FormatNumber(item.address, style | NumberStyle::Word) + "," +
           FormatNumber(item.value, style);
}

// Worked cases: "X/49152,255" is a remapped poke at 0xC000, "; Lives " is the note "Lives", while
// "2, 2" fails because the space after the comma leaves no digits and anything after the value
// fails too.
std::optional<PokeItem> ParsePokeLine(std::string_view line)
{
    line = Trim(line);
    PokeItem item;
    if (!line.empty() && line.front() == ';') {
        item.text = std::string(Trim(line.substr(1)));
        return item;
    }
    if (line.starts_with("X/")) {
        item.remap = true;
        line.remove_prefix(2);
    }
    item.address = ReadDecimal(line, 0xFFFF);
    if (item.address < 0 || line.empty() || line.front() != ',')
        return std::nullopt;
    line.remove_prefix(1);
    item.value = ReadDecimal(line, 0xFF);
    if (item.value < 0 || !line.empty())
        return std::nullopt;
    if (item.remap && (item.address < kRemapFirst || item.address > kRemapLast))
        return std::nullopt;
    return item;
}

void PokeFields::Read(int addressField, int valueField)
{
    // A field out of range is marked invalid and taken as 0, which is why a bad value shows as #00
    // after the radix switches.
    addressValid = addressField >= 0 && addressField <= 0xFFFF;
    valueValid = valueField >= 0 && valueField <= 0xFF;
    address = addressValid ? addressField : 0;
    value = valueValid ? valueField : 0;
}

bool PokeList::Insert(int index, const PokeItem& item)
{
    // A full list refuses the entry; an index out of range appends instead, and each new entry
    // starts unticked.
    if (Full())
        return false;
    if (index < 0 || index > Size())
        index = Size();
    entries_.insert(entries_.begin() + index, PokeEntry{item, false});
    return true;
}

void PokeList::Delete(int index)
{
    if (index >= 0 && index < Size())
        entries_.erase(entries_.begin() + index);
}

void PokeList::SetChecked(int index, bool checked)
{
    if (index >= 0 && index < Size() && !entries_[size_t(index)].item.IsNote())
        entries_[size_t(index)].checked = checked;
}

void PokeList::Move(int from, int to)
{
    // The entry is removed and then inserted at to, so to is its final place: moving 0 to 2 in A,
    // B, C, D gives B, C, A, D, its tick going along.
    if (from < 0 || from >= Size() || to < 0 || to >= Size() || from == to)
        return;
    const PokeEntry moved = entries_[size_t(from)];
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, moved);
}

void PokeList::ToggleGroup(int index)
{
    // The group is the run of pokes after index up to the next note. All of them take the opposite
    // of the first member's tick, so one unticked first member ticks the whole run; a note
    // straight after index changes nothing.
    if (index < 0 || index + 1 >= Size())
        return;
    const bool state = !entries_[size_t(index + 1)].checked;
    for (int i = index + 1; i < Size() && !entries_[size_t(i)].item.IsNote(); ++i)
        entries_[size_t(i)].checked = state;
}

bool PokeList::AnyChecked() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const PokeEntry& e) { return e.checked && !e.item.IsNote(); });
}

void PokeList::RefreshTexts(bool hex)
{
    for (PokeEntry& e : entries_)
        if (!e.item.IsNote())
            e.item.text = PokeEntryText(e.item, hex);
}

// Always decimal whatever the shown radix; notes get "; " before their text and each entry ends in
// CR LF, so an empty list gives an empty string.
std::string PokeList::FileText() const
{
    std::string text;
    for (const PokeEntry& e : entries_) {
        if (e.item.IsNote())
            text += "; " + e.item.text;
        else
            text += std::string(e.item.remap ? "X/" : "") + std::to_string(e.item.address) + "," +
                    std::to_string(e.item.value);
        text += "\r\n";
    }
    return text;
}

PokeFileRead PokeList::Load(ByteStream& stream, bool hex)
{
    // The old entries go first, so a read that stops keeps only the entries read before the
    // stopping line.
    entries_.clear();
    BoundedStream text(stream, kMostBytes);
    // A 0 byte is a bad line; the limit stops the reading with its own message.
    auto stoppedAt = [](TextEnd end, int line) {
        if (end == TextEnd::kLimit)
            return PokeFileRead{line, false, true};
        return end == TextEnd::kZeroByte ? PokeFileRead{line, false} : PokeFileRead{};
    };
    int line = 0;
    for (;;) {
        ++line;
        // Blank lines advance the line count here, so in a file of a blank line, "1,1" and "2, 2"
        // the bad line is reported as 3.
        if (StreamSkipBlanks(text, true, true, &line))
            return stoppedAt(text.End(), line);
        // Fullness is checked only after the blanks are skipped, so a file with exactly
        // kMostEntries entries and blank lines after them ends cleanly, while one more entry
        // reports its own line, e.g. 65537.
        if (Full())
            return {line, true};
        std::string lineText;
        // A line a 0 byte or the limit stops in is no whole line; the file's end ends the last.
        if (const TextEnd end = text.ReadLine(lineText); end == TextEnd::kZeroByte || end == TextEnd::kLimit)
            return stoppedAt(end, line);
        std::optional<PokeItem> item = ParsePokeLine(lineText);
        if (!item)
            return {line, false};
        if (!item->IsNote())
            item->text = PokeEntryText(*item, hex);
        entries_.push_back({std::move(*item), false});
    }
}

void PokeList::Apply(ChipMemory& memory, int model) const
{
    const bool consul = model == kModelConsul2717;
    // The machine's remap state is saved first. Each poke is written with remap on if the entry
    // asks for it or it was already on, and the saved state is put back after the loop; other
    // models never touch remap.
    const bool remap = memory.Remap();
    for (const PokeEntry& e : entries_) {
        if (!e.checked || e.item.IsNote())
            continue;
        if (consul)
            memory.SetRemap(e.item.remap || remap);
        memory.WriteByte(e.item.address, uint8_t(e.item.value));
    }
    if (consul)
        memory.SetRemap(remap);
}
