/*
 * Reads an INI file into memory once and answers case-insensitive lookups by binary search.
 * LoadValues runs under a once flag: it reads the bytes, strips a UTF-8 byte-order mark, decodes
 * the text and hands it to Parse. Parse turns each non-blank line into a TIniItem and records each
 * section's line range. It then builds two indexes sorted by group and folded name, with equal
 * names kept in file order, and FindSection and FindKey search them.
 */
#include "common/ini_store.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "common/file_helpers.h"
#include "common/number_text.h"
#include "common/text_encoding.h"

namespace {

// Every byte from 1 to 32 counts as blank, so tabs and line ends trim like spaces; NUL is left to
// TrimRight's withNul flag.
bool IsSpaceOrControl(char c) {  // codes 1 to 32
    const auto b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpaceOrControl(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s, bool withNul) {
    while (!s.empty() && (IsSpaceOrControl(s.back()) || (withNul && s.back() == '\0'))) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s), true); }

uint32_t Rotl2(uint32_t h) { return (h << 2) | (h >> 30); }

}  // namespace

// Each code point is folded to upper case and mixed in as the UTF-16 code units it would take. For
// "ab", h becomes 0x41, then 0x41 rotated by 2 gives 0x104, and XOR 0x42 gives 0x146; "ba" gives
// 0x149.
uint32_t HashOfIdent(std::string_view name) {
    uint32_t h = 0;
    for (size_t pos = 0; pos < name.size();) {
        const char32_t up = UpperCaseOf(NextCodePoint(name, pos));
        if (up > 0xFFFF) {  // a surrogate pair in UTF-16
            const char32_t v = up - 0x10000;
            h = Rotl2(h) ^ static_cast<uint32_t>(0xD800 + (v >> 10));
            h = Rotl2(h) ^ static_cast<uint32_t>(0xDC00 + (v & 0x3FF));
        } else {
            h = Rotl2(h) ^ static_cast<uint32_t>(up);
        }
    }
    return h;
}

// Sorting by group first makes one section's keys a single run sorted by name, which is the order
// the equal_range in FindKey needs.
bool TFastIniFile::IndexBefore(const IndexEntry& a, const IndexEntry& b) {
    return a.group != b.group ? a.group < b.group : a.folded < b.folded;
}

TFastIniFile::TFastIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TFastIniFile::LoadValues() const {
    std::call_once(loaded_, [this] {
        // A file that cannot be read (missing, a folder, no permission, no regular file) gives
        // an empty store.
        std::string bytes;
        const WholeFileRead read = ReadRegularFile(fileName_, bytes, kMaxIniFileSize);
        // Set before the read result is checked, so a refused file reports TooLarge and still
        // leaves the store empty.
        tooLarge_ = read.TooLarge();
        if (!read) return;
        std::string_view view(bytes);
        if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
        Parse(DecodeText(view));
    });
}

void TFastIniFile::Parse(std::string_view text) const {
    // A first guess of one line per 16 bytes; shrink_to_fit below gives back the excess.
    lines_.reserve(text.size() / 16);
    size_t idents = 0;
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        // Blanks and control codes at a line start are skipped, across line ends too, so
        // empty lines leave no trace.
        while (pos < n && IsSpaceOrControl(text[pos])) ++pos;
        if (pos >= n) break;
        size_t end = pos;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = TrimRight(text.substr(pos, end - pos), false);
        pos = end;

        TIniItem item;
        // line is never empty here: the skip loop stopped on a non-blank byte, and TrimRight keeps
        // that byte.
        if (line.front() == ';') {
            item.keyType = ikComment;
            item.identStr = line;
        } else if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            item.keyType = ikSection;
            item.identStr = Trim(line.substr(1, line.size() - 2));
            item.folded = FoldCase(item.identStr);
            // The previous section ends at this header's index and the new one starts on the line
            // after it, so no range holds a header.
            if (!sections_.empty()) sections_.back().endLine = lines_.size();
            sections_.push_back({lines_.size() + 1, 0});
        } else {
            // Lines without "=" and lines before any section are counted here too, though neither
            // is ever indexed.
            ++idents;
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos) {
                item.keyType = ikEmptyIdent;
                item.identStr = line;
            } else {
                item.keyType = ikIdent;
                item.identStr = Trim(line.substr(0, eq));
                item.valueStr = TrimRight(TrimLeft(line.substr(eq + 1)), true);
                item.folded = FoldCase(item.identStr);
            }
        }
        lines_.push_back(std::move(item));
    }
    if (!sections_.empty()) sections_.back().endLine = lines_.size();
    lines_.shrink_to_fit();

    // Integer division. 302 key lines in one section give 302, which is at least 250; two key
    // lines over two sections give 1.
    hashAll_ = !sections_.empty() && idents / sections_.size() >= 250;
    // The lines stand still from here on, so the indexes may point into their names.
    for (size_t s = 0; s < sections_.size(); ++s) {
        // firstLine minus one is the header line itself. Only ikIdent lines inside a section's
        // range are indexed.
        sectionIndex_.push_back({0, lines_[sections_[s].firstLine - 1].folded, s});
        for (size_t i = sections_[s].firstLine; i < sections_[s].endLine; ++i)
            if (lines_[i].keyType == ikIdent) keyIndex_.push_back({s, lines_[i].folded, i});
    }
    // stable_sort keeps equal names in file order, and the first-or-last choice in FindSection and
    // FindKey relies on that.
    std::stable_sort(sectionIndex_.begin(), sectionIndex_.end(), IndexBefore);
    std::stable_sort(keyIndex_.begin(), keyIndex_.end(), IndexBefore);
}

const TFastIniFile::TSectionItem* TFastIniFile::FindSection(std::string_view name) const {
    LoadValues();
    const std::string folded = FoldCase(name);
    const auto [first, last] = std::equal_range(sectionIndex_.begin(), sectionIndex_.end(),
                                                IndexEntry{0, folded, 0}, IndexBefore);
    // Of two sections of one name the later one is found.
    return first == last ? nullptr : &sections_[std::prev(last)->at];
}

const TIniItem* TFastIniFile::FindKey(std::string_view section, std::string_view key) const {
    const TSectionItem* s = FindSection(section);
    if (s == nullptr) return nullptr;
    const std::string folded = FoldCase(key);
    const IndexEntry wanted{static_cast<size_t>(s - sections_.data()), folded, 0};
    const auto [first, last] = std::equal_range(keyIndex_.begin(), keyIndex_.end(), wanted, IndexBefore);
    if (first == last) return nullptr;
    // Of two equal keys the first is found, unless the file is one of large sections.
    return &lines_[hashAll_ ? std::prev(last)->at : first->at];
}

std::string TFastIniFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
    const TIniItem* item = FindKey(section, key);
    if (item == nullptr) return std::string(def);
    std::string_view value = item->valueStr;
    // Only double quotes toggle quoting; single quotes do not protect a ";". In "a;b" c ; note,
    // the first ";" is inside quotes, so the cut falls at the second and trimming leaves "a;b" c.
    if (inlineCommentsEnabled_) {
        bool quoted = false;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '"') {
                quoted = !quoted;
            } else if (value[i] == ';' && !quoted) {
                value = Trim(value.substr(0, i));
                break;
            }
        }
    }
    // The quotes are removed only when both ends hold the same quote character and at least two
    // characters remain, so a lone quote or mixed quotes stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int TFastIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    int v;
    // The value is read through ReadString, so quotes are removed and inline comments cut before
    // conversion.
    return TextToInt(ReadString(section, key, ""), v, true) ? v : def;
}

std::vector<std::string> TFastIniFile::ReadSections() const {
    LoadValues();
    std::vector<std::string> list;
    for (const TIniItem& item : lines_)
        if (item.keyType == ikSection) list.push_back(item.identStr);
    return list;
}

std::vector<std::string> TFastIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> list;
    // FindSection gives the later of two equal sections, so only its keys are listed; lines
    // without "=" are skipped.
    const TSectionItem* s = FindSection(section);
    if (s == nullptr) return list;
    for (size_t i = s->firstLine; i < s->endLine; ++i)
        if (lines_[i].keyType == ikIdent) list.push_back(lines_[i].identStr);
    return list;
}

bool TFastIniFile::HashAll() const {
    LoadValues();
    return hashAll_;
}

bool TFastIniFile::TooLarge() const {
    LoadValues();
    return tooLarge_;
}
