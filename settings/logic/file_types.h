#pragma once
// The emulator's four file types registered for the current user the freedesktop way: for
// each extension a shared-mime-info package that gives "*.ext" the emulator's type, and for
// each type a package that names it and a desktop entry that opens it with the emulator.
// Everything lives under the user's data folder ($XDG_DATA_HOME, else ~/.local/share), in
// files of our own names, so another program's association is never touched. The names are
// the program's, not the user's: a file is written there only by putting a new one in the
// name's place, so a link, a named pipe or a file with a second name standing at one is left as
// it was, and a removal takes away only a regular file, never a link or what it leads to.

#include <array>
#include <functional>
#include <string>

struct FileTypeRow {
    const char* extension;    // ".pmd"
    const char* typeName;     // the type as the emulator names it, "ZoravexTapeFile"
    const char* description;  // "Zoravex Tape File"
    const char* mimeType;     // "application/x-zoravex-tape-file"
    const char* fileStem;     // our files' names, "zoravex-tape-file"
};

// In the order of the General page's boxes: ".pmd", ".ptp", ".psn", ".prc". The two tape
// extensions share one type.
constexpr int kFileTypeCount = 4;
extern const std::array<FileTypeRow, kFileTypeCount> kFileTypes;

class FileTypeRegistry {
public:
    // dataHome ends with "/"; programPath is the emulator's own file, which opens the files.
    FileTypeRegistry(std::string dataHome, std::string programPath);

    // $XDG_DATA_HOME, or ~/.local/share, ending with "/".
    static std::string UserDataHome();

    // The extension is ours: its package gives it our type, and that type's desktop entry
    // exists.
    bool IsRegistered(int row) const;

    // Registers the checked extensions and removes those unchecked whose mark is 1 (known to
    // be ours); marks become 1 for what was registered and 0 for what was removed. A type
    // goes when none of its extensions remains: both tape extensions removed together, or
    // the one extension of a snapshot or action recording. Failures are skipped silently.
    void Update(const std::array<bool, kFileTypeCount>& checked, std::array<int, kFileTypeCount>& marks);

    // Called after an update that changed files, to rebuild the desktop's caches.
    void SetRefresh(std::function<void(const std::string& dataHome)> refresh) { refresh_ = std::move(refresh); }

    std::string ExtensionPackagePath(int row) const;
    std::string TypePackagePath(int row) const;
    std::string DesktopEntryPath(int row) const;

    // The Exec line of a desktop entry that opens a file with program; empty when the path
    // cannot be written there (control characters).
    static std::string DesktopExec(const std::string& program);

private:
    bool WriteExtension(int row) const;
    void WriteType(int row) const;
    void RemoveType(int row) const;

    std::string dataHome_;
    std::string program_;
    std::function<void(const std::string&)> refresh_;
};

// Runs update-mime-database and update-desktop-database on the user's folders when they are
// installed; does not wait for them.
void RefreshDesktopDatabases(const std::string& dataHome);
