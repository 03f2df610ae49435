/*
 * Handles ROM packages: it finds the "RomPackage" elements under "RomPackages" by list position,
 * loads and checks their files, lays the files out one after another from whole kilobytes into
 * display rows, and saves, removes or writes a package as one module image. Every layout step
 * rounds sizes up with Kilobytes, so the rows, the overflow statuses and the written image agree
 * on where each file starts. The functions that take indexTable still work with a table made
 * before the document changed, because PackageElement counts again whenever the table's entry no
 * longer leads to a package.
 */
#include "settings/logic/rom_packages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"

namespace {

constexpr int kKilobyte = 1024;
// Buffer size for WriteWholePackage: a file of any size passes through these 32 KB, and a share
// that is not a multiple of it ends with a shorter piece.
constexpr int kCopyPiece = 32768;

// Rounds up, so the next file starts on a kilobyte boundary: 1500 bytes give (1500 + 1023) / 1024
// = 2. A zero or negative size gives 0 and takes no room.
int64_t Kilobytes(int64_t size) { return size > 0 ? (size + kKilobyte - 1) / kKilobyte : 0; }

bool IsPlaceholder(const RomFile& f) { return f.path == kRomPlaceholder; }

// The "RomPackage" element at a list position: through the table when it covers the
// position and leads to a package, else counted anew from the document.
pugi::xml_node PackageElement(pugi::xml_node romPackages, const std::vector<int>& indexTable, int package) {
    if (package < 0) return {};
    // The table entry is used only while it still leads to a "RomPackage" element. A table from
    // before an edit may point past the end or at another element.
    if (package < int(indexTable.size())) {
        const pugi::xml_node n = XmlChildElementAt(romPackages, indexTable[package]);
        if (!n.empty() && std::string_view(n.name()) == "RomPackage") return n;
    }
    // A position past the end of the recounted table yields an empty node, and callers read that
    // as no package.
    const std::vector<int> fresh = RomPackageIndexTable(romPackages);
    return package < int(fresh.size()) ? XmlChildElementAt(romPackages, fresh[package]) : pugi::xml_node();
}

}  // namespace

// An empty element has no children, so an unknown position returns an empty list. total is the
// running sum of kilobytes up to and including the current file.
std::vector<RomFile> LoadPackageFiles(pugi::xml_node romPackages, const std::vector<int>& indexTable, int package) {
    std::vector<RomFile> files;
    const pugi::xml_node element = PackageElement(romPackages, indexTable, package);
    int64_t total = 0;
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || std::string_view(n.name()) != "RomFile") continue;
        RomFile f;
        f.path = n.child_value();
        // A placeholder needs no file check and counts as one usable kilobyte.
        if (IsPlaceholder(f)) {
            f.size = kKilobyte;
            f.status = kRomFileUsable;
        } else {
            f.size = CheckRomFile(f.path, f.status);
        }
        total += Kilobytes(f.size);
        // The largest capacity the running total has passed replaces the checked status, even for
        // a missing file. Files of 32, 16 and 32 KB give totals of 32, 48 and 80: the first keeps
        // its status, the second gets kRomFileOverRom and the third kRomFileOverQern.
        if (total > 1024)
            f.status = kRomFileOverMega;
        else if (total > 256)
            f.status = kRomFileOverMolv;
        else if (total > 64)
            f.status = kRomFileOverQern;
        else if (total > 32)
            f.status = kRomFileOverRom;
        files.push_back(std::move(f));
    }
    return files;
}

std::vector<RomFileRow> RomFileRows(const std::vector<RomFile>& files) {
    std::vector<RomFileRow> rows;
    int64_t k = 0;  // the kilobyte the next file starts at
    for (const RomFile& f : files) {
        RomFileRow row;
        row.file = f.path;
        // Address and size are shown only for a found file that starts inside the first megabyte.
        // Other rows show only the path and the icon.
        if (k < 1024 && f.status != kRomFileNotFound) {
            char address[16];
            // Six hex digits of the byte offset: k = 10 gives 10240, "002800h".
            std::snprintf(address, sizeof address, "%06Xh", unsigned(k * kKilobyte));
            row.address = address;
            row.size = f.size == 0 ? "???" : std::to_string(Kilobytes(f.size));
            // BASIC G numbers the module's kilobytes from 9 on (models 1, 2, 2A up to 15) and
            // from 10 on (model 3)
            if (k >= 9 && k < 32 && !IsPlaceholder(f)) {
                // k = 9 gives " 0 / -", k = 15 gives " 6 / 5" and k = 16 gives " - / 6". From
                // kilobyte 32 on the text stays empty.
                row.romX = " " + (k < 16 ? std::to_string(k - 9) : std::string("-")) + " / " +
                           (k >= 10 ? std::to_string(k - 10) : std::string("-"));
            }
        }
        // The four overflow statuses, 3 to 6, share icon 3.
        row.image = std::clamp(f.status, 0, 3);
        k += Kilobytes(f.size);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string RomFileTip(int status, std::string_view section) {
    if (status == kRomFileNotFound) return LangText(section, "err.LvRomFileList.FileNotFound");
    if (status == kRomFileBadSize) return LangText(section, "err.LvRomFileList.BadSize");
    if (status < kRomFileOverRom) return {};
    const char* const sizes[] = {"32", "64", "256", "1024"};
    const char* const modules[] = {"ROM", "QERN RAOM", "MOLV RAOM", "MEGAmodul"};
    std::string tip;
    // There is one line for each capacity passed, from the ROM module up to the status's own:
    // kRomFileOverMolv gives the 32, 64 and 256 KB lines. min keeps the index inside both tables.
    for (int i = 0; i <= std::min(status, kRomFileOverMega) - kRomFileOverRom; ++i) {
        if (i > 0) tip += '\n';
        tip += LangTextArgs(section, "err.LvRomFileList.Overflow", sizes[i], modules[i]);
    }
    return tip;
}

// Every byte at or below the space code is trimmed. The unsigned cast keeps bytes from 80h on
// untouched. An all-blank text gives an empty string.
std::string TrimBlanks(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

// Among names that differ only in letter case, the first one wins.
int FindPackageName(const std::vector<std::string>& names, std::string_view text) {
    const std::string folded = FoldCase(text);
    for (size_t i = 0; i < names.size(); ++i)
        if (FoldCase(names[i]) == folded) return int(i);
    return -1;
}

PackageButtons PackageNameEdited(std::string_view text, const std::vector<std::string>& names, bool modified, int rows) {
    const std::string t = TrimBlanks(text);
    // A name is new when it is not blank and no package bears it in any letter case.
    const bool isNew = !t.empty() && FindPackageName(names, t) < 0;
    PackageButtons b;
    // For a new name or changed files, Save is enabled only when the list has rows and otherwise
    // keeps its state; Delete is disabled.
    if (isNew || modified) {
        if (rows > 0) b.save = true;
        b.del = false;
    } else {
        // For a known or blank name with unchanged files, Save is disabled. Delete is enabled only
        // for a non-blank name while another package would remain, and otherwise keeps its state.
        b.save = false;
        if (names.size() >= 2 && !t.empty()) b.del = true;
    }
    return b;
}

void SavePackage(pugi::xml_node romPackages, const std::vector<int>& indexTable, int existing, std::string_view name,
                 const std::vector<RomFile>& files) {
    if (romPackages.empty()) return;
    // A position that no longer leads to a package also falls through to appending a new one.
    pugi::xml_node package = existing >= 0 ? PackageElement(romPackages, indexTable, existing) : pugi::xml_node();
    if (package.empty()) {
        package = romPackages.append_child("RomPackage");
        // Only a new package gets the name. Saving into an existing package keeps its stored
        // spelling and first removes all its children, not only its files.
        XmlWriteString(package, "name", name);
    } else {
        while (pugi::xml_node child = package.first_child()) package.remove_child(child);
    }
    for (const RomFile& f : files) XmlWriteText(package.append_child("RomFile"), f.path);
}

bool RemovePackage(pugi::xml_node romPackages, const std::vector<int>& indexTable, int package) {
    const pugi::xml_node element = PackageElement(romPackages, indexTable, package);
    if (element.empty()) return false;
    // XmlRemoveChild takes a position among element children, so only the elements before the
    // package are counted.
    int position = 0;
    for (pugi::xml_node n = romPackages.first_child(); n && n != element; n = n.next_sibling())
        if (n.type() == pugi::node_element) ++position;
    XmlRemoveChild(romPackages, position);
    return true;
}

bool PackageUsedByModel(pugi::xml_node model, std::string_view name) {
    const std::string folded = FoldCase(name);
    for (pugi::xml_node m = model.first_child(); m; m = m.next_sibling()) {
        // Only children named "Model..." count, so a "RomModule" under any other element is
        // ignored.
        if (m.type() != pugi::node_element || !std::string_view(m.name()).starts_with("Model")) continue;
        const pugi::xml_node module = XmlFindNode(m, "RomModule");
        if (!module.empty() && module.attribute("name") && FoldCase(module.attribute("name").value()) == folded)
            return true;
    }
    return false;
}

WholePackageWrite WriteWholePackage(const std::vector<RomFile>& files, const std::string& path) {
    ReplacingFile out(path);
    if (out.File() == nullptr) return WholePackageWrite::kFailed;
    // a file passes in pieces, so a MEGA module file of any size fits the buffer
    std::vector<uint8_t> piece(kCopyPiece);
    int64_t written = 0;
    bool cut = false;
    for (const RomFile& f : files) {
        // The share is the size rounded up to whole kilobytes: a 1500-byte file takes 2048 bytes,
        // 548 of them FFh. A size of 0 gives no bytes.
        int64_t share = Kilobytes(f.size) * kKilobyte;
        // The share is cut to the room left. Once the image is full, the next file with any size
        // gets a share of 0 and the result is kCut.
        if (share > kLargestModuleImage - written) {
            share = kLargestModuleImage - written;
            cut = true;
        }
        // A placeholder has no source, so its kilobyte stays all FFh.
        const std::string source = IsPlaceholder(f) ? std::string() : MakeAbsolutePath(f.path);
        for (int64_t offset = 0; offset < share; offset += kCopyPiece) {
            const int count = int(std::min<int64_t>(kCopyPiece, share - offset));
            // Each piece is filled with FFh first, so a read that delivers fewer bytes leaves FFh
            // after the data.
            std::fill(piece.begin(), piece.begin() + count, 0xFF);
            if (!source.empty()) ReadFileBlock(source, offset, count, piece.data());  // short or failed: FFh stays
            // A short write returns before Commit, so the target is not replaced.
            if (std::fwrite(piece.data(), 1, size_t(count), out.File()) != size_t(count))
                return WholePackageWrite::kFailed;
        }
        written += share;
        if (cut) break;
    }
    if (!out.Commit()) return WholePackageWrite::kFailed;
    return cut ? WholePackageWrite::kCut : WholePackageWrite::kWritten;
}
