/*
 * Keeps one language file in the global LangFile and builds display texts from it.
 * LoadLanguageStore finds the file and reads it fully before replacing LangFile. Every text reader
 * returns empty while LangFile is null. The argument helpers fill placeholders only after
 * backslashes have become line feeds.
 */
#include "common/lang_text.h"

#include "common/app_paths.h"
#include "common/file_helpers.h"

std::unique_ptr<TFastIniFile> LangFile;

void FreeLanguage() { LangFile.reset(); }

std::string LoadLanguageStore(std::string_view language) {
    // The name comes from the settings; it names a file inside Lang/ and nothing else.
    const bool plainName = !language.empty() && language != "." && language != ".." &&
                           language.find('/') == std::string_view::npos &&
                           language.find('\\') == std::string_view::npos;
    // The settings keep the name in lower case; the file may have any mix of cases.
    const std::string folder = AppDir + "Lang/";
    // A rejected name, or an empty search result, gives the store an empty name, which reads as an
    // empty store.
    const std::string file = plainName ? FindFileIgnoringCase(folder, std::string(language) + ".ini") : std::string();
    auto store = std::make_unique<TFastIniFile>(file.empty() ? std::string() : folder + file);
    store->SetInlineCommentsEnabled(false);
    store->LoadValues();  // now, on the caller's thread, so later lookups only read
    // A refused file leaves the windows and messages in the language they speak.
    if (store->TooLarge()) return store->FileName();
    LangFile = std::move(store);
    return {};
}

void ExpandNewlines(std::string& text) {
    for (char& c : text)
        if (c == '\\') c = '\n';
}

std::string LangText(std::string_view section, std::string_view key) {
    if (!LangFile) return {};
    std::string text = LangFile->ReadString(section, key, "");
    ExpandNewlines(text);
    return text;
}

namespace {
// Replaces only the first match; in "From %1 to %2 (%1)" the final %1 stays.
void ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}
}  // namespace

std::string LangTextArg(std::string_view section, std::string_view key, std::string_view arg) {
    std::string text = LangText(section, key);
    ReplaceFirst(text, "%1", arg);
    return text;
}

std::string LangTextArgs(std::string_view section, std::string_view key, std::string_view arg1,
                         std::string_view arg2) {
    std::string text = LangText(section, key);
    ReplaceFirst(text, "%1", arg1);
    // Searches the whole text, so a "%2" brought in by arg1 is the one replaced.
    ReplaceFirst(text, "%2", arg2);
    return text;
}

std::string LangCount(std::string_view section, std::string_view key, int64_t count) {
    const std::string base(key);
    std::string text;
    // Only 1 takes .One and only 2 to 4 take .Few. Counts of 0, 21 or below zero go straight to
    // .Many, and a missing form also falls back to .Many.
    if (count == 1)
        text = LangText(section, base + ".One");
    else if (count >= 2 && count <= 4)
        text = LangText(section, base + ".Few");
    if (text.empty()) text = LangText(section, base + ".Many");
    ReplaceFirst(text, "%1", std::to_string(count));
    return text;
}

void SplitLangKey(std::string_view key, std::string& kind, std::string& name, std::string& property) {
    kind.clear();
    name.clear();
    property.clear();
    const size_t dot1 = key.find('.');
    kind = key.substr(0, dot1);
    if (dot1 == std::string_view::npos) return;
    const size_t dot2 = key.find('.', dot1 + 1);
    name = key.substr(dot1 + 1, dot2 == std::string_view::npos ? std::string_view::npos : dot2 - dot1 - 1);
    if (dot2 != std::string_view::npos) property = key.substr(dot2 + 1);
}
