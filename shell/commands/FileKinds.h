#pragma once
// What a file is by its extension, as the open dialog, the command line, the hand-over from a
// second start and the recent files decide it. Extensions are compared without regard to case.

#include <string>
#include <string_view>

enum class FileKind { Snapshot, Tape, ActionRecording, Other };

// The text from the last ".", "/", "\" or ":" of the path, kept only when it starts with ".";
// empty otherwise ("archive.tar.gz" gives ".gz", "README" nothing).
std::string FileExtension(std::string_view path);

FileKind FileKindOf(std::string_view path);

// The picture of a recent-files item: 1 snapshot, 11 tape, 19 action recording, 21 any other.
int RecentFileImage(std::string_view path);
