/*
 * Splits a path at its slashes and puts its parts, in path order, ahead of the parts still
 * pending.
 */
#include "common/path_parts.h"

#include <algorithm>
#include <vector>

void PrependPathParts(std::string_view path, std::deque<std::string>& pending) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        at = slash + 1;
    }
    // So "a/" gives "a" then ".", and "" or "/" gives only ".".
    if (path.empty() || path.back() == '/' || path == "." || path.ends_with("/.")) parts.emplace_back(".");
    pending.insert(pending.begin(), parts.begin(), parts.end());
}
