/*
 * Registers the program's file extensions with the desktop under the user's data folder. Each
 * extension gets a MIME package with its glob. Each type gets a package with its description and a
 * hidden desktop entry that opens files with the program. Update checks the folders, makes them
 * only when something is to be registered, writes or removes files row by row, records each row in
 * marks and calls refresh_ when anything changed. IsRegistered reads a row's extension package
 * back.
 */
#include "settings/logic/file_types.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <pugixml.hpp>

#include "common/file_helpers.h"
#include "common/output_files.h"

extern char** environ;

// Rows 0 and 1 share stem and MIME type, while every later row has its own.
const std::array<FileTypeRow, kFileTypeCount> kFileTypes{{
    {".pmd", "ZoravexTapeFile", "Zoravex Tape File", "application/x-zoravex-tape-file", "zoravex-tape-file"},
    {".ptp", "ZoravexTapeFile", "Zoravex Tape File", "application/x-zoravex-tape-file", "zoravex-tape-file"},
    {".psn", "ZoravexSnapFile", "Zoravex Snap File", "application/x-zoravex-snap-file", "zoravex-snap-file"},
    {".prc", "ZoravexActionRecordingFile", "Zoravex Action Recording File",
     "application/x-zoravex-action-recording-file", "zoravex-action-recording-file"},
}};

namespace {

constexpr const char* kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";

// Our files' names are fixed: what stands at such a name is only ever renamed over, never
// followed or written into. Their folders are made and checked before.
bool WriteFileSafely(const std::string& path, const std::string& text) {
    ReplacingFile out(path, OutputOptions{.derivedName = true});
    if (!out.File()) return false;
    std::fwrite(text.data(), 1, text.size(), out.File());
    // Returns false when the file cannot be opened, otherwise the outcome of Commit.
    return out.Commit();
}

// Only a regular file goes: a link at the name stays, and so does what it names.
void RemoveFile(const std::string& path) { RemoveRegularFile(path); }

bool IsRegularFileWhereItStands(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a link at the name is not a regular file even when it points at one.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Covers the characters that matter in element text and in double-quoted attributes; an apostrophe
// passes as it is.
std::string XmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

FileTypeRegistry::FileTypeRegistry(std::string dataHome, std::string programPath)
    : dataHome_(std::move(dataHome)), program_(std::move(programPath)) {
    if (!dataHome_.empty() && dataHome_.back() != '/') dataHome_ += '/';
}

std::string FileTypeRegistry::ExtensionPackagePath(int row) const {
    // The extension without its dot names the file, so each extension, the tape ones included, has
    // a package of its own.
    return dataHome_ + "mime/packages/zoravex-ext-" + std::string(kFileTypes[row].extension + 1) + ".xml";
}

std::string FileTypeRegistry::TypePackagePath(int row) const {
    return dataHome_ + "mime/packages/" + kFileTypes[row].fileStem + ".xml";
}

std::string FileTypeRegistry::DesktopEntryPath(int row) const {
    return dataHome_ + "applications/" + kFileTypes[row].fileStem + ".desktop";
}

std::string FileTypeRegistry::DesktopExec(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        // A control character or DEL gives an empty result, and WriteType then writes no desktop
        // entry.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
        // inside the quotes these four are escaped; a backslash then doubles again as the
        // value's own escape, and a percent sign doubles as a field code would
        if (c == '"' || c == '`' || c == '$') {
            // Two backslashes and then the character, so a"b becomes a\\"b inside the quotes.
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            // One backslash becomes four.
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    // For /usr/bin/emu the result is "/usr/bin/emu" %f, where %f takes the file's path.
    return quoted + "\" %f";
}

FolderTrust FileTypeRegistry::CheckFolders(MissingFolders missing) const {
    for (const char* folder : {"mime", "mime/packages", "applications"}) {
        FolderTrust trust = CheckThisUsersFolder(dataHome_ + folder, missing);
        if (!trust.Trusted()) return trust;
    }
    return {};
}

bool FileTypeRegistry::IsRegistered(int row, std::string* refused) const {
    if (refused) refused->clear();
    // Folders are only checked here, never made. An untrusted folder or an out-of-range row reads
    // as not registered.
    if (row < 0 || row >= kFileTypeCount || !CheckFolders(MissingFolders::kLeave).Trusted()) return false;
    pugi::xml_document doc;
    std::string bytes;
    const std::string package = ExtensionPackagePath(row);
    const WholeFileRead read = ReadRegularFile(package, bytes, kMaxMimePackageSize, RegularAccess::kReadAsItStands);
    // Set only when the package was too large, so the caller can tell that case from a plain
    // absence.
    if (read.TooLarge() && refused) *refused = package;
    if (!read || !doc.load_buffer(bytes.data(), bytes.size())) return false;
    const pugi::xml_node type = doc.child("mime-info").child("mime-type");
    const std::string glob = std::string("*") + kFileTypes[row].extension;
    if (std::string_view(type.attribute("type").value()) != kFileTypes[row].mimeType) return false;
    if (glob != type.child("glob").attribute("pattern").value()) return false;
    // The desktop entry must be a regular file at its own name; for the tape rows it is the one
    // entry both share.
    return IsRegularFileWhereItStands(DesktopEntryPath(row));
}

bool FileTypeRegistry::WriteExtension(int row) const {
    const FileTypeRow& t = kFileTypes[row];
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info xmlns=\"") +
                             kMimeNamespace + "\">\n  <mime-type type=\"" + t.mimeType + "\">\n    <glob pattern=\"*" +
                             t.extension + "\"/>\n  </mime-type>\n</mime-info>\n";
    return WriteFileSafely(ExtensionPackagePath(row), text);
}

void FileTypeRegistry::WriteType(int row) const {
    const FileTypeRow& t = kFileTypes[row];
    const std::string package = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info xmlns=\"") +
                                kMimeNamespace + "\">\n  <mime-type type=\"" + t.mimeType + "\">\n    <comment>" +
                                XmlEscaped(t.description) + "</comment>\n  </mime-type>\n</mime-info>\n";
    // The desktop entry is written only once its type package is. An unusable program path skips
    // just the entry.
    if (!WriteFileSafely(TypePackagePath(row), package)) return;
    const std::string exec = DesktopExec(program_);
    if (exec.empty()) return;
    const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=") + t.description +
                              "\nExec=" + exec + "\nMimeType=" + t.mimeType + ";\nNoDisplay=true\nTerminal=false\n";
    WriteFileSafely(DesktopEntryPath(row), entry);
}

void FileTypeRegistry::RemoveType(int row) const {
    RemoveFile(DesktopEntryPath(row));
    RemoveFile(TypePackagePath(row));
}

FolderTrust FileTypeRegistry::Update(const std::array<bool, kFileTypeCount>& checked,
                                     std::array<int, kFileTypeCount>& marks) {
    // A mark of 1 means the row was registered earlier. A checked row is registered again even
    // when already marked, which rewrites its files. An unchecked row is removed only when marked.
    bool registers = false, removes = false;
    for (int row = 0; row < kFileTypeCount; ++row) {
        registers = registers || checked[row];
        removes = removes || (!checked[row] && marks[row] == 1);
    }
    // Nothing to do, so no folder is checked or made.
    if (!registers && !removes) return {};
    // Every folder is judged before any is made, so that a refusal leaves nothing behind. A
    // removal alone makes no folder.
    if (FolderTrust trust = CheckFolders(registers ? MissingFolders::kCheckBeforeMaking : MissingFolders::kLeave);
        !trust.Trusted())
        return trust;
    if (registers)
        if (FolderTrust trust = CheckFolders(MissingFolders::kMake); !trust.Trusted()) return trust;
    bool changed = false;
    // the tape extensions share one type
    bool tapeRegistered = false;
    // Counts tape rows removed in this call; the shared type goes only when both are removed
    // together.
    int tapeRemoved = 0;
    for (int row = 0; row < 2; ++row) {
        if (checked[row]) {
            // A failed write leaves the mark as it was and adds no type files.
            if (WriteExtension(row)) {
                marks[row] = 1;
                tapeRegistered = true;
                changed = true;
            }
        } else if (marks[row] == 1) {
            RemoveFile(ExtensionPackagePath(row));
            ++tapeRemoved;
            marks[row] = 0;
            changed = true;
        }
    }
    if (tapeRegistered) {
        // Written once for both tape extensions when either was registered now.
        WriteType(0);
    } else if (tapeRemoved == 2) {
        RemoveType(0);
        marks[0] = marks[1] = 0;
    }
    // Every row from 2 on has its own type, written right after its extension.
    for (int row = 2; row < kFileTypeCount; ++row) {
        if (checked[row]) {
            if (WriteExtension(row)) {
                marks[row] = 1;
                WriteType(row);
                changed = true;
            }
        } else if (marks[row] == 1) {
            RemoveFile(ExtensionPackagePath(row));
            RemoveType(row);
            marks[row] = 0;
            changed = true;
        }
    }
    // Without a refresh callback nothing runs. The result is success even if single writes failed;
    // marks show which rows took.
    if (changed && refresh_) refresh_(dataHome_);
    return {};
}

namespace {

// Runs the tool, found through PATH, with the folder as its only argument and with output and
// errors discarded, and returns without waiting. A failed spawn is not reported.
void SpawnDetached(const char* tool, const std::string& folder) {
    const std::string toolName(tool);
    char* argv[] = {const_cast<char*>(toolName.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) == 0) {
        // reaped at once when it ends; the desktop picks the caches up by itself
        std::thread([pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }).detach();
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

// Both tools run side by side, and neither is waited for.
void RefreshDesktopDatabases(const std::string& dataHome) {
    SpawnDetached("update-mime-database", dataHome + "mime");
    SpawnDetached("update-desktop-database", dataHome + "applications");
}
