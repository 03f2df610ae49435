/*
 * Turns a filter string of alternating descriptions and pattern lists, split on "|", into one
 * dialog entry per pair, each pattern list split on ";", trimmed, joined by single spaces and put
 * in parentheses after its description.
 */
#include "common/file_filter.h"

namespace {

// Every separator ends a part, so n separators give n + 1 parts and empty parts are kept: "a||b"
// gives "a", "", "b", and an empty text gives one empty part. The views point into text, which
// must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Empty or all-blank text gives an empty view; otherwise the span from the first to the last
// non-blank character.
std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

std::vector<std::string> DialogNameFilters(std::string_view filter)
{
    std::vector<std::string> result;
    const std::vector<std::string_view> parts = Split(filter, '|');
    // Steps by pairs, so a trailing description without a pattern part is dropped: "A|*.a|B"
    // yields one entry.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (std::string_view pattern : Split(parts[i + 1], ';')) {
            pattern = Trimmed(pattern);
            if (pattern.empty())
                continue;
            if (!patterns.empty())
                patterns += ' ';
            patterns += pattern == "*.*" ? std::string_view("*") : pattern;
        }
        if (patterns.empty())
            continue;
        // A description with any non-blank character is kept untrimmed; "Tapes|*.ptp; *.PTP" gives
        // "Tapes (*.ptp *.PTP)".
        const std::string description = Trimmed(parts[i]).empty() ? patterns : std::string(parts[i]);
        result.push_back(description + " (" + patterns + ")");
    }
    return result;
}
