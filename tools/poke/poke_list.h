#pragma once
// The poke window's logic: a list of pokes (a memory address and a byte value) grouped under
// notes, the poke file, and writing the ticked pokes into the emulated memory.
//
// Poke file: one entry a line, lines ended by CR LF (read up to CR, LF or CR LF). A note is
// ";" and its text; a poke is an optional "X/", the address in decimal, "," and the value in
// decimal, nothing else and no blanks inside ("X/49152,255", "1000,0"). "X/" marks an address
// in the Consul 2717's remapped area C000h..CFFFh, where it must lie. Notes are written in
// UTF-8 and read as UTF-8, else Windows-1250; check marks are not stored.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ByteStream;
class ChipMemory;

struct PokeItem {
    int32_t address = -1;   // 0..FFFFh; -1 for a note
    int32_t value = 0;      // 0..FFh
    bool remap = false;     // meant in the Consul 2717's remapped area
    std::string text;       // a note's text; a poke's entry text

    bool IsNote() const { return address < 0; }
};

struct PokeEntry {
    PokeItem item;
    bool checked = false;   // pokes only
};

// "X/#C000,#FF" in hexadecimal, "X/49152,255" in decimal; a note's text.
std::string PokeEntryText(const PokeItem& item, bool hex);

// One line of a poke file, trimmed of blanks and control characters at both ends; none when
// it is neither a note nor a poke.
std::optional<PokeItem> ParsePokeLine(std::string_view line);

// The address and value fields as last read: a field that held no number in its range reads
// as 0.
struct PokeFields {
    int address = 0;
    int value = 0;
    bool addressValid = true;
    bool valueValid = true;

    // The fields' numbers, -1 for a field that holds none.
    void Read(int addressField, int valueField);
    bool Valid() const { return addressValid && valueValid; }
};

// How the reading of a poke file ended.
struct PokeFileRead {
    int line = 0;        // 0: read to its end; otherwise the line where the reading stopped
    bool full = false;   // that line held an entry beyond the list's most, not a bad one
    bool beyondBytes = false;   // the reading reached past kMostBytes of the file on that line

    bool operator==(const PokeFileRead&) const = default;
};

class PokeList {
public:
    // A whole address space of pokes: no list a user makes needs more, and a file of millions
    // of lines is not read past it.
    static constexpr int kMostEntries = 0x10000;
    // A file's text is read up to this many bytes, blanks and line ends as much as entries: a
    // whole list of pokes takes well under 1 MiB, and its notes are more than any list needs
    // long before it.
    static constexpr int64_t kMostBytes = 16 << 20;

    const std::vector<PokeEntry>& Entries() const { return entries_; }
    int Size() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    bool Full() const { return Size() >= kMostEntries; }

    // At index (before the entry there), or at the end for an index out of the list; nothing
    // (false) when the list is full.
    bool Insert(int index, const PokeItem& item);
    void Delete(int index);
    void Clear() { entries_.clear(); }
    // Ticks or unticks a poke; a note takes no tick.
    void SetChecked(int index, bool checked);
    // The entry at from goes to index to, with its tick.
    void Move(int from, int to);
    // The pokes after the entry, up to the next note, all get the opposite of the first one's
    // tick; nothing after the last entry.
    void ToggleGroup(int index);
    bool AnyChecked() const;
    // Every poke's entry text in the radix.
    void RefreshTexts(bool hex);

    // The file's text.
    std::string FileText() const;
    // Reads a poke file in place of the list, the entries' texts in the radix. It stops at a
    // line that does not parse or holds a 0 byte, at an entry beyond kMostEntries, or where the
    // reading reaches past kMostBytes, keeping the entries before.
    PokeFileRead Load(ByteStream& stream, bool hex);

    // Writes the ticked pokes in list order. On the Consul 2717 (model 7) an "X/" poke goes
    // through the remapped area and any other poke as the remap switch stood before; the switch
    // is put back at the end. Elsewhere every poke goes to its plain address.
    void Apply(ChipMemory& memory, int model) const;

private:
    std::vector<PokeEntry> entries_;
};
