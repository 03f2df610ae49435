#pragma once
// Texts of the chosen language: the file Lang/<language>.ini in the program folder, one
// section per window named like the window, dotted keys such as "err.OpenRaom.Title".
// There are no built-in texts: a text the file lacks comes back empty.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/ini_store.h"

// The loaded language file, or none.
extern std::unique_ptr<TFastIniFile> LangFile;

// Reads Lang/<language>.ini of the program folder in place of the current language file, the
// file name matched without regard to letter case, with inline comments off (a ";" belongs
// to the value). A missing file, or a name that is not a plain file name, gives an empty
// store. A file larger than kMaxIniFileSize is refused: the language loaded before stays,
// and the result is the refused file's name (empty when nothing was refused). Translating
// the windows is left to the caller.
std::string LoadLanguageStore(std::string_view language);

void FreeLanguage();

// The key's value in the section with every backslash turned into a line feed; empty when
// no language file is loaded or the key is missing. Sections and keys ignore letter case.
std::string LangText(std::string_view section, std::string_view key);

// LangText with the first "%1" replaced by arg.
std::string LangTextArg(std::string_view section, std::string_view key, std::string_view arg);

// LangText with the first "%1" replaced by arg1, then the first "%2" of the result by arg2.
std::string LangTextArgs(std::string_view section, std::string_view key, std::string_view arg1,
                         std::string_view arg2);

// A count with its noun: the key's form for the count ("text.Bookmarks.One" for 1, ".Few" for 2
// to 4, ".Many" for any other count) with "%1" replaced by the count. Slovak has all three forms;
// a language without a ".Few" form takes its ".Many" one.
std::string LangCount(std::string_view section, std::string_view key, int64_t count);

// Turns every backslash into a line feed.
void ExpandNewlines(std::string& text);

// Splits "kind.name.property" at the first and second dot; missing parts come back empty.
void SplitLangKey(std::string_view key, std::string& kind, std::string& name, std::string& property);
