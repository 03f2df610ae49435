#pragma once
// ROM files of the ROM packages and the size checks of the pages that take image files.

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

// Status of a ROM file.
constexpr int kRomFileUsable = 0;
constexpr int kRomFileNotFound = 1;   // missing, or not a ".rmm" or ".mrm" file
constexpr int kRomFileBadSize = 2;

// One ROM file of a ROM package.
struct RomFile {
    std::string path;   // as the settings keep it, relative to the program folder below it
    int64_t size = 0;
    int status = kRomFileNotFound;
};

// The size of a ROM module file and its status through status: a ".rmm" file (letters in
// any case) must hold 1 to 32 whole kilobytes, a ".mrm" file any whole number of kilobytes
// from one up. 0 with status 1 for a missing file, another extension, or a file whose size
// cannot be read. A relative path is taken below the program folder.
int64_t CheckRomFile(const std::string& path, int& status);

// True when the file exists, is a regular file and is exactly size bytes long. A relative
// path is taken below the program folder.
bool FileHasSize(const std::string& path, uint64_t size);

// The "name" of each "RomPackage" child of "RomPackages", in document order.
std::vector<std::string> RomPackageNames(pugi::xml_node romPackages);

// For each package of RomPackageNames, the position of its element among the element
// children of "RomPackages".
std::vector<int> RomPackageIndexTable(pugi::xml_node romPackages);

// The ROM files of the package-th "RomPackage" child, in the order the package lists them,
// each checked with CheckRomFile; empty for a package that does not exist.
std::vector<RomFile> RomPackageFiles(pugi::xml_node romPackages, int package);
