#pragma once
// The SD card of the PMD 32 unit: a host folder whose names the emulated computer sends in upper
// case. Names are matched without regard to case (an exact match first), listings come sorted,
// and no path a command builds from the computer's names leaves the folder: ".." stops at its
// root, and a link that points outside is refused.

#include <string>
#include <vector>

class SdCardFolder {
public:
    // root: the folder with a trailing "/"; empty when there is no card.
    void SetRoot(const std::string& root) { root_ = root; }
    const std::string& Root() const { return root_; }
    bool HasRoot() const { return !root_.empty(); }

    // Resolves a path given below the root ("games/sub/x.p32", separators "/" or "\") to the
    // names as they are on the disk. Parts that do not exist keep the computer's spelling.
    // False when the path would leave the root. relative gets no leading or trailing "/".
    bool Resolve(const std::string& path, std::string& relative) const;

    // The full host path of a resolved relative path.
    std::string FullPath(const std::string& relative) const;

    // The name of an entry of the folder (a full host path) that equals name without regard
    // to case; an exact match wins. Empty when there is none.
    static std::string FindEntry(const std::string& folder, const std::string& name);

    // The entries of a folder below the root as the unit lists them, sorted without regard to
    // case: "[..]" first below the root, folders as "[name]", files by name. Hidden entries
    // (a leading "."), links, read-only files and anything else that is neither a file nor a
    // folder are left out.
    std::vector<std::string> List(const std::string& relative) const;

private:
    bool Inside(const std::string& fullPath) const;

    std::string root_;
};

bool EqualNoCase(const std::string& a, const std::string& b);
