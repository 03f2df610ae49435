/*
 * Maps the names an emulated computer sends onto entries of a host folder, and lists that folder's
 * contents. Resolve splits a path and walks it part by part, using FindEntry to pick up the
 * spelling stored on disk and folding "." and ".." itself. It then checks with Inside that the
 * canonical host path still lies under root_. List reads one folder directly and returns display
 * strings sorted without regard to case. The only state is root_; while it is empty, Resolve and
 * List give nothing.
 */
#include "SdCardFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits on both "/" and "\" and keeps empty parts: "/SUB" gives "" and "SUB", and "a//b/" gives
// "a", "", "b", "". Resolve skips the empty ones.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Comparing sizes first avoids lowering both strings when they cannot match.
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string SdCardFolder::FindEntry(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    // symlink_status does not follow a link, so an exact name that is a link, even a dangling one,
    // counts as found. The error code keeps failures from throwing.
    if (fs::exists(fs::symlink_status(fs::path(folder) / name, ec)))
        return name;
    std::string found;
    // An unreadable folder sets ec and ends the loop with found empty. A failed step ends it too,
    // keeping the matches seen so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, name) && (found.empty() || entry < found))
            found = entry;   // of several spellings, always the same one
    }
    return found;
}

std::string SdCardFolder::FullPath(const std::string& relative) const
{
    // relative has no leading "/" and root_ ends in one, so plain concatenation gives the host
    // path; "" names the root itself.
    return relative.empty() ? root_ : root_ + relative;
}

bool SdCardFolder::Inside(const std::string& fullPath) const
{
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the existing part of each path, which is what
    // exposes a link that leads outside.
    const fs::path root = fs::weakly_canonical(root_, ec);
    if (ec)
        return false;
    const fs::path target = fs::weakly_canonical(fullPath, ec);
    if (ec)
        return false;
    auto r = root.begin(), t = target.begin();
    // The trailing "/" of root_ leaves an empty last element, and stopping there lets "root/" act
    // as a prefix of "root/Sub". Every element of root before it must equal target's element at
    // the same place.
    for (; r != root.end() && !r->empty(); ++r, ++t)
        if (t == target.end() || *r != *t)
            return false;
    return true;
}

bool SdCardFolder::Resolve(const std::string& path, std::string& relative) const
{
    if (root_.empty())
        return false;
    std::vector<std::string> resolved;
    bool onDisk = true;   // the parts so far exist, so the next can be looked up
    for (const std::string& part : SplitPath(path)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." at the top would climb above the root, so it is refused before the disk is
            // touched.
            if (resolved.empty())
                return false;
            resolved.pop_back();
            continue;
        }
        std::string name = part;
        // Once a part is missing, later parts cannot be looked up and keep the computer's
        // spelling.
        if (onDisk) {
            std::string folder = root_;
            for (const std::string& r : resolved)
                folder += r + "/";
            const std::string found = FindEntry(folder, part);
            if (found.empty())
                onDisk = false;
            else
                name = found;
        }
        resolved.push_back(name);
    }
    relative.clear();
    for (const std::string& r : resolved)
        relative += (relative.empty() ? "" : "/") + r;
    // The final host path is checked, so a resolved link that points outside still fails.
    return Inside(FullPath(relative));
}

std::vector<std::string> SdCardFolder::List(const std::string& relative) const
{
    std::vector<std::string> names;
    if (root_.empty())
        return names;
    const std::string folder = FullPath(relative);
    std::vector<std::pair<std::string, std::string>> sorted;   // sort key, shown name
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Hidden names are skipped before their status is read.
        if (name.empty() || name[0] == '.')
            continue;
        // symlink_status reports a link as a link, so links fall through both branches below and
        // are left out. An entry whose status cannot be read is skipped and the listing goes on.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (fs::is_directory(st)) {
            // The key is the lower-case name, a NUL, then the exact name. This gives
            // case-insensitive order with ties broken by the exact bytes, e.g. "abc" sorts before
            // "ABD", and "ABC" before "abc".
            sorted.emplace_back(Lower(name) + '\0' + name, "[" + name + "]");
        } else if (fs::is_regular_file(st)) {
            // access checks write permission using the process's real ids.
            if (access(it->path().c_str(), W_OK) != 0)
                continue;   // read-only
            sorted.emplace_back(Lower(name) + '\0' + name, name);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    // Below the root, the first entry leads back up.
    if (!relative.empty())
        names.push_back("[..]");
    for (auto& entry : sorted)
        names.push_back(std::move(entry.second));
    return names;
}
