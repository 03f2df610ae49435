/*
 * Sets the program-folder and version globals. InitAppPaths resolves the running executable
 * through /proc/self/exe, or takes the current folder when that fails, forces a trailing slash,
 * then reads the compiled-in version; FreeAppPaths empties both and frees the language texts.
 */
#include "common/app_paths.h"

#include <filesystem>
#include <string_view>

#include "common/lang_text.h"

#ifndef ZV_VERSION_TEXT
#define ZV_VERSION_TEXT ""
#endif
#ifndef ZV_VERSION_DEBUG
#define ZV_VERSION_DEBUG 0
#endif
#ifndef ZV_VERSION_PRERELEASE
#define ZV_VERSION_PRERELEASE 0
#endif

std::string AppDir;
std::string AppVersion;
uint32_t AppVersionFlags = 0;

namespace {

bool IsFourPartVersion(std::string_view v) {
    int parts = 0;
    size_t digits = 0;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && parts == 3;
}

}  // namespace

void ReadVersionInfo() {
    const std::string_view text = ZV_VERSION_TEXT;
    if (IsFourPartVersion(text)) {
        AppVersion = std::string(text);
        AppVersionFlags = (ZV_VERSION_DEBUG ? kVersionFlagDebug : 0) |
                          (ZV_VERSION_PRERELEASE ? kVersionFlagPreRelease : 0);
    } else {
        // Any other text, none included, gives this placeholder with no flags.
        AppVersion = "?.?.?.?";
        AppVersionFlags = 0;
    }
}

void InitAppPaths() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    // If current_path fails too, dir is empty and the next line makes AppDir "/".
    fs::path dir = ec ? fs::current_path(ec) : exe.parent_path();
    AppDir = dir.string();
    if (AppDir.empty() || AppDir.back() != '/') AppDir += '/';
    ReadVersionInfo();
}

void FreeAppPaths() {
    AppDir.clear();
    AppVersion.clear();
    FreeLanguage();
}
