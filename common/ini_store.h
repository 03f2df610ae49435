#pragma once
// INI-file store read into memory once and searched through sorted indexes, for files with
// many sections and keys (the language files). Section and key names are matched ignoring
// letter case, non-ASCII letters included. The store reads; it does not write its file.
//
// Rules a plain map would break, which language files rely on:
// - A section that occurs twice is listed twice by ReadSections; lookups use the later one.
// - Of two equal keys in one section the first is found, except in files averaging 250 or
//   more keys per section, where the later one wins (as the original store's per-section
//   tables found it).
// - A line without "=" is no key; a line before the first section belongs to none.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum TIniKeyType { ikIdent, ikEmptyIdent, ikSection, ikComment };

// One line of the file.
struct TIniItem {
    TIniKeyType keyType;
    std::string identStr;    // key name, section name, or the whole line
    std::string valueStr;    // value (ikIdent)
    std::string folded;      // identStr in upper case (ikIdent, ikSection)
};

// Hash of a name that ignores letter case: h := (h rotated left by 2) XOR the upper-case
// form of each UTF-16 code unit.
uint32_t HashOfIdent(std::string_view name);

// The store reads the language files, about 40 KB each: a file larger than this is refused
// whole, and what is read is parsed and looked up in time in proportion to its size.
constexpr int64_t kMaxIniFileSize = 1 << 20;

class TFastIniFile {
public:
    // Nothing is read until the first lookup. A missing or unreadable file, a name that is no
    // regular file (never waited on), or a file larger than kMaxIniFileSize (TooLarge), gives an
    // empty store. The file is read as UTF-8 (with or without byte-order mark), or as
    // Windows-1250 when it is not valid UTF-8.
    explicit TFastIniFile(std::string fileName);

    // On by default: a ";" outside double quotes starts a comment that ends the value.
    void SetInlineCommentsEnabled(bool enabled) { inlineCommentsEnabled_ = enabled; }

    // The value with a matching pair of enclosing double or single quotes removed; the
    // default, unchanged, when the section or key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // The value as a decimal integer, or hexadecimal after "$" or "0x"; the default when
    // it is missing or does not convert.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;

    // The name of every section line, in file order.
    std::vector<std::string> ReadSections() const;

    // The names of the section's keys, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // True when the later of two equal keys is found (see above).
    bool HashAll() const;

    // True when the file was refused for its size.
    bool TooLarge() const;

    const std::string& FileName() const { return fileName_; }

    // Reads the file now, once; every lookup does so itself when it has not been done.
    void LoadValues() const;

private:
    struct TSectionItem {
        size_t firstLine;  // the line after the header
        size_t endLine;    // the next section's header, or the end
    };

    // The sections by name, and every key by its section and name, equal names in file order:
    // a lookup is a binary search whatever the names, with no hash a crafted file could make
    // collide. group is 0 for a section, the section's index for a key; at is the section's
    // index, or the key's line. folded points into the line's own folded name.
    struct IndexEntry {
        size_t group;
        std::string_view folded;
        size_t at;
    };
    static bool IndexBefore(const IndexEntry& a, const IndexEntry& b);

    void Parse(std::string_view text) const;
    const TSectionItem* FindSection(std::string_view name) const;
    const TIniItem* FindKey(std::string_view section, std::string_view key) const;

    std::string fileName_;
    bool inlineCommentsEnabled_ = true;

    mutable std::once_flag loaded_;
    mutable std::vector<TIniItem> lines_;
    mutable std::vector<TSectionItem> sections_;
    mutable std::vector<IndexEntry> sectionIndex_;
    mutable std::vector<IndexEntry> keyIndex_;
    mutable bool hashAll_ = false;
    mutable bool tooLarge_ = false;
};
