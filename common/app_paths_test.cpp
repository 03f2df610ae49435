/*
 * Checks the folder and version globals: the folder equals the running executable's with a
 * trailing slash, the version scans as four integers with only the two known flag bits, the
 * shipped settings file opens under that version, and freeing clears the strings and the loaded
 * language.
 */
#include "common/app_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/lang_text.h"
#include "common/settings_xml.h"

TEST(AppPaths, TheProgramFolderIsTheFolderOfTheRunningProgram) {
    InitAppPaths();
    const auto exe = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(AppDir, exe.parent_path().string() + "/");
    EXPECT_FALSE(AppVersion.empty());
    FreeAppPaths();
    EXPECT_TRUE(AppDir.empty());
    EXPECT_TRUE(AppVersion.empty());
}

TEST(AppPaths, TheVersionHasFourNumbers) {
    ReadVersionInfo();
    int parts[4];
    char tail;
    EXPECT_EQ(std::sscanf(AppVersion.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail), 4)
        << AppVersion;
    EXPECT_EQ(AppVersionFlags & ~(kVersionFlagDebug | kVersionFlagPreRelease), 0u);
}

// The start-up check compares the shipped settings file's version with the program's: the
// build must lay out a file that passes it.
TEST(AppPaths, TheShippedSettingsFileCarriesTheProgramsVersion) {
    ReadVersionInfo();
    AppDir = ZV_SHIPPED_DIR "/";
    EXPECT_EQ(OpenSettings(), kSettingsOk);
    CloseSettings();
    FreeAppPaths();
}

TEST(AppPaths, FreeingAlsoFreesTheLanguage) {
    LoadLanguageStore("none");
    ASSERT_TRUE(LangFile);
    FreeAppPaths();
    EXPECT_FALSE(LangFile);
}
