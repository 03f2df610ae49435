// The shipped language files against the code that looks texts up in them: every message
// key and window section the emulator's code names must be in every language file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <QImage>
#include <pugixml.hpp>

#include "common/ini_store.h"
#include "common/ui/file_dialogs.h"

namespace fs = std::filesystem;

namespace {

// Paths come from ZV_SOURCE_DIR, so these tests read the source tree rather than installed copies.
const fs::path kSource = ZV_SOURCE_DIR;
const fs::path kLang = kSource / "data" / "Lang";
// The two shipped languages; every file test loops over both.
const char* const kLanguages[] = {"slovensky", "english"};

std::string ReadText(const fs::path& path) {
    // Binary mode keeps the bytes as they are; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string literals of C++ source, comments left out.
std::vector<std::string> StringLiterals(const std::string& src) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < src.size()) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (src[i] == '\'') {
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
            ++i;
        } else if (src[i] == '"') {
            std::string literal;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                // The backslash and the character after it are both copied, so an escaped quote
                // does not end the literal: the source "a\"b" yields a\"b.
                if (src[i] == '\\' && i + 1 < src.size()) literal += src[i++];
                literal += src[i];
            }
            ++i;
            out.push_back(literal);
        } else {
            ++i;
        }
    }
    return out;
}

// True only for a non-empty run of letters, digits and underscores.
bool IsNamePart(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// "err.Name.Property", "text.Name.Property" or "check.Name.Property".
bool IsMessageKey(std::string_view s) {
    // For "err.LanguageTooLarge.Title" the kind is "err" and both parts after it pass. "err.Name"
    // has no second dot and fails; "text.A.B.Many" fails because its last part holds a dot.
    const size_t dot1 = s.find('.');
    const size_t dot2 = dot1 == std::string_view::npos ? dot1 : s.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return false;
    const std::string_view kind = s.substr(0, dot1);
    return (kind == "err" || kind == "text" || kind == "check") && IsNamePart(s.substr(dot1 + 1, dot2 - dot1 - 1)) &&
           IsNamePart(s.substr(dot2 + 1));
}

// A window's name: "Form" and a capital, as "FormMain".
bool IsWindowName(std::string_view s) {
    // "FormMain" passes; "Format" fails at the lower-case 'a', and "Form" alone is too short.
    return s.size() > 4 && s.starts_with("Form") && std::isupper(static_cast<unsigned char>(s[4])) && IsNamePart(s);
}

struct CodeUse {
    // emplace keeps the first file found, so the failure message names one place of use.
    std::map<std::string, std::string> keys;      // key -> a file that uses it
    std::map<std::string, std::string> sections;  // window name -> a file that names it
};

// The emulator's own code: its windows look texts up, the console tools and the tape
// manager have none.
CodeUse ScanCode() {
    CodeUse use;
    for (const char* folder : {"common", "machine", "shell", "settings", "tools"}) {
        const fs::path root = kSource / folder;
        // A folder absent from this source tree is skipped instead of making the iterator throw.
        if (!fs::exists(root)) continue;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            // Files under testdata are test inputs, not code whose texts must be shipped.
            if (it->is_directory() && p.filename() == "testdata") {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            const std::string name = p.filename().string();
            const std::string ext = p.extension().string();
            const std::string where = fs::relative(p, kSource).string();
            if (ext == ".ui") {
                // the form's own widget: <widget class="QDialog" name="FormKeyMap">
                const std::string text = ReadText(p);
                // The name attribute counts only when it comes before the tag's '>', so it belongs
                // to this tag; 7 is the length of ' name="'. Nested widgets are scanned too, but
                // only names shaped like window names are kept.
                for (size_t at = text.find("<widget "); at != std::string::npos; at = text.find("<widget ", at + 1)) {
                    const size_t name = text.find(" name=\"", at);
                    const size_t close = text.find('>', at);
                    if (name == std::string::npos || name > close) continue;
                    const size_t end = text.find('"', name + 7);
                    const std::string widget = text.substr(name + 7, end - name - 7);
                    if (IsWindowName(widget)) use.sections.emplace(widget, where);
                }
                continue;
            }
            // Test sources are excluded, so keys and windows that only tests name are not required
            // in the shipped files.
            if ((ext != ".cpp" && ext != ".h") || name.ends_with("_test.cpp") || name.starts_with("test_")) continue;
            for (const std::string& literal : StringLiterals(ReadText(p))) {
                if (IsMessageKey(literal)) use.keys.emplace(literal, where);
                if (IsWindowName(literal)) use.sections.emplace(literal, where);
            }
        }
    }
    return use;
}

std::string Folded(std::string s) {
    // Upper-cases the text so that section names and keys compare without regard to letter case.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct LanguageFile {
    explicit LanguageFile(const std::string& language) : ini((kLang / (language + ".ini")).string()) {
        // Reads Lang/<language>.ini from the source tree.
        ini.SetInlineCommentsEnabled(false);  // as the program reads them: ";" belongs to the value
        for (const std::string& section : ini.ReadSections()) {
            sections.insert(Folded(section));
            // Sections whose names differ only in case share one inner map; the keys keep their
            // spelling.
            for (const std::string& key : ini.ReadSection(section)) keys[Folded(section)][key] = ini.ReadString(section, key, "");
        }
    }
    // Compares the key without regard to case across every section, by a linear scan.
    bool HasKeyAnywhere(const std::string& key) const {
        for (const auto& [section, values] : keys)
            for (const auto& [k, v] : values)
                if (Folded(k) == Folded(key)) return true;
        return false;
    }
    TFastIniFile ini;
    std::set<std::string> sections;
    std::map<std::string, std::map<std::string, std::string>> keys;
};

// "%2 of %1" collects "%2%1", which sorts to "%%12", the same as "%1 of %2"; so the order may
// differ between languages, but the count of each placeholder may not.
std::string Placeholders(const std::string& text) {
    std::string found;
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
        if (at + 1 < text.size() && (text[at + 1] == '1' || text[at + 1] == '2')) found += text.substr(at, 2);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TEST(ShippedLanguageFiles, HoldEveryKeyAndWindowTheCodeNames) {
    const CodeUse use = ScanCode();
    // Without this check, a scan that found nothing would let the test pass.
    ASSERT_FALSE(use.keys.empty());
    for (const char* language : kLanguages) {
        const LanguageFile file(language);
        ASSERT_FALSE(file.sections.empty()) << language;
        // A count's key (LangCount) is held by its forms.
        for (const auto& [key, where] : use.keys)
            EXPECT_TRUE(file.HasKeyAnywhere(key) || file.HasKeyAnywhere(key + ".Many"))
                << language << ".ini lacks " << key << " (used in " << where << ")";
        for (const auto& [section, where] : use.sections)
            EXPECT_TRUE(file.sections.count(Folded(section)))
                << language << ".ini lacks the section " << section << " (named in " << where << ")";
    }
}

TEST(ShippedLanguageFiles, AgreeOnKeysAndPlaceholders) {
    const LanguageFile sk("slovensky");
    const LanguageFile en("english");
    // Each file is checked against the other, so a key that is missing on either side is reported.
    for (const auto& [a, b, aName, bName] :
         {std::tuple{&sk, &en, "slovensky", "english"}, std::tuple{&en, &sk, "english", "slovensky"}}) {
        for (const auto& [section, values] : a->keys) {
            const auto other = b->keys.find(section);
            for (const auto& [key, value] : values) {
                // The missing key is reported once, and its placeholder comparison is skipped.
                if (other == b->keys.end() || !other->second.count(key)) {
                    ADD_FAILURE() << bName << ".ini lacks [" << section << "] " << key << " that " << aName << ".ini has";
                    continue;
                }
                EXPECT_EQ(Placeholders(value), Placeholders(other->second.at(key))) << "[" << section << "] " << key;
            }
        }
    }
}

TEST(ShippedLanguageFiles, FiltersNameSomethingToChoose) {
    for (const char* language : kLanguages) {
        const LanguageFile file(language);
        for (const auto& [section, values] : file.keys)
            for (const auto& [key, value] : values)
                if (key.find(".Filter") != std::string::npos) {
                    // Each value of a key containing ".Filter" must still give a non-empty filter
                    // after the conversion the file dialogs use.
                    EXPECT_FALSE(ConvertFileFilter(value).isEmpty()) << language << " [" << section << "] " << key;
                }
    }
}

TEST(ShippedLanguageFiles, EachHasItsFlagPicture) {
    for (const char* language : kLanguages) {
        const QImage flag(QString::fromStdString((kLang / (std::string(language) + ".bmp")).string()));
        ASSERT_FALSE(flag.isNull()) << language;
        // Every flag picture must measure 17 by 14 pixels.
        EXPECT_EQ(flag.width(), 17) << language;
        EXPECT_EQ(flag.height(), 14) << language;
    }
}

TEST(ShippedSettings, SelectEnglish) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kSource / "data" / "Zoravex.xml.in").c_str()));
    // An absent element or attribute gives an empty string, which then fails the comparison below.
    const std::string language = doc.document_element().child("General").attribute("language").value();
    EXPECT_EQ(language, "english");
    // the program loads the lower-case name
    EXPECT_TRUE(fs::exists(kLang / (language + ".ini")));
}
