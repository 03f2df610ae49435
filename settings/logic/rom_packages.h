#pragma once
// The ROM package editor's model: the files of a package with their load address, size and
// faults, the package list kept in "RomPackages", and a package written as one module image.
//
// A package lists its files in load order; the module takes them one after another, each
// from a whole kilobyte on. The text "-" stands for one empty kilobyte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "settings/logic/rom_files.h"

using ROM_FILE = RomFile;

// Statuses past the three of CheckRomFile: the package's running total passes the capacity
// of the ROM module (32 KB), the QERN RAOM (64 KB), the MOLV RAOM (256 KB) or the MEGA
// module (1024 KB). They replace the file's own status.
constexpr int kRomFileOverRom = 3;
constexpr int kRomFileOverQern = 4;
constexpr int kRomFileOverMolv = 5;
constexpr int kRomFileOverMega = 6;

constexpr std::string_view kRomPlaceholder = "-";

// The files of the package at position package of the package lists; indexTable gives each
// list position's element among the children of "RomPackages" (RomPackageIndexTable). Each
// file is checked again; a placeholder is a usable kilobyte. Empty for a negative position
// or one that names no package.
std::vector<RomFile> LoadPackageFiles(pugi::xml_node romPackages, const std::vector<int>& indexTable, int package);

// One row of the package's file list.
struct RomFileRow {
    std::string file;
    std::string address;   // "002800h": the byte offset in the module
    std::string size;      // kilobytes, "???" for an empty file
    std::string romX;      // the BASIC G "ROM x" parameter, " 1 / 0": models 1, 2, 2A / model 3
    int image = 0;         // status icon 0 to 3
};
std::vector<RomFileRow> RomFileRows(const std::vector<RomFile>& files);

// The tool tip of a row from its file's status, texts of the language section.
std::string RomFileTip(int status, std::string_view section);

// Without leading and trailing blanks and control characters.
std::string TrimBlanks(std::string_view text);

// The first name equal to text, letter case ignored; -1 when none is.
int FindPackageName(const std::vector<std::string>& names, std::string_view text);

// What typing a package name does to the Save and Delete buttons; a button left out keeps
// its state.
struct PackageButtons {
    std::optional<bool> save;
    std::optional<bool> del;
};
PackageButtons PackageNameEdited(std::string_view text, const std::vector<std::string>& names, bool modified, int rows);

// Stores the files as a package: into the package at list position existing (its stored
// name kept, its old files dropped) or, with existing -1, as a new package named name at the
// end.
void SavePackage(pugi::xml_node romPackages, const std::vector<int>& indexTable, int existing, std::string_view name,
                 const std::vector<RomFile>& files);

// Removes the package at list position package; false when there is none.
bool RemovePackage(pugi::xml_node romPackages, const std::vector<int>& indexTable, int package);

// True when the ROM module of a model in "Model" names the package, letter case ignored.
bool PackageUsedByModel(pugi::xml_node model, std::string_view name);

// The most any module holds: the MEGA module's 1024 KB. A package image stops there.
constexpr int64_t kLargestModuleImage = 1024 * 1024;

// Writes the package as the module's image from its first kilobyte on: each file's bytes
// filled with FFh up to its last whole kilobyte, a placeholder as a kilobyte of FFh, a
// missing file as nothing. The image stops at kLargestModuleImage, where no module reaches,
// also within a file (kCut when the package goes on past it), so that a file of any size is
// written in bounded time. The target is replaced only when the whole image was written.
enum class WholePackageWrite { kWritten, kCut, kFailed };
WholePackageWrite WriteWholePackage(const std::vector<RomFile>& files, const std::string& path);
