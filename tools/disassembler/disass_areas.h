#pragma once
// The disassembler's list of memory areas and its list file. An area is a range of the
// emulated memory with the kind it is written as: its bytes lie at from..to, and the program
// they belong to runs at from + offset (modulo 10000h). The list keeps the areas in the order
// the output follows.
//
// List file: one area a record, "from,to,offset,type,flag" in decimal without blanks
// ("32768,33023,0,0,0"), each line ended by CR LF. Reading takes blank lines, blanks before
// each number and any line ends; a record must stand on one line with each comma right
// after its number.

#include <cstdint>
#include <string>
#include <vector>

class ByteStream;

enum DisassAreaType : int { kAreaCode = 0, kAreaBytes, kAreaText, kAreaWords, kAreaSpace, kAreaTypes };

struct DisassArea {
    int32_t from = 0;
    int32_t to = 0;
    int32_t offset = 0;
    int32_t type = kAreaCode;
    bool dwLabel = false;   // a word area's values may become labels

    bool operator==(const DisassArea&) const = default;
};

// Where the next area would start: to + 1, for a word area from + its length rounded up to
// whole words; modulo 10000h.
int NextFreeAddress(const DisassArea& area);

// How the reading of a list file ended.
struct AreaFileRead {
    int line = 0;        // 0: read to its end; otherwise the line where the reading stopped
    bool full = false;   // that line held a record beyond the list's most, not a bad one
    bool beyondBytes = false;   // the reading reached past kMostBytes of the file on that line

    bool operator==(const AreaFileRead&) const = default;
};

class DisassAreaList {
public:
    // As many areas as the address space has bytes: a real list has a few hundred at most, and a
    // file of millions of records is not read past it.
    static constexpr int kMostAreas = 0x10000;
    // A file's text is read up to this many bytes, blanks and line ends as much as records: a
    // full list of the longest records ("65535,65535,65535,4,1" and CR LF) takes 1.5 MiB.
    static constexpr int64_t kMostBytes = 4 << 20;

    const std::vector<DisassArea>& Areas() const { return areas_; }
    bool Empty() const { return areas_.empty(); }
    bool Full() const { return areas_.size() >= size_t(kMostAreas); }
    // The bytes of every area together.
    int64_t TotalLength() const;

    // Placed after every area that starts at or before its start; returns its index, or -1 (the
    // list unchanged) when the list is full.
    int Insert(const DisassArea& area);
    // Removes the areas at the given indexes (any order, repeats ignored).
    void Remove(const std::vector<int>& rows);
    void Clear() { areas_.clear(); }

    // The list file's text.
    std::string FileText() const;
    // Reads a list file in place of the list. It stops at a bad record (a 0 byte is one), at a
    // record beyond kMostAreas, or where the reading reaches past kMostBytes, keeping the
    // records before.
    AreaFileRead Load(ByteStream& stream);

private:
    std::vector<DisassArea> areas_;
};
