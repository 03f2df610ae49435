/*
 * Works out a file's kind from the extension after the name's last dot, ignoring case, and maps
 * that kind to the picture number of a recent-files item.
 */
#include "FileKinds.h"

namespace {

// Only ASCII a-z are upper-cased, so any other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

std::string FileExtension(std::string_view path)
{
    // Separators are searched as well, so a dot in a directory or before a drive colon is never
    // taken: "/a.b/c" finds "/" last and gives nothing.
    const size_t at = path.find_last_of("./\\:");
    if (at == std::string_view::npos || path[at] != '.')
        return {};
    // The dot is kept, which is why the comparisons below include it and "name." gives ".".
    return std::string(path.substr(at));
}

FileKind FileKindOf(std::string_view path)
{
    const std::string ext = FileExtension(path);
    if (EqualsIgnoringCase(ext, ".psn"))
        return FileKind::Snapshot;
    if (EqualsIgnoringCase(ext, ".ptp") || EqualsIgnoringCase(ext, ".pmd"))
        return FileKind::Tape;
    if (EqualsIgnoringCase(ext, ".prc"))
        return FileKind::ActionRecording;
    return FileKind::Other;
}

int RecentFileImage(std::string_view path)
{
    switch (FileKindOf(path)) {
    case FileKind::Snapshot:
        return 1;
    case FileKind::Tape:
        return 11;
    case FileKind::ActionRecording:
        return 19;
    default:
        return 21;
    }
}
