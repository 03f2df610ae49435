/*
 * Checks ROM module and image files the settings name, and reads the ROM packages of the settings
 * XML. CheckRomFile gives a file its size and status, and RomPackageFiles runs it on every RomFile
 * of one package. RomPackageNames, RomPackageIndexTable and RomPackageFiles count "RomPackage"
 * elements in the same document order, so the n-th name, the n-th position and package n are the
 * same element.
 */
#include "settings/logic/rom_files.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "common/file_helpers.h"
#include "common/settings_xml.h"

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "/a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int64_t CheckRomFile(const std::string& path, int& status) {
    status = kRomFileNotFound;
    const std::string full = MakeAbsolutePath(path);
    const std::string ext = LowerExtension(full);
    struct stat st {};
    // A missing file or any other extension ends here with size 0 and status not found.
    if (::stat(full.c_str(), &st) != 0 || (ext != ".rmm" && ext != ".mrm")) return 0;
    const int64_t size = FileSizeOf(full);
    // This also holds when the name is a folder that ends in ".rmm".
    if (size < 0) return 0;  // not a regular file, or unreadable: nothing usable to report
    status = kRomFileUsable;
    // Less than one kilobyte, as 512, or not whole kilobytes, as 1500, is a bad size; the size is
    // still returned.
    if (size < 1024 || size % 1024 != 0) status = kRomFileBadSize;
    // A ".rmm" file over 32 kilobytes, as 40960 bytes, is a bad size; ".mrm" has no upper limit.
    if (ext == ".rmm" && size > 32768) status = kRomFileBadSize;
    return size;
}

bool FileHasSize(const std::string& path, uint64_t size) {
    // Opened for reading only, so a file another program writes is measured as it stands;
    // a name that is no regular file is refused without waiting.
    std::FILE* file = OpenRegularFile(MakeAbsolutePath(path), RegularAccess::kRead);
    if (file == nullptr) return false;
    struct stat st {};
    // fstat measures the very file that was opened, and the whole 64-bit size is compared.
    const bool ok = ::fstat(::fileno(file), &st) == 0 && static_cast<uint64_t>(st.st_size) == size;
    std::fclose(file);
    return ok;
}

std::vector<std::string> RomPackageNames(pugi::xml_node romPackages) {
    std::vector<std::string> names;
    for (pugi::xml_node n = romPackages.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::string_view(n.name()) == "RomPackage")
            names.emplace_back(n.attribute("name").value());
    return names;
}

std::vector<int> RomPackageIndexTable(pugi::xml_node romPackages) {
    std::vector<int> table;
    int position = 0;
    for (pugi::xml_node n = romPackages.first_child(); n; n = n.next_sibling()) {
        // Text and comment nodes are not counted; other elements, such as a note, are, and shift
        // the positions.
        if (n.type() != pugi::node_element) continue;
        if (std::string_view(n.name()) == "RomPackage") table.push_back(position);
        ++position;
    }
    return table;
}

std::vector<RomFile> RomPackageFiles(pugi::xml_node romPackages, int package) {
    std::vector<RomFile> files;
    // A negative index names no package.
    if (package < 0) return files;
    int index = 0;
    for (pugi::xml_node n = romPackages.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || std::string_view(n.name()) != "RomPackage") continue;
        // The index counts only "RomPackage" elements, matching RomPackageNames.
        if (index++ != package) continue;
        for (pugi::xml_node f = n.first_child(); f; f = f.next_sibling()) {
            if (f.type() != pugi::node_element || std::string_view(f.name()) != "RomFile") continue;
            RomFile file;
            file.path = f.child_value();
            file.size = CheckRomFile(file.path, file.status);
            files.push_back(std::move(file));
        }
        // Only the wanted package is read.
        break;
    }
    return files;
}
