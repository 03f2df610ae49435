#pragma once
// The program folder and the program's version, set once at start.

#include <cstdint>
#include <string>

// The folder that holds the running program, ending with "/". Every relative path of the
// program (settings file, Lang/, stored paths) is relative to it.
extern std::string AppDir;

// The program's version as four decimal numbers joined by dots, or "?.?.?.?" when the
// build gave none. It must equal the settings file's root "version" attribute.
extern std::string AppVersion;

// Bit 0: a debug build; bit 1: a pre-release build.
extern uint32_t AppVersionFlags;
constexpr uint32_t kVersionFlagDebug = 1;
constexpr uint32_t kVersionFlagPreRelease = 2;

// Sets AppVersion and AppVersionFlags from the version compiled into the program.
void ReadVersionInfo();

// Sets AppDir from the running program's own path (symbolic links resolved), then reads
// the version.
void InitAppPaths();

// Forgets AppDir and AppVersion and frees the language texts.
void FreeAppPaths();
