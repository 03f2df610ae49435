// Any bytes as an INI file and as a language file: every section and key listed and read as
// text and as a number, with and without inline comments, and the language texts with their
// arguments filled in.

#include <string>

#include "common/app_paths.h"
#include "common/fuzz/fuzz_support.h"
#include "common/ini_store.h"
#include "common/lang_text.h"

namespace {

void ReadEverything(const TFastIniFile& ini, std::string_view section, std::string_view key)
{
    ini.LoadValues();
    ini.ReadString(section, key, "-");
    ini.ReadInteger(section, key, -1);
    for (const std::string& s : ini.ReadSections()) {
        for (const std::string& k : ini.ReadSection(s)) {
            ini.ReadString(s, k, "");
            ini.ReadInteger(s, k, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    FuzzInput input(data, size);
    const std::string section(input.Until('\n'));
    const std::string key(input.Until('\n'));
    const std::string arg(input.Until('\n'));
    const std::string_view file = input.Rest();

    const std::string path = WriteScratchFile("Lang/fuzz.ini", file);
    for (bool comments : {true, false}) {
        TFastIniFile ini(path);
        ini.SetInlineCommentsEnabled(comments);
        ReadEverything(ini, section, key);
    }

    AppDir = ScratchFolder();
    LoadLanguageStore("fuzz");
    LangText(section, key);
    LangTextArg(section, key, arg);
    LangTextArgs(section, key, arg, section);
    if (LangFile) {
        for (const std::string& s : LangFile->ReadSections())
            for (const std::string& k : LangFile->ReadSection(s))
                LangTextArgs(s, k, arg, key);
    }
    FreeLanguage();
    ClearScratch();
    return 0;
}
