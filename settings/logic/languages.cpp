/*
 * Builds the General page's language list from a folder's ".ini" files: the file names are
 * collected and sorted, then each gives an entry with its name, its shown text and any flag
 * picture.
 */
#include "settings/logic/languages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/file_helpers.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // Cast to unsigned char, as tolower is undefined for negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::string LanguageKey(std::string_view text) { return Lower(text); }

std::vector<LanguageEntry> ListLanguages(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // An unreadable or missing folder, or an error mid-listing, ends the loop with what was found
    // so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Longer than 4 so that ".ini" alone is skipped; the extension is compared in lower case.
        if (file.size() > 4 && Lower(file.substr(file.size() - 4)) == ".ini" && IsFile(it->path()))
            files.push_back(file);
    }
    std::sort(files.begin(), files.end());

    std::vector<LanguageEntry> entries;
    for (const std::string& file : files) {
        LanguageEntry e;
        e.fileName = file;
        // The name stops at the first dot: "de.old.ini" gives "de".
        e.name = file.substr(0, file.find('.'));
        if (e.name.empty()) continue;  // a hidden file, ".x.ini", names no language
        e.text = Lower(e.name);
        // The first letter is raised, the rest lowered: "ENGLISH" gives "English".
        if (!e.text.empty()) e.text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(e.text[0])));
        const std::string flag = FindFileIgnoringCase(folder, e.name + ".bmp");
        if (!flag.empty()) e.flagPath = folder + flag;
        entries.push_back(std::move(e));
    }
    return entries;
}
