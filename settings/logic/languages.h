#pragma once
// The languages offered on the General page: one per ".ini" file in the folder "Lang"
// beside the program. File names are matched without regard to letter case, as the
// language files came from a system that ignores it (FindFileIgnoringCase of
// common/file_helpers.h, which the language loader uses too).

#include <string>
#include <string_view>
#include <vector>

struct LanguageEntry {
    std::string fileName;   // as found, "ENGLISH.ini"
    std::string name;       // the file name up to its first ".", as found: "ENGLISH"
    std::string text;       // the entry's text: "English"
    std::string flagPath;   // the flag picture "<name>.bmp" in the folder; empty when there is none
};

// Every file of the folder whose extension is ".ini" in any case, in name order. folder
// ends with "/".
std::vector<LanguageEntry> ListLanguages(const std::string& folder);

// The name stored in the settings and loaded: the entry's text in lower case.
std::string LanguageKey(std::string_view text);
