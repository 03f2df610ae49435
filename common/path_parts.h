#pragma once
// The parts of a path, for the walks that take a path one folder at a time and follow each link
// themselves (the writing rule, the check of this user's own folders).

#include <deque>
#include <string>
#include <string_view>

// Puts a path's parts before those still to be walked. Empty parts and "." go, but a path that
// ends with "/" or "/." ends with "." (it names a folder).
void PrependPathParts(std::string_view path, std::deque<std::string>& pending);
