#pragma once
// The emulator's four file types registered for the current user the freedesktop way: for
// each extension a shared-mime-info package that gives "*.ext" the emulator's type, and for
// each type a package that names it and a desktop entry that opens it with the emulator.
// Everything lives under the user's data folder ($XDG_DATA_HOME, else ~/.local/share), in
// files of our own names, so another program's association is never touched. The names are
// the program's, not the user's: a file is written there only by putting a new one in the
// name's place, so a link, a named pipe or a file with a second name standing at one is left as
// it was, and a removal takes away only a regular file, never a link or what it leads to.
// The types are this user's: the folders used (mime, mime/packages, applications) must be this
// user's own (common/trusted_folder.h), or nothing is read, written or refreshed there. Root
// under sudo keeps another user's HOME, and the desktop's refresh tools, run as root on that
// user's folders, would follow the links the user planted there.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/trusted_folder.h"

struct FileTypeRow {
    const char* extension;    // ".pmd"
    const char* typeName;     // the type as the emulator names it, "ZoravexTapeFile"
    const char* description;  // "Zoravex Tape File"
    const char* mimeType;     // "application/x-zoravex-tape-file"
    const char* fileStem;     // our files' names, "zoravex-tape-file"
};

// Our packages are a few hundred bytes; a larger one, which another program or a hand put at
// our name, is refused before it is read.
constexpr int64_t kMaxMimePackageSize = 64 << 10;

// In the order of the General page's boxes: ".pmd", ".ptp", ".psn", ".prc". The two tape
// extensions share one type.
constexpr int kFileTypeCount = 4;
extern const std::array<FileTypeRow, kFileTypeCount> kFileTypes;

class FileTypeRegistry {
public:
    // dataHome ends with "/"; programPath is the emulator's own file, which opens the files.
    FileTypeRegistry(std::string dataHome, std::string programPath);

    // The extension is ours: its package gives it our type, and that type's desktop entry
    // exists, each a regular file where it stands (a link at either name is not followed), in
    // folders that are this user's own. A package larger than kMaxMimePackageSize is not read:
    // the extension is not ours, and refused, when given, names the file.
    bool IsRegistered(int row, std::string* refused = nullptr) const;

    // Registers the checked extensions and removes those unchecked whose mark is 1 (known to
    // be ours); marks become 1 for what was registered and 0 for what was removed. A type
    // goes when none of its extensions remains: both tape extensions removed together, or
    // the one extension of a snapshot or action recording. The folders used are all checked
    // first, and only then, when anything is to be registered, made where missing: when one is
    // not this user's own, nothing is made, written, removed or refreshed, the marks stay, and
    // the result says where and why. Failures after the check are skipped silently.
    FolderTrust Update(const std::array<bool, kFileTypeCount>& checked, std::array<int, kFileTypeCount>& marks);

    // Called after an update that changed files, to rebuild the desktop's caches.
    void SetRefresh(std::function<void(const std::string& dataHome)> refresh) { refresh_ = std::move(refresh); }

    std::string ExtensionPackagePath(int row) const;
    std::string TypePackagePath(int row) const;
    std::string DesktopEntryPath(int row) const;

    // The Exec line of a desktop entry that opens a file with program; empty when the path
    // cannot be written there (control characters).
    static std::string DesktopExec(const std::string& program);

private:
    FolderTrust CheckFolders(MissingFolders missing) const;
    bool WriteExtension(int row) const;
    void WriteType(int row) const;
    void RemoveType(int row) const;

    std::string dataHome_;
    std::string program_;
    std::function<void(const std::string&)> refresh_;
};

// Runs update-mime-database and update-desktop-database on the data folder's mime and
// applications folders when they are installed; does not wait for them. Only for folders
// FileTypeRegistry::Update has found this user's own.
void RefreshDesktopDatabases(const std::string& dataHome);
